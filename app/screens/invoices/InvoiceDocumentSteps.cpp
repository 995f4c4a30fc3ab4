#include "CreateInvoiceScreen.h"

#include "utils/AppException.h"
#include "widgets/ScreenTopBar.h"

#include <QLabel>
#include <QVBoxLayout>

// Until the PDF layer is in, a save ends with a page that names the invoice.
CreateInvoiceScreen::DocumentSteps CreateInvoiceScreen::defaultDocumentSteps()
{
    DocumentSteps steps;
    steps.make = [](Invoice, QList<InvoiceLine>) -> QCoro::Task<InvoiceDocument> {
        throw AppException(QStringLiteral("PDFs are not available yet"));
        co_return InvoiceDocument{};
    };
    steps.preview = [](const InvoiceDocument &, const QString &number) -> QWidget * {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->addWidget(new ScreenTopBar(page, QStringLiteral("Invoice Preview")));
        layout->addWidget(new QLabel(number));
        return page;
    };
    return steps;
}
