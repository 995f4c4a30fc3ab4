// bench_reports: the stock report PDF of a business with 10,000 items and the sales report PDF of
// a period with 20,000 invoices, read through the REST interface page by page, laid out (on a
// worker thread) and written: min, median and max over several runs, with rows, pages and size;
// beside them the time measured while the layout ran on the window's thread (stock 1.9 s, sales
// 6.1 s, on a quiet machine) and the goal (stock <= 1 s, sales <= 2 s), and the longest pause of
// the window's thread during the runs (before, that was the whole layout); then the two layouts
// alone, on rows made in memory like the seeded ones. Last, the sales report's read alone (the
// screen's load of the period), quiet and while 8 clients create invoices in another shop of the
// same server, one with its own books (100,000 earlier invoices unless given), beside the goal
// (<= 3 s under that load). It reports; nothing asserts.
//
// Needs a running backend and its database (bench/run-reports.sh provides throw-away ones):
//   ZENTU_BENCH_URL=... ZENTU_BENCH_DB_URL=... ZENTU_BENCH_KEY=... ZENTU_BENCH_JWT_SECRET=...
//   bench_reports [runs] [items] [invoices] [the other shop's earlier invoices]
// ZENTU_BENCH_KEEP=<folder> keeps the last PDFs there (to compare their text between builds).
#include "../common/BenchSignIn.h"
#include "../common/InvoiceLoad.h"
#include "../common/PdfPages.h"
#include "../common/RunAs.h"
#include "BackendClient.h"
#include "PgConnection.h"
#include "documents/DocumentFiles.h"
#include "documents/SalesReportPdfService.h"
#include "documents/StockReportPdfService.h"
#include "screens/reports/SalesReportData.h"
#include "services/team/TeamService.h"

#include <QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <functional>

