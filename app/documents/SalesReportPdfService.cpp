/*
 * Reads the invoices of a range of India days and turns them into a sales report PDF in the
 * documents folder. The entry point settles two choices first, whether profit is hidden and
 * whether tax is enabled, and they shape both the query and the page. The rows are then read in
 * pages and handed to a worker, where _layOut sums them through _figures and builds a summary and
 * a table. The shared job accompanies the layout and rendering. If that yields no bytes, an empty
 * result is returned and no file is written.
 */
#include "SalesReportPdfService.h"

#include "DocumentFiles.h"
#include "DocumentText.h"
#include "PdfJob.h"
#include "PdfLayout.h"
#include "PdfStorageService.h"
#include "models/RowRead.h"
#include "services/business/TaxPrefService.h"
#include "services/core/BusinessGateway.h"
#include "services/core/PagedRead.h"
#include "services/team/TeamService.h"
#include "utils/IstTime.h"
#include "utils/TimeWindow.h"

#include <QJsonObject>
#include <QLocale>
#include <cmath>

namespace {
constexpr double kMargin = 24;
// The one invoice type treated as a bill of supply. Any other value, including a missing one, is
// counted as a GST invoice.
const QString kBillOfSupply = QStringLiteral("non_gst_invoice");

// A null or a number in the row gives an empty string, so callers can apply their own fallback,
// such as "Walk-in Customer" or "-".
QString textOrEmpty(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

bool isBillOfSupply(const QJsonObject &row)
{
    return textOrEmpty(row.value(QStringLiteral("invoice_type"))) == kBillOfSupply;
}

// A label at the left, its value in bold at the right.
PdfBlockPtr summaryRow(const QString &label, const QString &value)
{
    auto row = std::make_shared<PdfRow>(10);
    row->add(PdfText::make(label, 10), 1);
    row->add(PdfText::make(value, 10, true, PdfStyle::text, Qt::AlignRight), 1);
    return row;
}
} // namespace

// Bills of supply count with their grand total and other invoices with their subtotal. The summary
// and the Sales column both use this method, so the column adds up to Total Sales.
double SalesReportPdfService::_salesAmountForRow(const QJsonObject &row)
{
    return RowRead::numberOrZero(row.value(isBillOfSupply(row) ? QStringLiteral("grand_total") : QStringLiteral("subtotal")));
}

SalesReportPdfService::Figures SalesReportPdfService::_figures(const QJsonArray &rows, QDate start, QDate end)
{
    Figures figures;
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        const double sales = _salesAmountForRow(row);
        figures.totalSales += sales;
        // Sales go to exactly one side, which keeps GST plus non-GST sales equal to the total. An
        // invoice with subtotal 1000 and tax 180 and a bill with grand total 500 give 1000, 500
        // and 1500, with 180 of tax. The tax of a bill of supply is not added.
        if (isBillOfSupply(row)) {
            figures.nonGstSales += sales;
        } else {
            figures.gstSales += sales;
            figures.taxCollected += RowRead::numberOrZero(row.value(QStringLiteral("tax_amount")));
        }
        figures.totalProfit += RowRead::numberOrZero(row.value(QStringLiteral("total_profit")));
    }
    figures.invoiceCount = int(rows.size());
    // Both ends count: 1 June to 7 June is 6 days apart, so 7 days, and a single day gives 1. The
    // averages divide by calendar days, including those without invoices.
    figures.days = int(start.daysTo(end)) + 1;
    // A range that ends before it starts gives zero or fewer days; the check then skips the
    // averages and avoids a division by zero.
    if (figures.days > 0) {
        figures.averageSales = figures.totalSales / figures.days;
        figures.averageTax = figures.taxCollected / figures.days;
        figures.averageProfit = figures.totalProfit / figures.days;
    }
    return figures;
}

// The label alone decides the name, with no id or time in it, so reports with the same label share
// a file name.
QString SalesReportPdfService::_fileName(const QString &label)
{
    return QStringLiteral("sales_report_") + DocumentText::fileNamePart(label) + QStringLiteral(".pdf");
}

