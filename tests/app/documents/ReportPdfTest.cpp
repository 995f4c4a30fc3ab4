// The stock and sales report PDFs read back with poppler against rows the tests write: the
// figures equal the database's own sums, every row is read however the server pages, and a
// member who may not see costs and profit does not.
#include "AwaitTask.h"
#include "DocumentTestSupport.h"
#include "TestBackend.h"
#include "WidgetTest.h"
#include "documents/DocumentFiles.h"
#include "documents/PdfJob.h"
#include "documents/SalesReportPdfService.h"
#include "documents/StockReportPdfService.h"
#include "items/ItemsTestWorld.h"
#include "services/core/BusinessScope.h"
#include "services/core/PagedRead.h"
#include "services/items/ItemService.h"
#include "utils/AppException.h"
#include "utils/CurrencyFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The PDF's text with the font's ligatures ("fi" in "Profit") read as their letters; its first
// page is left as a picture to look at when ZENTU_DOCUMENT_SHOTS names a folder.
QString reportText(const QByteArray &pdf)
{
    if (const QString folder = documentShotsFolder(); !folder.isEmpty()) {
        static int serial = 0;
        pdfPagePng(pdf, 1, folder, QStringLiteral("report-%1").arg(++serial));
    }
    return pdfText(pdf).normalized(QString::NormalizationForm_KC);
}

// The value printed after `label` on its line of the layout text ("" when the label is missing).
QString figure(const QString &text, const QString &label)
{
    const QRegularExpression line(QStringLiteral("(?:^|\\n)\\s*") + QRegularExpression::escape(label)
                                  + QStringLiteral("\\s{2,}(\\S[^\\n]*?)\\s*(?:\\n|$)"));
    const QRegularExpressionMatch match = line.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

// The rows of a table under its heading row (its cells joined by "|" starting with `heading`),
// each line's cells joined by "|"; heading rows repeated on later pages are skipped.
QStringList tableLines(const QString &text, const QString &heading)
{
    QStringList rows;
    bool inTable = false;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString cells = line.trimmed().split(QRegularExpression(QStringLiteral("\\s{2,}"))).join(QLatin1Char('|'));
        if (cells.startsWith(heading)) {
            inTable = true;
            continue;
        }
        if (inTable && !cells.isEmpty())
            rows << cells;
    }
    return rows;
}

QString sqlText(PgConnection &db, const QByteArray &sql, const QList<PgParam> &params)
{
    return db.exec(sql, params).text(0, 0);
}

class ReportPdf : public ::testing::Test {
protected:
    void SetUp() override { DocumentFiles::setDocumentsFolderForTesting(documents.path()); }
    void TearDown() override
    {
        DocumentFiles::setDocumentsFolderForTesting(std::nullopt);
        PagedRead::pageSize = 1000;
        PagedRead::idsPerRequest = 500;
    }

    QTemporaryDir documents;
};

// Four items of every kind: with open batches (cost and value from them, whatever the item's own
// figures say), without batches, archived without stock, and a fractional stock; another
// business's item stays out.
void makeStock(ItemsTestWorld &world, PgConnection &db)
{
    const Item ajwain = world.addItem(QStringLiteral("Ajwain"), 2, 100, 150, QStringLiteral("AJ-1"));
    awaitTask(ItemService::adjustStock(*ajwain.id, 3, 110, "found_stock", ""));
    db.exec("UPDATE items SET purchase_price = 999, stock = 77 WHERE id = $1", {QByteArray::number(*ajwain.id)});
    const QByteArray business = world.businessId.toUtf8();
    db.exec("INSERT INTO items (business_id, name, sku, stock, purchase_price, unit_of_measure, is_archived) VALUES"
            " ($1, 'Besan', 'BE-1', 4, 25, 'Kg', false),"
            " ($1, 'Chana', '', 0, 25, 'Kg', true),"
            " ($1, 'Dal', 'DA-1', 2.5, 10, 'Kg', false)",
            {business});
    const QString other = ItemsTestWorld::createBusiness(world.owner, QStringLiteral("Other Shop"));
    db.exec("INSERT INTO items (business_id, name, stock, purchase_price) VALUES ($1, 'Zeera', 1000, 1000)",
            {other.toUtf8()});
}