namespace {

// The longest time the window's thread went without turning its event loop while it ran: a timer
// asks to run every 5 ms and the gaps between its turns are timed.
class LoopPauses {
public:
    LoopPauses()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_clock.restart());
        });
        m_clock.start();
        m_timer.start(5);
    }
    qint64 longest() { return std::max(m_longest, m_clock.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

// What one report is measured against: the time measured before its layout left the window's
// thread, and the goal, both for the default number of rows.
struct Yardstick {
    qint64 rows;
    double baselineMs;
    double goalMs;
};

template <typename Result>
QCoro::Task<void> measure(QString name, int runs, std::function<QCoro::Task<Result>()> make, qint64 rows,
                          Yardstick yardstick)
{
    QTextStream out(stdout);
    auto warming = make();
    Result result = co_await std::move(warming);
    QList<double> times;
    qint64 longestPause = 0;
    for (int i = 0; i < runs; ++i) {
        LoopPauses pauses;
        QElapsedTimer clock;
        clock.start();
        auto making = make();
        result = co_await std::move(making);
        times.append(clock.nsecsElapsed() / 1e6);
        longestPause = std::max(longestPause, pauses.longest());
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    out << name << ", " << rows << " rows, " << runs << " runs: min " << QString::number(times.first(), 'f', 0)
        << " ms, median " << QString::number(median, 'f', 0) << " ms, max " << QString::number(times.last(), 'f', 0)
        << " ms; " << pagesOf(result.bytes) << " pages, " << result.bytes.size() / 1024 << " KB\n";
    if (rows == yardstick.rows)
        out << "  baseline " << QString::number(yardstick.baselineMs, 'f', 0) << " ms (" << QString::number(yardstick.baselineMs / median, 'f', 1)
            << "x faster now), goal <= " << QString::number(yardstick.goalMs, 'f', 0) << " ms"
            << (median > yardstick.goalMs ? "  over the goal" : "") << "\n";
    // Before, the whole layout ran on the window's thread: its longest pause was the layout.
    out << "  window's thread: longest pause " << longestPause << " ms\n";
    out.flush();
}

// The median of `runs` timed calls of `layOut`, in milliseconds.
double medianMs(int runs, const std::function<QByteArray()> &layOut)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        layOut();
        times.append(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The two layouts alone, on rows made here like the seeded ones: what is left once the reads
// are taken out of the figures above.
void measureLayoutsAlone(int runs, int items, int invoices)
{
    QList<StockReportPdfService::Row> stock;
    for (int n = 1; n <= items; ++n)
        stock.append({QStringLiteral("Bench item %1").arg(n), QStringLiteral("SKU-%1").arg(n), double(n % 40),
                      QStringLiteral("Kg"), double(10 + n % 90), double(n % 40) * (10 + n % 90)});
    QJsonArray sales;
    const QDateTime first(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    for (int n = 1; n <= invoices; ++n) {
        const double subtotal = 100 + n % 50;
        sales.append(QJsonObject{{"invoice_number", QStringLiteral("INV-%1").arg(n)},
                                 {"customer_name", QStringLiteral("Customer %1").arg(n % 300)},
                                 {"created_at", first.addSecs(qint64(n) * 360).toString(Qt::ISODate)},
                                 {"subtotal", subtotal},
                                 {"tax_amount", subtotal * 0.18},
                                 {"grand_total", subtotal * 1.18},
                                 {"total_profit", 10 + n % 7},
                                 {"payment_status", n % 3 == 0 ? "paid" : n % 3 == 1 ? "partial" : "unpaid"},
                                 {"invoice_type", n % 5 == 0 ? "non_gst_invoice" : "gst_invoice"}});
    }
    QTextStream out(stdout);
    out << "layout alone, median of " << runs << ": stock " << items << " rows "
        << QString::number(medianMs(runs, [&] { return StockReportPdfService::_layOut(stock, false); }), 'f', 0)
        << " ms; sales " << invoices << " rows "
        << QString::number(medianMs(runs, [&] {
               return SalesReportPdfService::_layOut(sales, QDate(2025, 1, 1), QDate(2025, 3, 31),
                                                     QStringLiteral("Bench Quarter"), false, true);
           }), 'f', 0)
        << " ms\n";
    out.flush();
}

// The machine's load over the last minute, as /proc/loadavg tells it.
QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(' ', 0, 0) : QStringLiteral("?");
}

// The median time of `runs` reads of the sales report's period (the screen's load: every invoice
// of the quarter, page by page), with the load average seen at the end.
QCoro::Task<double> medianSalesRead(int runs, qint64 invoices)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        auto loading = SalesReportData::load(SalesRangeType::custom, DateRange{QDate(2025, 1, 1), QDate(2025, 3, 31)});
        const SalesReport report = co_await std::move(loading);
        times.append(clock.nsecsElapsed() / 1e6);
        if (report.invoiceCount != invoices)
            QTextStream(stderr) << "  the read gave " << report.invoiceCount << " invoices, not " << invoices << "\n";
    }
    std::sort(times.begin(), times.end());
    co_return times[times.size() / 2];
}

// The sales report's read quiet, then while `load` creates invoices from 8 clients.
QCoro::Task<void> measureSalesRead(int runs, qint64 invoices, InvoiceLoad &load)
{
    QTextStream out(stdout);
    auto quietReading = medianSalesRead(runs, invoices);
    const double quiet = co_await std::move(quietReading);
    const QString quietLoad = loadAverage();
    load.start(8);
    QElapsedTimer busy;
    busy.start();
    auto busyReading = medianSalesRead(runs, invoices);
    const double loaded = co_await std::move(busyReading);
    const QString busyLoad = loadAverage();
    load.stop();
    out << "sales report read, " << invoices << " invoices, median of " << runs << ": quiet "
        << QString::number(quiet, 'f', 0) << " ms (load average " << quietLoad << "); with 8 clients creating invoices in"
        << " another shop " << QString::number(loaded, 'f', 0) << " ms (load average " << busyLoad << ", "
        << QString::number(load.created() / (busy.nsecsElapsed() / 1e9), 'f', 0) << " invoices/s, " << load.failed()
        << " failed); goal <= 3000 ms under that load" << (invoices == 20000 && loaded > 3000 ? "  over the goal" : "")
        << "\n";
    out.flush();
}

QCoro::Task<int> run(int runs, int items, int invoices, QString businessId, InvoiceLoad *load)
{
    co_await TeamService::loadContext(businessId);
    // Each task is made in a statement of its own and then awaited (see the GCC 12 note in ActionRunner.h).
    auto stock = measure<StockReportPdfResult>(
        QStringLiteral("stock report PDF"), runs, [] { return StockReportPdfService::generateStockReportPdf(); }, items,
        {10000, 1900, 1000});
    co_await std::move(stock);
    auto sales = measure<SalesReportPdfResult>(
        QStringLiteral("sales report PDF"), runs,
        [] {
            return SalesReportPdfService::generateSalesReportPdf(QDate(2025, 1, 1), QDate(2025, 3, 31),
                                                                 QStringLiteral("Bench Quarter"));
        },
        invoices, {20000, 6100, 2000});
    co_await std::move(sales);
    measureLayoutsAlone(runs, items, invoices);
    auto reads = measureSalesRead(runs, invoices, *load);
    co_await std::move(reads);
    co_return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QString url = qEnvironmentVariable("ZENTU_BENCH_URL");
    const QByteArray dbUrl = qgetenv("ZENTU_BENCH_DB_URL");
    const QString key = qEnvironmentVariable("ZENTU_BENCH_KEY");
    const QByteArray secret = qgetenv("ZENTU_BENCH_JWT_SECRET");
    if (url.isEmpty() || dbUrl.isEmpty() || key.isEmpty() || secret.isEmpty()) {
        QTextStream(stderr) << "set ZENTU_BENCH_URL, ZENTU_BENCH_DB_URL, ZENTU_BENCH_KEY and ZENTU_BENCH_JWT_SECRET"
                               " (see bench/run-reports.sh)\n";
        return 2;
    }
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int items = argc > 2 ? std::max(1, atoi(argv[2])) : 10000;
    const int invoices = argc > 3 ? std::max(1, atoi(argv[3])) : 20000;
    const int otherHistory = argc > 4 ? std::max(0, atoi(argv[4])) : 100000;

    // A user, a business, its items (every third with two open batches) and invoices over a quarter.
    PgConnection db(dbUrl);
    const QByteArray email = "bench." + QUuid::createUuid().toString(QUuid::Id128).left(12).toUtf8() + "@example.test";
    const QString user =
        db.exec("INSERT INTO auth.users (email, email_confirmed_at) VALUES ($1, now()) RETURNING id", {email}).text(0, 0);
    const QByteArray created = runAs(db, user, "SELECT app_api.create_business($1::jsonb)::text", {R"({"name":"Bench Traders"})"});
    const QString business = QJsonDocument::fromJson(created).object().value("business_id").toString();
    db.exec("INSERT INTO items (business_id, name, sku, category, stock, purchase_price, unit_of_measure)"
            " SELECT $1, 'Bench item ' || n, 'SKU-' || n, 'Grocery', n % 40, 10 + n % 90, 'Kg'"
            "   FROM generate_series(1, $2::int) AS n",
            {business.toUtf8(), QByteArray::number(items)});
    db.exec("INSERT INTO stock_batches (business_id, item_id, source, purchase_price, original_quantity, remaining_quantity)"
            " SELECT i.business_id, i.id, 'adjustment', i.purchase_price + k, 5, 5"
            "   FROM items i CROSS JOIN generate_series(0, 1) AS k WHERE i.business_id = $1 AND i.id % 3 = 0",
            {business.toUtf8()});
    db.exec("INSERT INTO invoices (business_id, invoice_number, customer_name, created_at, subtotal, tax_amount,"
            " grand_total, total_profit, payment_status, invoice_type)"
            " SELECT $1, 'INV-' || n, 'Customer ' || (n % 300), '2025-01-01T00:00:00Z'::timestamptz + n * interval '6 minutes',"
            "        100 + n % 50, (100 + n % 50) * 0.18, (100 + n % 50) * 1.18, 10 + n % 7,"
            "        (ARRAY['paid', 'partial', 'unpaid'])[n % 3 + 1],"
            "        CASE WHEN n % 5 = 0 THEN 'non_gst_invoice' ELSE 'gst_invoice' END"
            "   FROM generate_series(1, $2::int) AS n",
            {business.toUtf8(), QByteArray::number(invoices)});

    // The other shop, its books written before any report is read.
    InvoiceLoad load(db, {QUrl(url), key.toUtf8(), secret}, otherHistory);
    db.exec("ANALYZE invoices");

    // ZENTU_BENCH_KEEP names a folder that keeps the last reports, to compare them between builds.
    QTemporaryDir folder;
    const QString kept = qEnvironmentVariable("ZENTU_BENCH_KEEP");
    DocumentFiles::setDocumentsFolderForTesting(kept.isEmpty() ? folder.path() : kept);
    benchSignIn(url, key, secret, user, email, folder.path());

    int status = 1;
    auto task = run(runs, items, invoices, business, &load);
    QCoro::connect(std::move(task), &application, [&](int result) {
        status = result;
        // Queued: a quit before exec() (a task that never suspended) would be lost.
        QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    application.exec();
    BackendClient::shutdown();
    return status;
}
