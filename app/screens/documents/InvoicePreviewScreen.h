#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

class ActionRunner;
class QBuffer;
class QPdfDocument;
class QPdfView;
class PrimaryButton;

// The one page on which a finished PDF is looked at, printed or saved, and shared: every page of
// the document one under the other, scrollable. For a sales invoice its opener marks as not
// fully paid (an invoice id and a status other than "paid") it also records a received payment;
// it then emits paymentRecorded() and closes with the Navigator result "paid".
class InvoicePreviewScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString paidResult = QStringLiteral("paid");

    InvoicePreviewScreen(QByteArray pdfBytes, QString fileName, QString documentNumber,
                         std::optional<qint64> invoiceId = std::nullopt,
                         std::optional<QString> paymentStatus = std::nullopt,
                         std::optional<QString> title = std::nullopt, QWidget *parent = nullptr);
    ~InvoicePreviewScreen() override;

    QString title() const;
    // The kind of document the title names ("quotation", "purchase bill", "stock report", ...),
    // else "invoice".
    QString documentNoun() const;
    bool offersPayment() const;
    QPdfDocument *document() const { return m_document; }
    QPdfView *pageView() const { return m_view; }

    QCoro::Task<void> _printOrSavePdf();
    QCoro::Task<void> _shareInvoice();
    // Ignores presses while a payment is being taken.
    QCoro::Task<void> _receivePayment();
    bool isReceivingPayment() const { return m_receiving; }

signals:
    void paymentRecorded();

private:
    QByteArray m_pdfBytes;
    QString m_fileName;
    QString m_documentNumber;
    std::optional<qint64> m_invoiceId;
    std::optional<QString> m_paymentStatus;
    std::optional<QString> m_title;
    QPdfDocument *m_document = nullptr;
    QBuffer *m_buffer = nullptr;
    QPdfView *m_view = nullptr;
    PrimaryButton *m_receiveButton = nullptr;
    bool m_receiving = false;
    // Printing and sharing; the payment, whose busy state disables its button.
    ActionRunner *m_fileRunner = nullptr;
    ActionRunner *m_payRunner = nullptr;
};