TEST_F(ReportPdf, StockReportListsEveryItemByValueUnderTheDatabaseTotal)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    auto db = TestBackend::admin();
    makeStock(world, *db);

    const StockReportPdfResult result = awaitTask(StockReportPdfService::generateStockReportPdf());
    const QString text = reportText(result.bytes);
    // The database's sum: open batches at their cost, else stock times purchase price.
    const double total = sqlText(*db,
                                 "SELECT sum(coalesce((SELECT sum(b.remaining_quantity * b.purchase_price)"
                                 "  FROM stock_batches b WHERE b.item_id = i.id AND b.remaining_quantity > 0),"
                                 "  i.stock * i.purchase_price)) FROM items i WHERE i.business_id = $1",
                                 {world.businessId.toUtf8()})
                             .toDouble();
    EXPECT_EQ(total, 655);
    EXPECT_TRUE(text.contains(QStringLiteral("Total Stock Value: ") + CurrencyFormat::format(total))) << text.toStdString();
    EXPECT_EQ(tableLines(text, QStringLiteral("Item|SKU|Qty")),
              (QStringList{"Ajwain|AJ-1|77 Piece|Rs. 106.00|Rs. 530.00", "Besan|BE-1|4 Kg|Rs. 25.00|Rs. 100.00",
                           "Dal|DA-1|2.5 Kg|Rs. 10.00|Rs. 25.00", "Chana|0 Kg|Rs. 25.00|Rs. 0.00"}))
        << text.toStdString();

    // Pages of two rows and id lists of two read the same report.
    PagedRead::pageSize = 2;
    PagedRead::idsPerRequest = 2;
    const StockReportPdfResult paged = awaitTask(StockReportPdfService::generateStockReportPdf());
    EXPECT_EQ(reportText(paged.bytes), text);

    // Written as stock_report.pdf, replaced by the later report.
    EXPECT_EQ(paged.fileName, "stock_report.pdf");
    EXPECT_EQ(paged.filePath, documents.filePath("stock_report.pdf"));
    QFile file(paged.filePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), paged.bytes);
}

TEST_F(ReportPdf, StockReportOfABusinessWithoutItemsAndWithoutABusiness)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const StockReportPdfResult empty = awaitTask(StockReportPdfService::generateStockReportPdf());
    const QString text = reportText(empty.bytes);
    EXPECT_TRUE(text.contains("Total Stock Value: Rs. 0.00")) << text.toStdString();
    EXPECT_TRUE(tableLines(text, QStringLiteral("Item|SKU|Qty")).isEmpty()) << text.toStdString();

    const FixedBusinessScope none(QString(), world.owner.id);
    const BusinessScope::Override noBusiness(none);
    try {
        awaitTask(StockReportPdfService::generateStockReportPdf());
        ADD_FAILURE() << "made a report without a business";
    } catch (const AppException &error) {
        EXPECT_EQ(error.message(), "No active business selected");
    }
}

// Invoices around the India days 10 to 12 March 2025 (both included): the edges of the window,
// a bill of supply, a walk-in customer, and another business's invoice inside the window.
void makeInvoices(PgConnection &db, const QString &business, const QString &other)
{
    db.exec("INSERT INTO invoices (business_id, invoice_number, customer_name, created_at, subtotal, tax_amount,"
            " grand_total, total_profit, payment_status, invoice_type) VALUES"
            " ($1, 'S-0', 'Early', '2025-03-09T18:29:59.999Z', 1000, 180, 1180, 100, 'paid', 'gst_invoice'),"
            " ($1, 'S-1', 'Asha', '2025-03-09T18:30:00Z', 100, 18, 118, 20, 'paid', 'gst_invoice'),"
            " ($1, 'S-2', '  ', '2025-03-11T10:00:00Z', 100, 0, 100, 15, 'unpaid', 'non_gst_invoice'),"
            " ($1, 'S-3', 'Vikram', '2025-03-12T18:29:59.999Z', 250.50, 45.09, 295.59, 30.25, 'partial', 'gst_invoice'),"
            " ($1, 'S-4', 'Late', '2025-03-12T18:30:00Z', 1000, 180, 1180, 100, 'paid', 'gst_invoice'),"
            " ($2, 'X-1', 'Elsewhere', '2025-03-11T10:00:00Z', 5000, 900, 5900, 500, 'paid', 'gst_invoice')",
            {business.toUtf8(), other.toUtf8()});
}

