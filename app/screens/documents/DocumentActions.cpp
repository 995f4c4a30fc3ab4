/*
 * Carries out the steps that sales invoices and purchase bills share: delete after a question,
 * make and preview a PDF, and take a payment. Each flow is put together from small coroutines and
 * handed to an ActionRunner, which asks, runs and reports. The two kinds differ in the service
 * called and in the wording. A payment flow is described by a DocumentPayment, filled by
 * invoiceReceipt or supplierPayment and then passed to takePayment.
 */
#include "DocumentActions.h"

#include "InvoicePreviewScreen.h"
#include "documents/DocumentFiles.h"
#include "documents/InvoicePdfService.h"
#include "documents/PurchaseBillPdfService.h"
#include "services/business/BusinessProfileService.h"
#include "services/invoices/InvoiceService.h"
#include "services/purchases/PurchaseBillService.h"
#include "utils/AppException.h"
#include "widgets/ActionRunner.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/Navigator.h"

#include <memory>

namespace {

// Takes the entry by value, as does paySupplier, so the coroutine's own frame holds it while the
// service call is suspended.
QCoro::Task<void> receive(qint64 invoiceId, PaymentEntryResult entry)
{
    co_await InvoiceService::receiveInvoicePayment(invoiceId, entry.amount, entry.mode, entry.note);
}

QCoro::Task<void> paySupplier(qint64 billId, PaymentEntryResult entry)
{
    co_await PurchaseBillService::payPurchaseBill(billId, entry.amount, entry.mode, entry.note);
}

} // namespace

QCoro::Task<void> DocumentActions::remove(StoredDocument document)
{
    if (document.kind == StoredDocument::Kind::salesInvoice) {
        co_await InvoiceService::deleteInvoice(document.id);
        // Runs only after the service has deleted the invoice; if that throws, the saved file
        // stays with the invoice that still exists. Purchase bills have no such step.
        DocumentFiles::removeSaved(QStringLiteral("invoice"), document.id);
    } else {
        co_await PurchaseBillService::deletePurchaseBill(document.id);
    }
}

QString DocumentActions::deleteTitle(StoredDocument::Kind kind)
{
    return kind == StoredDocument::Kind::salesInvoice ? QStringLiteral("Delete invoice?")
                                                      : QStringLiteral("Delete purchase bill?");
}

QString DocumentActions::deleteWarning(const StoredDocument &document)
{
    if (document.kind == StoredDocument::Kind::salesInvoice)
        return QStringLiteral("This will permanently delete ") + document.number
               + QStringLiteral(" and reverse all related effects, including stock, payments, ledger entries, and tax "
                                "impact. Use this only if the invoice was created by mistake.");
    return QStringLiteral("This will permanently delete ") + document.number
           + QStringLiteral(" and reverse all related effects, including stock, payments, ledger entries, and input "
                            "tax impact. Use this only if the purchase bill was created by mistake.");
}

// Joins three parts: `ask` puts the question, `act` deletes and `said` reports. The texts are
// worked out first, so the question needs nothing from the document later on.
QCoro::Task<bool> DocumentActions::confirmAndDelete(ActionRunner *runner, StoredDocument document,
                                                    std::function<void()> onDeleted)
{
    QWidget *screen = runner->screen();
    const QString title = deleteTitle(document.kind);
    const QString warning = deleteWarning(document);
    auto ask = [screen, title, warning]() -> QCoro::Task<std::optional<bool>> {
        const QString confirmLabel = QStringLiteral("Delete");
        const bool yes = co_await ConfirmDialog::ask(screen, title, warning, confirmLabel);
        // "No" becomes an empty optional, not false, because the runner's question answers with a
        // value only when there is something to do. That is why `act` can ignore its bool.
        co_return yes ? std::optional<bool>(true) : std::nullopt;
    };
    auto act = [document](bool) -> QCoro::Task<QString> {
        co_await remove(document);
        // Returns an empty text because `said` gives the success message itself.
        co_return QString();
    };
    // Said before `onDeleted`, which may close the screen.
    const std::function<void()> said = [runner, done = document.number + QStringLiteral(" deleted successfully"),
                                         onDeleted] {
        runner->say(done);
        if (onDeleted)
            onDeleted();
    };
    // A lambda coroutine reads its captures from the lambda object, not from its own frame. `ask`
    // and `act` are therefore named locals, alive until this await has finished.
    co_return co_await runner->askThenRun(ask, act, said);
}

QCoro::Task<DocumentPdf> DocumentActions::invoicePdf(BusinessProfile profile, Invoice invoice, QList<InvoiceLine> lines)
{
    const InvoicePdfResult pdf = co_await InvoicePdfService::generateInvoicePdf(profile, invoice, lines);
    // The last field is the preview's title. An invoice leaves it empty, while a purchase bill
    // names itself.
    co_return DocumentPdf{pdf.bytes, pdf.fileName, pdf.filePath, invoice.invoiceNumber, std::nullopt};
}

