#include "CreateInvoiceScreen.h"

#include "screens/documents/DocumentActions.h"
#include "screens/documents/InvoicePreviewScreen.h"
#include "services/business/BusinessProfileService.h"

namespace {

QCoro::Task<InvoiceDocument> makeInvoicePdf(Invoice printable, QList<InvoiceLine> lines)
{
    const BusinessProfile profile = co_await BusinessProfileService::getProfile();
    const DocumentPdf pdf = co_await DocumentActions::invoicePdf(profile, printable, lines);
    co_return InvoiceDocument{pdf.bytes, pdf.fileName};
}

} // namespace

CreateInvoiceScreen::DocumentSteps CreateInvoiceScreen::defaultDocumentSteps()
{
    DocumentSteps steps;
    steps.make = makeInvoicePdf;
    // No invoice id or status: the preview after a save prints and shares, it takes no payment.
    steps.preview = [](const InvoiceDocument &document, const QString &number) -> QWidget * {
        return new InvoicePreviewScreen(document.bytes, document.fileName, number);
    };
    return steps;
}