// The period's figures as the database sums them, in the report's own money text.
QHash<QString, QString> sqlFigures(PgConnection &db, const QString &business)
{
    const PgResult sums = db.exec(
        "SELECT sum(CASE WHEN invoice_type = 'non_gst_invoice' THEN grand_total ELSE subtotal END),"
        "       sum(subtotal) FILTER (WHERE invoice_type <> 'non_gst_invoice'),"
        "       sum(grand_total) FILTER (WHERE invoice_type = 'non_gst_invoice'),"
        "       sum(tax_amount) FILTER (WHERE invoice_type <> 'non_gst_invoice'),"
        "       sum(total_profit), count(*)"
        "  FROM invoices WHERE business_id = $1"
        "   AND created_at >= '2025-03-09T18:30:00Z' AND created_at < '2025-03-12T18:30:00Z'",
        {business.toUtf8()});
    const auto money = [&](int column) { return CurrencyFormat::format(sums.text(0, column).toDouble()); };
    const auto daily = [&](int column) { return CurrencyFormat::format(sums.text(0, column).toDouble() / 3); };
    return {{"Total Sales", money(0)},     {"GST Sales", money(1)},       {"Non-GST Sales", money(2)},
            {"Tax Collected", money(3)},   {"Total Profit", money(4)},    {"Invoice Count", sums.text(0, 5)},
            {"Avg Daily Sales", daily(0)}, {"Avg Daily Tax", daily(3)},   {"Avg Daily Profit", daily(4)}};
}

TEST_F(ReportPdf, SalesReportSumsTheIndiaDaysOfThePeriodWithAndWithoutTax)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    auto db = TestBackend::admin();
    makeInvoices(*db, world.businessId, ItemsTestWorld::createBusiness(world.owner, QStringLiteral("Other Shop")));
    const QHash<QString, QString> expected = sqlFigures(*db, world.businessId);
    EXPECT_EQ(expected.value("Total Sales"), "Rs. 450.50");
    EXPECT_EQ(expected.value("Invoice Count"), "3");

    const QStringList allLabels{"Total Sales",     "GST Sales",     "Non-GST Sales", "Tax Collected",   "Total Profit",
                                "Invoice Count",   "Avg Daily Sales", "Avg Daily Tax", "Avg Daily Profit"};
    const QStringList untaxedLabels{"Total Sales", "Total Profit", "Invoice Count", "Avg Daily Sales", "Avg Daily Profit"};
    struct Case {
        bool taxEnabled;
        QStringList labels;
        QString note;
    };
    const QList<Case> cases{
        {true, allLabels, "This report includes GST invoices and non-GST bills."},
        {false, untaxedLabels, "This report includes all simple invoices. Tax is disabled for this business."}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.taxEnabled ? "tax on" : "tax off");
        db->exec("UPDATE business_profiles SET tax_system_enabled = $2 WHERE business_id = $1",
                 {world.businessId.toUtf8(), c.taxEnabled ? "true" : "false"});
        const SalesReportPdfResult result = awaitTask(SalesReportPdfService::generateSalesReportPdf(
            QDate(2025, 3, 10), QDate(2025, 3, 12), QStringLiteral("Last 30 Days")));
        const QString text = reportText(result.bytes);
        EXPECT_TRUE(text.contains("Period: Last 30 Days")) << text.toStdString();
        EXPECT_TRUE(text.contains("From 10 Mar 2025 to 12 Mar 2025")) << text.toStdString();
        EXPECT_TRUE(text.contains(c.note)) << text.toStdString();
        for (const QString &label : allLabels)
            EXPECT_EQ(figure(text, label), c.labels.contains(label) ? expected.value(label) : QString()) << label.toStdString();
        // Newest first, India dates, the walk-in fallback and capitalised statuses.
        EXPECT_EQ(tableLines(text, QStringLiteral("Invoice|Customer")),
                  (QStringList{"S-3|Vikram|12/03/2025|Rs. 250.50|Rs. 45.09|Rs. 30.25|Partial",
                               "S-2|Walk-in Customer|11/03/2025|Rs. 100.00|Rs. 0.00|Rs. 15.00|Unpaid",
                               "S-1|Asha|10/03/2025|Rs. 100.00|Rs. 18.00|Rs. 20.00|Paid"}))
            << text.toStdString();
        EXPECT_EQ(result.fileName, "sales_report_Last_30_Days.pdf");
        QFile file(result.filePath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), result.bytes);
    }

    // A period without invoices: zeros and the empty box instead of the table.
    const SalesReportPdfResult empty = awaitTask(
        SalesReportPdfService::generateSalesReportPdf(QDate(2024, 1, 1), QDate(2024, 1, 1), QStringLiteral("1 Jan")));
    const QString text = reportText(empty.bytes);
    EXPECT_EQ(figure(text, "Total Sales"), "Rs. 0.00");
    EXPECT_EQ(figure(text, "Invoice Count"), "0");
    EXPECT_TRUE(text.contains("No invoices found in selected period.")) << text.toStdString();
    EXPECT_EQ(empty.fileName, "sales_report_1_Jan.pdf");
}

