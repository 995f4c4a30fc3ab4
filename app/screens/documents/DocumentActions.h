#pragma once

#include "models/BusinessProfile.h"
#include "models/Invoice.h"
#include "models/InvoiceLine.h"
#include "models/PurchaseBill.h"
#include "models/PurchaseBillLine.h"
#include "widgets/PaymentEntryDialog.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class ActionRunner;

// One stored sales invoice or purchase bill, as the actions below name it.
struct StoredDocument {
    enum class Kind { salesInvoice, purchaseBill };
    Kind kind = Kind::salesInvoice;
    qint64 id = 0;
    QString number;
};

// A document's PDF, made and written, ready for the preview.
struct DocumentPdf {
    QByteArray bytes;
    QString fileName;
    QString filePath;
    QString number;
    // The preview's title; none for a sales invoice ("Invoice Preview").
    std::optional<QString> title;
};

// A payment against one document's due: the sheet's words, what is said, and the call that
// records it.
struct DocumentPayment {
    QString title;
    QString subtitle;
    QString confirmLabel;
    QString fullyPaid;
    QString done;
    std::function<QCoro::Task<void>(PaymentEntryResult)> record;
};

// What a stored sales invoice or purchase bill offers wherever it shows (its detail and the
// billing list): delete after a warning, its PDF in the preview, and a payment against its due.
// Each runs on the screen's ActionRunner, so a closed screen is never touched.
namespace DocumentActions {

// The warning's title and text before `document` is deleted.
QString deleteTitle(StoredDocument::Kind kind);
QString deleteWarning(const StoredDocument &document);

// Deletes the stored document, a sales invoice's saved PDF with it.
QCoro::Task<void> remove(StoredDocument document);

// Warns, then deletes the document (a sales invoice's saved PDF with it); on success
// "<number> deleted successfully" is said, then `onDeleted` and the runner's reload run.
QCoro::Task<bool> confirmAndDelete(ActionRunner *runner, StoredDocument document,
                                   std::function<void()> onDeleted = {});

// The PDF of a loaded document, and of a stored one read afresh (a missing one fails with
// "Invoice not found" / "Purchase bill not found").
QCoro::Task<DocumentPdf> invoicePdf(BusinessProfile profile, Invoice invoice, QList<InvoiceLine> lines);
QCoro::Task<DocumentPdf> storedInvoicePdf(qint64 invoiceId);
QCoro::Task<DocumentPdf> purchaseBillPdf(PurchaseBill bill, QList<PurchaseBillLine> lines);
QCoro::Task<DocumentPdf> storedPurchaseBillPdf(qint64 billId);

// Makes the PDF on the runner, then opens it in the preview, which offers no payment of its own.
QCoro::Task<bool> preview(ActionRunner *runner, std::function<QCoro::Task<DocumentPdf>()> make);

// The payments a sales invoice receives and a purchase bill pays.
DocumentPayment invoiceReceipt(qint64 invoiceId, const QString &number);
DocumentPayment supplierPayment(qint64 billId, const QString &number);

// Takes `payment` on the runner: `due` answers the amount owed now (none: the screen closed, or
// there is nothing to ask about; it says its own failure). Nothing owed says `fullyPaid`; else
// the sheet asks, the payment is recorded, the runner's reload runs and `done` is said.
QCoro::Task<bool> takePayment(ActionRunner *runner, DocumentPayment payment,
                              std::function<QCoro::Task<std::optional<double>>()> due);

} // namespace DocumentActions
