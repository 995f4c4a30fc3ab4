#include "InvoicePreviewScreen.h"

#include <QBoxLayout>
#include <QBuffer>
#include <QLabel>
#include <QPdfDocument>
#include <QPushButton>

InvoicePreviewScreen::InvoicePreviewScreen(QByteArray pdfBytes, QString fileName, QString documentNumber,
                                           std::optional<qint64> invoiceId, std::optional<QString> paymentStatus,
                                           std::optional<QString> title, QWidget *parent)
    : QWidget(parent), m_pdfBytes(std::move(pdfBytes)), m_fileName(std::move(fileName)),
      m_documentNumber(std::move(documentNumber)), m_invoiceId(invoiceId), m_paymentStatus(std::move(paymentStatus)),
      m_title(std::move(title))
{
    auto *column = new QVBoxLayout(this);
    column->addWidget(new QLabel(this->title(), this));
    m_document = new QPdfDocument(this);
    if (offersPayment()) {
        m_receiveButton = new QPushButton(QStringLiteral("Receive Payment"), this);
        column->addWidget(m_receiveButton);
    }
}

QString InvoicePreviewScreen::title() const
{
    return m_title ? *m_title : QStringLiteral("Invoice Preview");
}

QString InvoicePreviewScreen::documentNoun() const
{
    return title().toLower().contains(QLatin1String("quotation")) ? QStringLiteral("quotation")
                                                                   : QStringLiteral("invoice");
}

bool InvoicePreviewScreen::offersPayment() const
{
    return m_invoiceId.has_value() && m_paymentStatus.value_or(QString()) != QLatin1String("paid");
}

QCoro::Task<void> InvoicePreviewScreen::_printOrSavePdf()
{
    co_return;
}

QCoro::Task<void> InvoicePreviewScreen::_shareInvoice()
{
    co_return;
}

QCoro::Task<void> InvoicePreviewScreen::_receivePayment()
{
    co_return;
}