TEST(StockReportTexts, AmountsWithoutGroupingAndQuantitiesAsStored)
{
    const QList<std::pair<double, QString>> amounts{
        {12345.5, "Rs. 12345.50"}, {-12.5, "Rs. -12.50"}, {-0.001, "Rs. 0.00"}, {1e7, "Rs. 10000000.00"}};
    for (const auto &[amount, text] : amounts)
        EXPECT_EQ(StockReportPdfService::_plainAmount(amount), text);
    const QList<std::pair<double, QString>> quantities{{12, "12"}, {2.5, "2.5"}, {0.125, "0.125"}, {-2, "-2"}};
    for (const auto &[quantity, text] : quantities)
        EXPECT_EQ(StockReportPdfService::_quantity(quantity), text);
}

TEST(SalesReportFigures, DaysAndAveragesFollowTheCalendarDays)
{
    const QJsonArray rows{QJsonObject{{"subtotal", 100}, {"tax_amount", 18}, {"grand_total", 118}, {"total_profit", 30}},
                          QJsonObject{{"subtotal", 90}, {"tax_amount", 0}, {"grand_total", 100},
                                      {"total_profit", 6}, {"invoice_type", "non_gst_invoice"}}};
    struct Case {
        QDate start, end;
        int days;
        double averageSales;
    };
    for (const Case &c : {Case{{2025, 3, 10}, {2025, 3, 12}, 3, 200.0 / 3}, Case{{2025, 3, 10}, {2025, 3, 10}, 1, 200},
                          Case{{2025, 3, 12}, {2025, 3, 10}, -1, 0}}) {
        const auto figures = SalesReportPdfService::_figures(rows, c.start, c.end);
        EXPECT_EQ(figures.days, c.days);
        EXPECT_DOUBLE_EQ(figures.averageSales, c.averageSales);
        EXPECT_EQ(figures.totalSales, 200);     // 100 before tax, and the bill of supply's 100
        EXPECT_EQ(figures.taxCollected, 18);    // none from the bill of supply
        EXPECT_EQ(figures.totalProfit, 36);
    }
}

// A member whose context hides sensitive data sees neither costs, values nor profit.
TEST_F(ReportPdf, HiddenFiguresForAMemberWhoMayNotSeeThem)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    auto db = TestBackend::admin();
    makeStock(world, *db);
    makeInvoices(*db, world.businessId, ItemsTestWorld::createBusiness(world.owner, QStringLiteral("Other Shop")));
    const ItemsTestWorld::Person member = ItemsTestWorld::newPerson();
    ItemsTestWorld::join(world.owner, world.businessId, member, {QStringLiteral("add_item"), QStringLiteral("create_invoice")},
                         true);
    world.signIn(member, world.businessId);

    const QString stock = reportText(awaitTask(StockReportPdfService::generateStockReportPdf()).bytes);
    EXPECT_TRUE(stock.contains("Total Stock Value: Hidden")) << stock.toStdString();
    // The server answers the member no cost, so not even the rows' order follows the values.
    EXPECT_EQ(tableLines(stock, QStringLiteral("Item|SKU|Qty")),
              (QStringList{"Ajwain|AJ-1|77 Piece", "Besan|BE-1|4 Kg", "Chana|0 Kg", "Dal|DA-1|2.5 Kg"}))
        << stock.toStdString();
    EXPECT_FALSE(stock.contains("Rs.")) << stock.toStdString();

    const QString sales = reportText(awaitTask(SalesReportPdfService::generateSalesReportPdf(
                                              QDate(2025, 3, 10), QDate(2025, 3, 12), QStringLiteral("March")))
                                      .bytes);
    EXPECT_EQ(figure(sales, "Total Profit"), "Hidden");
    EXPECT_EQ(figure(sales, "Avg Daily Profit"), "Hidden");
    EXPECT_EQ(figure(sales, "Total Sales"), "Rs. 450.50");
    EXPECT_EQ(tableLines(sales, QStringLiteral("Invoice|Customer")).value(0), "S-3|Vikram|12/03/2025|Rs. 250.50|Rs. 45.09|Partial")
        << sales.toStdString();
}