QString SalesReportPdfService::_capitalize(const QString &status)
{
    const QString text = status.trimmed().toLower();
    if (text.isEmpty())
        return QStringLiteral("-");
    // The rest of the text is already lower case here: " PAID " becomes "Paid". Underscores stay,
    // so "partly_paid" prints as "Partly_paid".
    return text.left(1).toUpper() + text.mid(1);
}

QString SalesReportPdfService::_formatDate(QDate date)
{
    // The locale is fixed to English so that month names do not change with the language of the
    // device.
    return QLocale(QLocale::English).toString(date, QStringLiteral("dd MMM yyyy"));
}

QString SalesReportPdfService::_formatDateTime(const QString &createdAt)
{
    return DocumentText::instantText(createdAt, QStringLiteral("dd/MM/yyyy"));
}

// Runs on a worker thread, so it works from its arguments alone and awaits nothing. The hide and
// taxEnabled flags are decided by the caller beforehand.
QByteArray SalesReportPdfService::_layOut(const QJsonArray &rows, QDate start, QDate end, const QString &label,
                                          bool hide, bool taxEnabled, PdfJob *job)
{
    const Figures figures = _figures(rows, start, end);
    const QString hidden = QStringLiteral("Hidden");

    PdfFlowDocument document(QMarginsF(kMargin, kMargin, kMargin, kMargin), QStringLiteral("Sales Report"));
    document.add(PdfText::make(QStringLiteral("Sales Report"), 22, true));
    document.add(PdfText::make(QStringLiteral("Period: ") + label, 11, false, PdfStyle::grey), 8);
    document.add(PdfText::make(QStringLiteral("From ") + _formatDate(start) + QStringLiteral(" to ") + _formatDate(end), 10,
                               false, PdfStyle::grey),
                 4);
    document.add(PdfText::make(taxEnabled ? QStringLiteral("This report includes GST invoices and non-GST bills.")
                                          : QStringLiteral("This report includes all simple invoices. Tax is disabled "
                                                           "for this business."),
                               10, false, PdfStyle::grey),
                 4);

    auto summary = std::make_shared<PdfColumn>();
    summary->add(PdfText::make(QStringLiteral("Summary"), 12, true)).space(10);
    // Adds a row and its gap to the summary in call order, which is the order printed. It captures
    // by reference and is not used after this function returns.
    const auto line = [&](const QString &label, const QString &value) { summary->add(summaryRow(label, value)).space(6); };
    line(QStringLiteral("Total Sales"), DocumentText::money(figures.totalSales));
    if (taxEnabled) {
        line(QStringLiteral("GST Sales"), DocumentText::money(figures.gstSales));
        line(QStringLiteral("Non-GST Sales"), DocumentText::money(figures.nonGstSales));
        line(QStringLiteral("Tax Collected"), DocumentText::money(figures.taxCollected));
    }
    line(QStringLiteral("Total Profit"), hide ? hidden : DocumentText::money(figures.totalProfit));
    line(QStringLiteral("Invoice Count"), QString::number(figures.invoiceCount));
    line(QStringLiteral("Avg Daily Sales"), DocumentText::money(figures.averageSales));
    if (taxEnabled)
        line(QStringLiteral("Avg Daily Tax"), DocumentText::money(figures.averageTax));
    line(QStringLiteral("Avg Daily Profit"), hide ? hidden : DocumentText::money(figures.averageProfit));
    document.add(std::make_shared<PdfBox>(summary, PdfBox::Look::shaded(14)), 18);

    document.add(PdfText::make(QStringLiteral("Invoice-wise Sales"), 14, true), 18);
    // Without rows a short message takes the place of the table, and the document ends here. The
    // summary above is still printed, with sums of zero.
    if (rows.isEmpty()) {
        document.add(std::make_shared<PdfBox>(PdfText::make(QStringLiteral("No invoices found in selected period."), 10),
                                              PdfBox::Look::bordered(12)),
                     10);
        return document.render();
    }

    PdfTable::Look look;
    look.headingSize = 9.5;
    look.cellSize = 8.8;
    look.padX = 6;
    look.padY = 6;
    look.gridWidth = 0.6;
    look.gridColor = PdfStyle::divider;
    // Three lists that must stay the same length, since a column is described by the entries at
    // one position. Status is appended last so that Profit can go before it: seven columns with
    // profit, six without.
    QStringList headings{QStringLiteral("Invoice"), QStringLiteral("Customer"), QStringLiteral("Date"),
                         QStringLiteral("Sales"), QStringLiteral("Tax")};
    QList<double> shares{1.5, 2.1, 1.3, 1.5, 1.3};
    QList<Qt::Alignment> alignments{Qt::AlignLeft, Qt::AlignLeft, Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight};
    if (!hide) {
        headings << QStringLiteral("Profit");
        shares << 1.4;
        alignments << Qt::AlignRight;
    }
    headings << QStringLiteral("Status");
    shares << 1.1;
    alignments << Qt::AlignLeft;
    auto table = std::make_shared<PdfTable>(shares, headings, look, alignments);
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        QStringList cells{textOrEmpty(row.value(QStringLiteral("invoice_number"))),
                          DocumentText::safeText(textOrEmpty(row.value(QStringLiteral("customer_name"))),
                                                 QStringLiteral("Walk-in Customer")),
                          _formatDateTime(textOrEmpty(row.value(QStringLiteral("created_at")))),
                          DocumentText::money(_salesAmountForRow(row)),
                          DocumentText::money(RowRead::numberOrZero(row.value(QStringLiteral("tax_amount"))))};
        // Repeats the test made for the headings. If the two differed, the Status cell would land
        // under the wrong heading.
        if (!hide)
            cells << DocumentText::money(RowRead::numberOrZero(row.value(QStringLiteral("total_profit"))));
        cells << _capitalize(textOrEmpty(row.value(QStringLiteral("payment_status"))));
        table->addRow(cells);
    }
    document.add(table, 10);
    return document.render(job);
}

