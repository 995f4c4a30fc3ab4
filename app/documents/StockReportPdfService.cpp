/*
 * Builds the stock report from two reads, the item rows and the valuations of their open batches.
 * The coroutine runs the stages in order: read, join and sort in _rows, draw in _layOut, then
 * write the file. _rows runs on the calling thread before the layout is handed over, so the worker
 * gets finished plain values and does no reading of its own. An empty result from the layout ends
 * the run before a folder is asked for.
 */
#include "StockReportPdfService.h"

#include "DocumentFiles.h"
#include "DocumentText.h"
#include "PdfJob.h"
#include "PdfLayout.h"
#include "PdfStorageService.h"
#include "models/RowRead.h"
#include "services/core/BusinessGateway.h"
#include "services/core/PagedRead.h"
#include "services/items/ItemService.h"
#include "services/team/TeamService.h"

#include <QJsonObject>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {
constexpr double kMargin = 24;

// A missing, null or non-string value gives "", so a bad text column leaves a blank cell and does
// not fail the report.
QString textOrEmpty(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}
} // namespace

// Joins items and valuations by id. An item with a valuation takes its cost and value from the
// batches; one without falls back to its purchase price, so stock 4 at price 25 gives cost 25 and
// value 100.
QList<StockReportPdfService::Row> StockReportPdfService::_rows(const QJsonArray &items,
                                                               const QHash<qint64, ItemStockValuation> &valuations)
{
    QList<Row> rows;
    rows.reserve(items.size());
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        // Must be derived just as in generateStockReportPdf, or the lookup below would miss
        // valuations that were asked for under another key.
        const qint64 id = qint64(std::trunc(RowRead::numberOrZero(item.value(QStringLiteral("id")))));
        Row row;
        row.name = textOrEmpty(item.value(QStringLiteral("name")));
        row.sku = textOrEmpty(item.value(QStringLiteral("sku")));
        row.unit = textOrEmpty(item.value(QStringLiteral("unit_of_measure")));
        row.stock = RowRead::numberOrZero(item.value(QStringLiteral("stock")));
        const double price = RowRead::numberOrZero(item.value(QStringLiteral("purchase_price")));
        const auto valuation = valuations.constFind(id);
        if (valuation != valuations.cend()) {
            row.displayCost = valuation->averageCost();
            row.stockValue = valuation->value;
        } else {
            row.displayCost = price;
            // Negative stock gives a negative value here, which sorts the row towards the end and
            // lowers the total.
            row.stockValue = row.stock * price;
        }
        rows.append(row);
    }
    // Stable: rows of equal value keep the name order they were read in.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.stockValue > b.stockValue; });
    return rows;
}

QString StockReportPdfService::_plainAmount(double amount)
{
    // Rounds to two decimals first, so that the zero test sees the printed value: -0.004 becomes
    // -0.4, then -0, and prints as "Rs. 0.00".
    double rounded = std::round(amount * 100) / 100;
    if (rounded == 0)
        rounded = 0; // no "-0.00"
    return QStringLiteral("Rs. ") + QString::number(rounded, 'f', 2);
}

QString StockReportPdfService::_quantity(double stock)
{
    // Uses the fewest digits that read back as the same double, so nothing is rounded away.
    return QString::number(stock, 'g', QLocale::FloatingPointShortest);
}

QByteArray StockReportPdfService::_layOut(const QList<Row> &rows, bool hide, PdfJob *job)
{
    // Sums the unrounded values, so the total can differ from the sum of the printed rows: two
    // rows of 10.004 each print 10.00 but add up to 20.008.
    double total = 0;
    for (const Row &row : rows)
        total += row.stockValue;

    PdfFlowDocument document(QMarginsF(kMargin, kMargin, kMargin, kMargin), QStringLiteral("Stock Report"));
    document.add(PdfText::make(QStringLiteral("Stock Report"), 22, true));
    document.add(PdfText::make(QStringLiteral("Total Stock Value: ")
                                   + (hide ? QStringLiteral("Hidden") : DocumentText::money(total)),
                               12),
                 10);

    PdfTable::Look look;
    look.headingSize = 10;
    look.cellSize = 9.5;
    look.padX = 6;
    look.padY = 6;
    // Headings, shares and alignments run in parallel, one entry per column, and the cells below
    // follow the same order. A new column needs all four: there are three columns when hiding,
    // five otherwise.
    QStringList headings{QStringLiteral("Item"), QStringLiteral("SKU"), QStringLiteral("Qty")};
    QList<double> shares{3.0, 1.6, 1.6};
    QList<Qt::Alignment> alignments{Qt::AlignLeft, Qt::AlignLeft, Qt::AlignRight};
    if (!hide) {
        headings << QStringLiteral("Avg Cost") << QStringLiteral("Value");
        shares << 1.7 << 1.9;
        alignments << Qt::AlignRight << Qt::AlignRight;
    }
    auto table = std::make_shared<PdfTable>(shares, headings, look, alignments);
    for (const Row &row : rows) {
        // The trim drops the space left over when an item has no unit.
        QStringList cells{row.name, row.sku, (_quantity(row.stock) + QLatin1Char(' ') + row.unit).trimmed()};
        if (!hide)
            cells << _plainAmount(row.displayCost) << _plainAmount(row.stockValue);
        table->addRow(cells);
    }
    document.add(table, 20);
    return document.render(job);
}

QCoro::Task<StockReportPdfResult> StockReportPdfService::generateStockReportPdf(std::shared_ptr<PdfJob> job)
{
    if (!job)
        job = std::make_shared<PdfJob>();
    const std::optional<TeamContext> context = TeamService::currentContext();
    const bool hide = context && context->hideSensitiveData;

    QueryBuilder query = BusinessGateway::from(QStringLiteral("items_with_figures"))
                             .select(QStringLiteral("id, name, sku, stock, purchase_price, unit_of_measure"));
    // The id settles the order of items with equal names. Without it, rows could be repeated or
    // skipped between pages.
    query.order(QStringLiteral("name")).order(QStringLiteral("id"));
    const QJsonArray items = co_await PagedRead::all(query);

    QList<qint64> ids;
    ids.reserve(items.size());
    for (const QJsonValue &item : items) {
        const qint64 id = qint64(std::trunc(RowRead::numberOrZero(item.toObject().value(QStringLiteral("id")))));
        // An item without a positive id is only left out of the valuation request; it stays in the
        // report.
        if (id > 0)
            ids.append(id);
    }
    const QHash<qint64, ItemStockValuation> valuations = co_await ItemService::getOpenBatchValuations(ids);

    StockReportPdfResult result;
    // The rows and the flag are captured by value, so the worker does not reach into this
    // coroutine's locals.
    auto laying = PdfJob::layOutOffThread(job, [rows = _rows(items, valuations), hide](PdfJob &job) {
        return _layOut(rows, hide, &job);
    });
    result.bytes = co_await std::move(laying);
    if (result.bytes.isEmpty())
        co_return StockReportPdfResult();
    result.fileName = fileName;
    const QString folder = co_await PdfStorageService::getDownloadDirectory();
    result.filePath = DocumentFiles::writeFlushed(folder, result.fileName, result.bytes);
    co_return result;
}
