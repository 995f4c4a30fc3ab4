#include "InvoicePreviewScreen.h"

#include "documents/DocumentSharing.h"
#include "services/invoices/InvoiceService.h"
#include "theme/AppColors.h"
#include "utils/ErrorText.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/PaymentEntryDialog.h"
#include "widgets/PrimaryButton.h"
#include "widgets/ScreenTopBar.h"
#include "widgets/Text.h"

#include <QBoxLayout>
#include <QBuffer>
#include <QFrame>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <QPushButton>


InvoicePreviewScreen::InvoicePreviewScreen(QByteArray pdfBytes, QString fileName, QString documentNumber,
                                           std::optional<qint64> invoiceId, std::optional<QString> paymentStatus,
                                           std::optional<QString> title, QWidget *parent)
    : QWidget(parent), m_pdfBytes(std::move(pdfBytes)), m_fileName(std::move(fileName)),
      m_documentNumber(std::move(documentNumber)), m_invoiceId(invoiceId), m_paymentStatus(std::move(paymentStatus)),
      m_title(std::move(title))
{
    setObjectName(QStringLiteral("invoicePreviewScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#invoicePreviewScreen { background: %1; }").arg(AppColors::background.name()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new ScreenTopBar(this, this->title());
    auto *print = bar->addAction(QStringLiteral("\u2399"), QStringLiteral("Save / Print PDF"), QStringLiteral("printButton"));
    auto *share = bar->addAction(QStringLiteral("\u21EA"), QStringLiteral("Share Invoice"), QStringLiteral("shareButton"));
    connect(print, &QPushButton::clicked, this, [this] { _printOrSavePdf(); });
    connect(share, &QPushButton::clicked, this, [this] { _shareInvoice(); });
    column->addWidget(bar);

    auto *header = new QWidget(this);
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(20, 16, 20, 12);
    headerColumn->setSpacing(4);
    headerColumn->addWidget(Text::label(this->title(), 24, QFont::Bold, AppColors::darkText, header,
                                        QStringLiteral("previewHeading")));
    headerColumn->addWidget(Text::label(QStringLiteral("Preview, save, print, or share your ") + documentNoun()
                                            + QLatin1Char('.'),
                                        14, QFont::Normal, AppColors::mutedText, header, QStringLiteral("previewLine")));
    column->addWidget(header);
    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::border.name()));
    column->addWidget(divider);

    // Every page one under the other at the document's own size; the view offers no actions of
    // its own, the bar's buttons are the only way to print or share.
    m_buffer = new QBuffer(&m_pdfBytes, this);
    m_buffer->open(QIODevice::ReadOnly);
    m_document = new QPdfDocument(this);
    m_document->load(m_buffer);
    m_view = new QPdfView(this);
    m_view->setObjectName(QStringLiteral("pdfView"));
    m_view->setPageMode(QPdfView::PageMode::MultiPage);
    m_view->setZoomMode(QPdfView::ZoomMode::Custom);
    m_view->setZoomFactor(1.0);
    m_view->setPageSpacing(12);
    m_view->setDocument(m_document);
    column->addWidget(m_view, 1);
    if (m_document->status() != QPdfDocument::Status::Ready || m_document->pageCount() == 0) {
        m_view->hide();
        auto *unreadable = Text::label(QStringLiteral("This document cannot be shown. You can still save, print or share it."),
                                       14, QFont::Normal, AppColors::mutedText, this, QStringLiteral("unreadableDocument"));
        unreadable->setAlignment(Qt::AlignCenter);
        unreadable->setWordWrap(true);
        column->addWidget(unreadable, 1);
    }

    if (offersPayment()) {
        auto *footer = new QWidget(this);
        auto *footerRow = new QVBoxLayout(footer);
        footerRow->setContentsMargins(16, 12, 16, 16);
        auto *receive = new PrimaryButton(QStringLiteral("Receive Payment"), footer);
        receive->setObjectName(QStringLiteral("receivePaymentButton"));
        receive->setIconText(QStringLiteral("\u20B9"));
        receive->setOnPressed([this] { _receivePayment(); });
        footerRow->addWidget(receive);
        m_receiveButton = receive;
        column->addWidget(footer);
    }
}