// For callers that have only an id: reads the bundle and the business profile, then shares
// invoicePdf with callers that already hold the data. An unknown id ends in an AppException, not
// an empty document.
QCoro::Task<DocumentPdf> DocumentActions::storedInvoicePdf(qint64 invoiceId)
{
    const std::optional<InvoiceBundle> bundle = co_await InvoiceService::getInvoiceBundle(invoiceId);
    const BusinessProfile profile = co_await BusinessProfileService::getProfile();
    if (!bundle)
        throw AppException(QStringLiteral("Invoice not found"));
    co_return co_await invoicePdf(profile, bundle->invoice, bundle->lines);
}

QCoro::Task<DocumentPdf> DocumentActions::purchaseBillPdf(PurchaseBill bill, QList<PurchaseBillLine> lines)
{
    const PurchaseBillPdfResult pdf = co_await PurchaseBillPdfService::generatePurchaseBillPdf(bill, lines);
    co_return DocumentPdf{pdf.bytes, pdf.fileName, pdf.filePath, bill.billNumber, QStringLiteral("Purchase Bill")};
}

// The purchase side of storedInvoicePdf; it reads no business profile here, because the bill's PDF
// service is given only the bill and its lines.
QCoro::Task<DocumentPdf> DocumentActions::storedPurchaseBillPdf(qint64 billId)
{
    const std::optional<PurchaseBillBundle> bundle = co_await PurchaseBillService::getPurchaseBillBundle(billId);
    if (!bundle)
        throw AppException(QStringLiteral("Purchase bill not found"));
    co_return co_await purchaseBillPdf(bundle->bill, bundle->lines);
}

QCoro::Task<bool> DocumentActions::preview(ActionRunner *runner, std::function<QCoro::Task<DocumentPdf>()> make)
{
    // Shared by both lambdas, since `making` can return only a text and `show` needs the finished
    // PDF. The shared pointer keeps it alive for as long as either of them is held.
    auto made = std::make_shared<DocumentPdf>();
    const ActionRunner::Action making = [make, made]() -> QCoro::Task<QString> {
        const DocumentPdf pdf = co_await make();
        *made = pdf;
        co_return QString();
    };
    const std::function<void()> show = [made] {
        // No invoice id: the preview prints and shares, it takes no payment.
        Navigator::push(new InvoicePreviewScreen(made->bytes, made->fileName, made->number, std::nullopt, std::nullopt,
                                                 made->title));
    };
    co_return co_await runner->run(making, show);
}

// Only the wording and the id are fixed here. The amount, mode and note come later from the
// dialog, through `record`.
DocumentPayment DocumentActions::invoiceReceipt(qint64 invoiceId, const QString &number)
{
    DocumentPayment payment;
    payment.title = QStringLiteral("Receive Payment");
    payment.subtitle = QStringLiteral("Invoice ") + number;
    payment.confirmLabel = QStringLiteral("Receive");
    payment.fullyPaid = QStringLiteral("This invoice is already fully paid");
    payment.done = QStringLiteral("Payment received successfully");
    payment.record = [invoiceId](PaymentEntryResult entry) { return receive(invoiceId, entry); };
    return payment;
}

// The same shape as invoiceReceipt with the supplier's wording; here `record` pays the bill
// instead of receiving money.
DocumentPayment DocumentActions::supplierPayment(qint64 billId, const QString &number)
{
    DocumentPayment payment;
    payment.title = QStringLiteral("Pay Supplier");
    payment.subtitle = QStringLiteral("Purchase Bill ") + number;
    payment.confirmLabel = QStringLiteral("Pay");
    payment.fullyPaid = QStringLiteral("This purchase bill is already fully paid");
    payment.done = QStringLiteral("Supplier payment saved successfully");
    payment.record = [billId](PaymentEntryResult entry) { return paySupplier(billId, entry); };
    return payment;
}

// Asks what is owed before opening the dialog, so the dialog starts from the figure `due` gives at
// that moment. An empty answer at any step ends the flow with nothing recorded.
QCoro::Task<bool> DocumentActions::takePayment(ActionRunner *runner, DocumentPayment payment,
                                               std::function<QCoro::Task<std::optional<double>>()> due)
{
    auto ask = [runner, payment, due]() -> QCoro::Task<std::optional<PaymentEntryResult>> {
        // `due` answers only while the screen, and so the runner, is still there.
        const std::optional<double> owed = co_await due();
        if (!owed)
            co_return std::nullopt;
        // Written as "not above zero" so that 0, an overpaid -5 and a NaN all stop here with the
        // fully paid message; `*owed <= 0` would let NaN through.
        if (!(*owed > 0)) {
            runner->say(payment.fullyPaid);
            co_return std::nullopt;
        }
        co_return co_await PaymentEntryDialog::open(payment.title, payment.subtitle, *owed, payment.confirmLabel);
    };
    auto act = [record = payment.record, done = payment.done](PaymentEntryResult entry) -> QCoro::Task<QString> {
        co_await record(entry);
        // Here the success text is returned to the runner, so askThenRun needs no third argument,
        // unlike in confirmAndDelete.
        co_return done;
    };
    co_return co_await runner->askThenRun(ask, act);
}