// The parameters are taken by value, as the coroutine suspends several times and needs them
// afterwards.
QCoro::Task<SalesReportPdfResult> SalesReportPdfService::generateSalesReportPdf(QDate start, QDate end, QString label,
                                                                                std::shared_ptr<PdfJob> job)
{
    // A caller without a job of its own gets a fresh one, so the code below need not handle a null
    // pointer.
    if (!job)
        job = std::make_shared<PdfJob>();
    const std::optional<TeamContext> context = TeamService::currentContext();
    // No team context means nothing is hidden.
    const bool hide = context && context->hideSensitiveData;
    const bool taxEnabled = co_await TaxPrefService::isTaxEnabled();

    const TimeWindow days = TimeWindow::indiaDays(start, end);
    // A member who may not see profit is not sent it either.
    QString columns = QStringLiteral("invoice_number, customer_name, created_at, subtotal, grand_total, tax_amount, "
                                     "payment_status, invoice_type");
    if (!hide)
        columns += QStringLiteral(", total_profit");
    QueryBuilder query = BusinessGateway::from(QStringLiteral("invoices_with_figures")).select(columns);
    // The window includes its start and excludes its end: an invoice created at midnight after the
    // last day belongs to the next one. The second order by id settles invoices with the same
    // created_at; without it their order could change between pages, and a row might be read twice
    // or missed.
    query.gte(QStringLiteral("created_at"), IstTime::toUtcIso(days.start))
        .lt(QStringLiteral("created_at"), IstTime::toUtcIso(*days.endBefore))
        .order(QStringLiteral("created_at"), false)
        .order(QStringLiteral("id"), false);
    const QJsonArray rows = co_await PagedRead::all(query);

    SalesReportPdfResult result;
    // The captures are copies, so the worker has its own rows and label and does not depend on
    // variables of this coroutine. The job arrives as a parameter of the lambda instead of being
    // captured.
    auto laying = PdfJob::layOutOffThread(job, [rows, start, end, label, hide, taxEnabled](PdfJob &job) {
        return _layOut(rows, start, end, label, hide, taxEnabled, &job);
    });
    result.bytes = co_await std::move(laying);
    // Returning before the name and path are set leaves the result without a file, so a caller has
    // to check for empty bytes before using the path.
    if (result.bytes.isEmpty())
        co_return SalesReportPdfResult();
    result.fileName = _fileName(label);
    const QString folder = co_await PdfStorageService::getDownloadDirectory();
    result.filePath = DocumentFiles::writeFlushed(folder, result.fileName, result.bytes);
    co_return result;
}