InvoicePreviewScreen::~InvoicePreviewScreen()
{
    // The view renders pages on a thread of its own from the document, which reads the buffer
    // over m_pdfBytes as it goes. Left to QObject, the bytes would go first (members die before
    // the children) and the buffer and document next, while a page may still be rendering: end
    // the view (its render thread is joined), then the document, then the buffer.
    delete m_view;
    delete m_document;
    delete m_buffer;
}

QString InvoicePreviewScreen::title() const
{
    return m_title ? *m_title : QStringLiteral("Invoice Preview");
}

QString InvoicePreviewScreen::documentNoun() const
{
    // Openers title the page after the kind of document they show.
    static const std::pair<QLatin1String, QLatin1String> kinds[] = {
        {QLatin1String("quotation"), QLatin1String("quotation")},
        {QLatin1String("purchase bill"), QLatin1String("purchase bill")},
        {QLatin1String("sales report"), QLatin1String("sales report")},
        {QLatin1String("stock report"), QLatin1String("stock report")},
        {QLatin1String("report"), QLatin1String("report")},
    };
    const QString shown = title().toLower();
    for (const auto &[named, noun] : kinds)
        if (shown.contains(named))
            return noun;
    return QStringLiteral("invoice");
}

bool InvoicePreviewScreen::offersPayment() const
{
    return m_invoiceId.has_value() && m_paymentStatus.value_or(QString()) != QLatin1String("paid");
}

QCoro::Task<void> InvoicePreviewScreen::_printOrSavePdf()
{
    QPointer<InvoicePreviewScreen> self(this);
    const QByteArray bytes = m_pdfBytes;
    const QString name = m_fileName;
    try {
        co_await DocumentSharing::printPdf(bytes, name);
    } catch (...) {
        if (self && Navigator::isMounted(self))
            MessageBar::show(self, QStringLiteral("Could not print: ") + ErrorText::forDisplay(std::current_exception()));
    }
}

QCoro::Task<void> InvoicePreviewScreen::_shareInvoice()
{
    QPointer<InvoicePreviewScreen> self(this);
    const QByteArray bytes = m_pdfBytes;
    const QString name = m_fileName;
    try {
        const DocumentSharing::Shared shared = co_await DocumentSharing::sharePdf(bytes, name);
        if (self && Navigator::isMounted(self))
            MessageBar::show(self, QStringLiteral("Copied to ") + shared.folder
                                       + QStringLiteral("; its address is on the clipboard"));
    } catch (...) {
        if (self && Navigator::isMounted(self))
            MessageBar::show(self, QStringLiteral("Could not share: ") + ErrorText::forDisplay(std::current_exception()));
    }
}

QCoro::Task<void> InvoicePreviewScreen::_receivePayment()
{
    if (!m_invoiceId || m_receiving)
        co_return;
    QPointer<InvoicePreviewScreen> self(this);
    const qint64 invoiceId = *m_invoiceId;
    const QString subtitle = QStringLiteral("Enter received amount for invoice ") + m_documentNumber;
    m_receiving = true;
    if (m_receiveButton)
        m_receiveButton->setEnabled(false);
    const auto done = [self] {
        if (!self)
            return;
        self->m_receiving = false;
        if (self->m_receiveButton)
            self->m_receiveButton->setEnabled(true);
    };
    try {
        const std::optional<Invoice> invoice = co_await InvoiceService::getInvoiceById(invoiceId);
        if (!invoice || !self || !Navigator::isMounted(self)) {
            done();
            co_return;
        }
        const std::optional<PaymentEntryResult> payment = co_await PaymentEntryDialog::open(
            QStringLiteral("Receive Payment"), subtitle, invoice->dueAmount, QStringLiteral("Save Payment"));
        if (!payment || !self) {
            done();
            co_return;
        }
        co_await InvoiceService::receiveInvoicePayment(invoiceId, payment->amount, payment->mode, payment->note);
        if (!self || !Navigator::isMounted(self)) {
            done();
            co_return;
        }
        MessageBar::show(self, QStringLiteral("Payment received successfully"));
        emit self->paymentRecorded();
        // Stays guarded: the screen is leaving with its result.
        Navigator::pop(self, paidResult);
    } catch (...) {
        done();
        if (self && Navigator::isMounted(self))
            MessageBar::show(self, ErrorText::forDisplay(std::current_exception()));
    }
}