// 20,000 invoices in one period: every one is read (the reads page) and counted.
TEST_F(ReportPdf, SalesReportOfTwentyThousandInvoicesIsComplete)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    auto db = TestBackend::admin();
    // Without the row triggers: 20,000 realtime notices at commit held up every other test's
    // writes and kept the realtime server judging changes for seconds.
    db->exec("BEGIN");
    db->exec("SET LOCAL session_replication_role = replica");
    db->exec("INSERT INTO invoices (business_id, invoice_number, customer_name, created_at, subtotal, tax_amount,"
             " grand_total, total_profit, invoice_type)"
             " SELECT $1, 'B-' || n, 'Customer ' || (n % 97), '2025-03-01T00:00:00Z'::timestamptz + n * interval '1 minute',"
             "        100 + (n % 50), (100 + (n % 50)) * 0.18, (100 + (n % 50)) * 1.18, 10 + (n % 7),"
             "        CASE WHEN n % 5 = 0 THEN 'non_gst_invoice' ELSE 'gst_invoice' END"
             "   FROM generate_series(1, 20000) AS n",
             {world.businessId.toUtf8()});
    db->exec("COMMIT");
    const PgResult sums = db->exec("SELECT count(*), sum(CASE WHEN invoice_type = 'non_gst_invoice' THEN grand_total"
                                   " ELSE subtotal END) FROM invoices WHERE business_id = $1",
                                   {world.businessId.toUtf8()});

    auto job = std::make_shared<PdfJob>();
    const SalesReportPdfResult result = awaitTask(SalesReportPdfService::generateSalesReportPdf(
        QDate(2025, 3, 1), QDate(2025, 3, 31), QStringLiteral("March 2025"), job));
    // The layout counted every row as it drew it.
    EXPECT_EQ(job->done(), 20000);
    EXPECT_EQ(job->total(), 20000);
    const QString text = reportText(result.bytes);
    EXPECT_EQ(figure(text, "Invoice Count"), "20000");
    EXPECT_EQ(figure(text, "Total Sales"), CurrencyFormat::format(sums.text(0, 1).toDouble()));
    const QRegularExpression rowStart(QStringLiteral("(?:^|\\n)\\s*B-\\d+\\s"));
    QSet<QString> numbers;
    for (auto it = rowStart.globalMatch(text); it.hasNext();)
        numbers.insert(it.next().captured(0).trimmed());
    EXPECT_EQ(numbers.size(), 20000);
    EXPECT_EQ(sums.text(0, 0), "20000");

    // Cancelled from the window's thread while the rows are laid out: the layout stops, the
    // result is empty and nothing is written, not even over the earlier file.
    ASSERT_TRUE(QFile::remove(result.filePath));
    auto stopping = std::make_shared<PdfJob>();
    std::optional<SalesReportPdfResult> stopped;
    QObject context;
    auto making = SalesReportPdfService::generateSalesReportPdf(QDate(2025, 3, 1), QDate(2025, 3, 31),
                                                               QStringLiteral("March 2025"), stopping);
    QCoro::connect(std::move(making), &context, [&](SalesReportPdfResult made) { stopped = made; });
    WAIT_UNTIL(stopping->done() > 0 || stopped, 60000);
    ASSERT_FALSE(stopped) << "the layout ended before it was seen to start";
    stopping->cancel();
    WAIT_UNTIL(stopped, 60000);
    EXPECT_TRUE(stopped->bytes.isEmpty());
    EXPECT_TRUE(stopped->filePath.isEmpty());
    EXPECT_LT(stopping->done(), 20000);
    EXPECT_FALSE(QFile::exists(result.filePath));
    EXPECT_EQ(QDir(QFileInfo(result.filePath).path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A job cancelled before the layout starts: nothing is laid out or written.
TEST_F(ReportPdf, ACancelledJobMakesNoReport)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    auto db = TestBackend::admin();
    makeStock(world, *db);
    auto job = std::make_shared<PdfJob>();
    job->cancel();
    const StockReportPdfResult stock = awaitTask(StockReportPdfService::generateStockReportPdf(job));
    EXPECT_TRUE(stock.bytes.isEmpty());
    const SalesReportPdfResult sales = awaitTask(SalesReportPdfService::generateSalesReportPdf(
        QDate(2025, 3, 1), QDate(2025, 3, 31), QStringLiteral("March 2025"), job));
    EXPECT_TRUE(sales.bytes.isEmpty());
    EXPECT_EQ(job->total(), 0);
    EXPECT_EQ(QDir(documents.path()).entryList(QDir::Files | QDir::Hidden | QDir::AllDirs | QDir::NoDotAndDotDot),
              QStringList());
}

} // namespace
