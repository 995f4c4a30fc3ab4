// bench_reports: the stock report PDF of a business with 10,000 items and the sales report PDF of
// a period with 20,000 invoices, read through the REST interface page by page, laid out and
// written: min, median and max over several runs, with rows, pages and size. It reports; nothing
// asserts.
//
// Needs a running backend and its database (bench/run-reports.sh provides throw-away ones):
//   ZENTU_BENCH_URL=... ZENTU_BENCH_DB_URL=... ZENTU_BENCH_KEY=... ZENTU_BENCH_JWT_SECRET=...
//   bench_reports [runs] [items] [invoices]
#include "../common/BenchSignIn.h"
#include "../common/PdfPages.h"
#include "../common/RunAs.h"
#include "BackendClient.h"
#include "PgConnection.h"
#include "documents/DocumentFiles.h"
#include "documents/SalesReportPdfService.h"
#include "documents/StockReportPdfService.h"
#include "services/team/TeamService.h"

#include <QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUuid>
#include <algorithm>
#include <functional>

namespace {

template <typename Result>
QCoro::Task<void> measure(const QString &name, int runs, std::function<QCoro::Task<Result>()> make, qint64 rows)
{
    QTextStream out(stdout);
    Result result = co_await make(); // warm-up
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        result = co_await make();
        times.append(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    out << name << ", " << rows << " rows, " << runs << " runs: min " << QString::number(times.first(), 'f', 0)
        << " ms, median " << QString::number(times[times.size() / 2], 'f', 0) << " ms, max "
        << QString::number(times.last(), 'f', 0) << " ms; " << pagesOf(result.bytes) << " pages, "
        << result.bytes.size() / 1024 << " KB\n";
    out.flush();
}

QCoro::Task<int> run(int runs, int items, int invoices, QString businessId)
{
    co_await TeamService::loadContext(businessId);
    co_await measure<StockReportPdfResult>(QStringLiteral("stock report PDF"), runs,
                                           [] { return StockReportPdfService::generateStockReportPdf(); }, items);
    co_await measure<SalesReportPdfResult>(
        QStringLiteral("sales report PDF"), runs,
        [] {
            return SalesReportPdfService::generateSalesReportPdf(QDate(2025, 1, 1), QDate(2025, 3, 31),
                                                                 QStringLiteral("Bench Quarter"));
        },
        invoices);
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

    QTemporaryDir folder;
    DocumentFiles::setDocumentsFolderForTesting(folder.path());
    benchSignIn(url, key, secret, user, email, folder.path());

    int status = 1;
    auto task = run(runs, items, invoices, business);
    QCoro::connect(std::move(task), &application, [&](int result) {
        status = result;
        // Queued: a quit before exec() (a task that never suspended) would be lost.
        QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    application.exec();
    BackendClient::shutdown();
    return status;
}
