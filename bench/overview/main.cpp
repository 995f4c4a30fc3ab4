// bench_overview: the owner's overview of a business with a year of books (100,000 invoices with
// their lines, 20,000 purchase bills, 20,000 expenses and every ledger posting of them): each
// report call through the REST interface as the app makes it, beside the same call's time inside
// the database, p50 and p99 after a warm-up; the app's data services from the call to the
// answer; the Dashboard and Reports sections from opening to their figures drawn; and the sales
// report PDF of the year. It reports; nothing asserts.
//
// Needs a running backend and its database (bench/run-overview.sh provides throw-away ones):
//   ZENTU_BENCH_URL=... ZENTU_BENCH_DB_URL=... ZENTU_BENCH_KEY=... ZENTU_BENCH_JWT_SECRET=...
//   bench_overview [runs] [invoices] [bills] [expenses]
#include "../common/BenchSignIn.h"
#include "../common/PdfPages.h"
#include "../common/RunAs.h"
#include "BackendClient.h"
#include "PgConnection.h"
#include "YearOfBooks.h"
#include "../rest/LatencyStats.h"
#include "documents/DocumentFiles.h"
#include "documents/SalesReportPdfService.h"
#include "services/core/BusinessGateway.h"
#include "services/core/PagedRead.h"
#include "services/core/SupabaseDb.h"
#include "services/reports/DashboardService.h"
#include "services/reports/ReportPeriod.h"
#include "services/reports/ReportsService.h"
#include "services/team/TeamService.h"
#include "screens/dashboard/DashboardScreen.h"
#include "screens/reports/ReportsScreen.h"
#include "utils/IstTime.h"
#include "utils/TimeWindow.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QApplication>
#include <QCoroTimer>
#include <QPointer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimeZone>
#include <QUuid>
#include <functional>

namespace {

// Each timing loop makes warmUps + runs passes and drops the first warmUps: with 50 runs, passes 0
// to 4 are discarded and 5 to 54 counted.
constexpr int warmUps = 5;
// Compared with the REST p50 alone, and strictly, so exactly 50 passes. A miss adds a note to the
// row and leaves the exit status as it is.
constexpr double goalMilliseconds = 50;

// One buffered stream, made on first use and shared by main and the timing coroutines. They flush
// it after a row or block, so progress shows while a long measurement is still running.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QString ms(double value)
{
    return QString::number(value, 'f', 1).rightJustified(8);
}

// One report function with its arguments, as the app calls it.
struct ReportCall {
    QString function;
    // The keys double as the SQL function's argument names in serverMilliseconds. The values have
    // to be JSON strings, because toString() there turns a number into an empty text.
    QJsonObject params;
};

// The call's time inside the database alone, as the owner: what EXPLAIN ANALYZE measures of
// "SELECT function(arguments)", without the connection's round trip or the HTTP layer.
double serverMilliseconds(PgConnection &db, const QString &userId, const ReportCall &call)
{
    QStringList arguments;
    QList<PgParam> values;
    // Arguments are passed by name, so the key order in which QJsonObject iterates need not match
    // the order in which the function declares them.
    for (auto it = call.params.begin(); it != call.params.end(); ++it) {
        values.append(it.value().toString().toUtf8());
        // The value was appended just before, so the list's size is already its one-based
        // placeholder: the first argument becomes $1, the second $2.
        arguments.append(it.key() + " => $" + QString::number(values.size()));
    }
    // ANALYZE really runs the function, so any work it does happens on each timing. The function
    // name is spliced in because an identifier cannot be a bound parameter.
    const QByteArray sql = "EXPLAIN (ANALYZE, FORMAT JSON) SELECT public." + call.function.toUtf8() + "("
                           + arguments.join(", ").toUtf8() + ")";
    // The JSON form of EXPLAIN is an array with one object for the statement. Execution Time sits
    // at its top level, is in milliseconds and leaves out the planning time, which has a field of
    // its own.
    const QJsonArray plan = QJsonDocument::fromJson(runAs(db, userId, sql, values)).array();
    return plan.first().toObject().value("Execution Time").toDouble();
}

// Takes the call by value, so the coroutine's frame holds its own copy while it is suspended on
// the network.
QCoro::Task<double> restMilliseconds(ReportCall call)
{
    QElapsedTimer clock;
    // Started before the request is built, so the figure covers building it, the round trip and
    // the way back through the event loop.
    clock.start();
    auto reply = SupabaseDb::rpc(call.function, call.params);
    co_await std::move(reply);
    co_return clock.nsecsElapsed() / 1e6;
}

// Holds db by reference across its suspensions, so the connection must outlive the task. In main
// it does, as it lives until after the event loop has ended.
QCoro::Task<void> timeCalls(PgConnection &db, QString owner, QList<ReportCall> calls, int runs)
{
    out() << "\nreport calls, " << runs << " runs each after " << warmUps << " (goal: p50 <= " << goalMilliseconds
          << " ms)\n"
          << QStringLiteral("%1 %2 %3 %4 %5\n")
                 .arg(QStringLiteral("call"), -36)
                 .arg(QStringLiteral("REST p50"), 8)
                 .arg(QStringLiteral("p99"), 8)
                 .arg(QStringLiteral("SQL p50"), 8)
                 .arg(QStringLiteral("p99"), 8);
    out().flush();
    for (const ReportCall &call : calls) {
        LatencyStats rest;
        LatencyStats server;
        // REST and SQL timings alternate within one pass instead of running as two series, so both
        // percentiles of a row come from the same stretch of time and the same state of the
        // caches.
        for (int i = 0; i < warmUps + runs; ++i) {
            auto timing = restMilliseconds(call);
            // The REST answer is awaited before the SQL timing starts, so the two do not compete
            // for the database.
            const double restTime = co_await std::move(timing);
            const double serverTime = serverMilliseconds(db, owner, call);
            if (i >= warmUps) {
                rest.add(restTime);
                server.add(serverTime);
            }
        }
        out() << QStringLiteral("%1 ").arg(call.function, -36) << ms(rest.percentile(50)) << " " << ms(rest.percentile(99))
              << " " << ms(server.percentile(50)) << " " << ms(server.percentile(99))
              << (rest.percentile(50) > goalMilliseconds ? "  over the goal" : "") << "\n";
        out().flush();
    }
}

// A data service from the call to its answer, p50 and p99 after a warm-up.
QCoro::Task<void> timeService(QString name, int runs, std::function<QCoro::Task<void>()> load)
{
    LatencyStats stats;
    // Needs a function that makes a task, not a task: a coroutine runs once, so each pass has to
    // start a new one.
    for (int i = 0; i < warmUps + runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        auto task = load();
        co_await std::move(task);
        if (i >= warmUps)
            stats.add(clock.nsecsElapsed() / 1e6);
    }
    out() << QStringLiteral("%1 ").arg(name, -36) << ms(stats.percentile(50)) << " " << ms(stats.percentile(99)) << "\n";
    out().flush();
}

// A section's screen from its construction to its figures in place and painted once, p50 and
// p99 after a warm-up. The state is polled each millisecond, so figures are good to about 1 ms.
QCoro::Task<void> timeScreen(QString name, int runs, std::function<QWidget *()> make,
                             std::function<bool(QWidget *)> ready)
{
    LatencyStats stats;
    for (int i = 0; i < warmUps + runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        QPointer<QWidget> screen = make();
        // The same size on each pass keeps the layout and painting work comparable between runs.
        screen->resize(1280, 900);
        screen->show();
        while (screen && !ready(screen)) {
            // A screen whose figures never come would otherwise hold the bench for good. Giving up
            // ends this section without a row of percentiles, and run() goes on with the next one.
            if (clock.elapsed() > 30000) {
                out() << name << ": no figures after 30 s\n";
                co_return;
            }
            // Suspending hands control back to the event loop. A plain blocking sleep would keep
            // the replies that the screen waits for from ever being handled.
            auto tick = QCoro::sleepFor(std::chrono::milliseconds(1));
            co_await std::move(tick);
        }
        // Renders the widget at once into a pixmap that is thrown away, so the sample includes one
        // full paint without waiting for a paint event.
        screen->grab();
        if (i >= warmUps)
            stats.add(clock.nsecsElapsed() / 1e6);
        // Comes after the sample is taken, so tearing the screen down is not timed, and the next
        // pass builds a new one from nothing.
        delete screen;
    }
    out() << QStringLiteral("%1 ").arg(name, -36) << ms(stats.percentile(50)) << " " << ms(stats.percentile(99))
          << (stats.percentile(50) > 300 ? "  over the 300 ms goal" : "") << "\n";
    out().flush();
}

// Drops the answer to give timeService the Task<void> it expects. The time is what counts here,
// not the figures.
QCoro::Task<void> loadDashboard()
{
    auto task = DashboardService::getSnapshot();
    co_await std::move(task);
}

QCoro::Task<void> loadReportsSnapshot()
{
    auto task = ReportsService::getSnapshot();
    co_await std::move(task);
}

// The range is a by-value parameter, so it lives in this coroutine's frame and does not depend on
// the lambda that passed it.
QCoro::Task<void> loadProfitLoss(ReportRange year)
{
    auto task = ReportsService::getProfitLossReport(year.first, year.last);
    co_await std::move(task);
}

// The Reports section asks for both at once.
QCoro::Task<void> loadReportsSection(ReportRange year)
{
    // Both tasks are created before either is awaited, so their requests overlap and the sample
    // comes nearer to the slower of the two than to their sum.
    auto snapshot = ReportsService::getSnapshot();
    auto profitLoss = ReportsService::getProfitLossReport(year.first, year.last);
    co_await std::move(snapshot);
    co_await std::move(profitLoss);
}

QCoro::Task<int> run(PgConnection &db, QString owner, QString businessId, int runs, ReportRange year, QDate firstDay,
                     QDate lastDay)
{
    // Done before anything is timed: the service calls, screens and PDF call below are given no
    // business id, unlike the direct report calls, which carry it in their parameters.
    auto context = TeamService::loadContext(businessId);
    co_await std::move(context);

    const QJsonObject business{{"p_business_id", businessId}};
    // A copy, so adding the dates leaves business as it was for the three calls that take the id
    // alone.
    QJsonObject period = business;
    period.insert("p_start_date", ReportPeriods::startText(year.first));
    period.insert("p_end_date", ReportPeriods::endText(year.last));
    const QList<ReportCall> calls{{"get_dashboard_snapshot_by_business", business},
                                  {"get_reports_snapshot", business},
                                  {"get_profit_loss_report", period},
                                  {"get_outstanding_summary", business}};
    auto callTimes = timeCalls(db, owner, calls, runs);
    co_await std::move(callTimes);

    out() << "\napp data services, call to answer, " << runs << " runs each after " << warmUps << "\n"
          << QStringLiteral("%1 %2 %3\n").arg(QStringLiteral("service"), -36).arg(QStringLiteral("p50"), 8).arg(QStringLiteral("p99"), 8);
    auto dashboard = timeService(QStringLiteral("DashboardService::getSnapshot"), runs, loadDashboard);
    co_await std::move(dashboard);
    auto snapshot = timeService(QStringLiteral("ReportsService::getSnapshot"), runs, loadReportsSnapshot);
    co_await std::move(snapshot);
    // The lambda is not a coroutine itself. It passes year on by value, so nothing suspended
    // refers to its capture.
    auto profitLoss = timeService(QStringLiteral("ReportsService P&L, the year"), runs, [year] { return loadProfitLoss(year); });
    co_await std::move(profitLoss);
    auto section = timeService(QStringLiteral("Reports section (both at once)"), runs,
                               [year] { return loadReportsSection(year); });
    co_await std::move(section);

    out() << "\nsections, opened to figures drawn (a window of 1280 x 900, offscreen)\n";
    auto dashboardScreen = timeScreen(QStringLiteral("Dashboard"), runs, [] {
        return new DashboardScreen([](const QString &) {});
    }, [](QWidget *screen) {
        auto *dashboard = static_cast<DashboardScreen *>(screen);
        // Both conditions are needed: a screen that is not loading may have no snapshot yet, and
        // one that has a snapshot may still be loading.
        return !dashboard->isLoading() && dashboard->snapshot().has_value();
    });
    co_await std::move(dashboardScreen);
    auto reportsScreen = timeScreen(QStringLiteral("Reports (This Month)"), runs, [] { return new ReportsScreen; },
                                    [](QWidget *screen) {
                                        auto *reports = static_cast<ReportsScreen *>(screen);
                                        return !reports->isLoading() && reports->figures().has_value();
                                    });
    co_await std::move(reportsScreen);

    out() << "\nsales report PDF of the year (" << firstDay.toString(Qt::ISODate) << " to "
          << lastDay.toString(Qt::ISODate) << ")\n";
    out().flush();
    // Started after the heading is flushed, so writing to the terminal is not part of the PDF's
    // time.
    QElapsedTimer clock;
    clock.start();
    auto pdfTask = SalesReportPdfService::generateSalesReportPdf(firstDay, lastDay, QStringLiteral("Bench Year"));
    const SalesReportPdfResult pdf = co_await std::move(pdfTask);
    const double pdfMilliseconds = clock.nsecsElapsed() / 1e6;
    out() << "  " << QString::number(pdfMilliseconds / 1000, 'f', 2) << " s, " << pagesOf(pdf.bytes) << " pages, "
          << pdf.bytes.size() / 1024 << " KB\n";
    out().flush();

    // Where that time goes: the rows the report reads, read page by page as it does, then laid
    // out alone.
    const TimeWindow days = TimeWindow::indiaDays(firstDay, lastDay);
    QueryBuilder query = BusinessGateway::from(QStringLiteral("invoices_with_figures"))
                             .select(QStringLiteral("invoice_number, customer_name, created_at, subtotal, grand_total, "
                                                    "tax_amount, payment_status, invoice_type, total_profit"));
    // The range is half open: a row stamped exactly at endBefore belongs to the next day and is
    // left out. The second ordering, by id, settles ties in created_at. Without it, rows with
    // equal times could change places between two page reads and be repeated or skipped.
    query.gte(QStringLiteral("created_at"), IstTime::toUtcIso(days.start))
        .lt(QStringLiteral("created_at"), IstTime::toUtcIso(*days.endBefore))
        .order(QStringLiteral("created_at"), false)
        .order(QStringLiteral("id"), false);
    // Restarted once the query is built, so the reading time covers the paged requests alone.
    clock.restart();
    auto reading = PagedRead::all(query);
    const QJsonArray rows = co_await std::move(reading);
    const double readMilliseconds = clock.nsecsElapsed() / 1e6;
    clock.restart();
    // Fed with the rows just read, so the layout is timed without any reading in it. Its bytes
    // serve for the size printed below.
    const QByteArray laidOut = SalesReportPdfService::_layOut(rows, firstDay, lastDay, QStringLiteral("Bench Year"), false, true);
    out() << "  of which: " << rows.size() << " rows read in " << QString::number(readMilliseconds / 1000, 'f', 2)
          << " s (pages of " << PagedRead::pageSize << "), laid out in "
          << QString::number(clock.nsecsElapsed() / 1e9, 'f', 2) << " s (" << laidOut.size() / 1024 << " KB)\n";
    out().flush();
    // Replaces the 1 that main starts with, so reaching this point is what makes the process
    // succeed.
    co_return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before QApplication is constructed, which picks its platform plugin then. A
    // value already in the environment is kept, so the screens can be watched on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false); // the timed screens are windows of their own
    const QString url = qEnvironmentVariable("ZENTU_BENCH_URL");
    const QByteArray dbUrl = qgetenv("ZENTU_BENCH_DB_URL");
    const QString key = qEnvironmentVariable("ZENTU_BENCH_KEY");
    const QByteArray secret = qgetenv("ZENTU_BENCH_JWT_SECRET");
    if (url.isEmpty() || dbUrl.isEmpty() || key.isEmpty() || secret.isEmpty()) {
        QTextStream(stderr) << "set ZENTU_BENCH_URL, ZENTU_BENCH_DB_URL, ZENTU_BENCH_KEY and ZENTU_BENCH_JWT_SECRET"
                               " (see bench/run-overview.sh)\n";
        return 2;
    }
    // atoi gives 0 for text that is not a number, and max lifts that to 1: an argument of 0 or abc
    // means one run, a missing one means 50. The three counts below are held to at least 1 in the
    // same way.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    YearOfBooks books;
    if (argc > 2)
        books.invoices = std::max(1, atoi(argv[2]));
    if (argc > 3)
        books.bills = std::max(1, atoi(argv[3]));
    if (argc > 4)
        books.expenses = std::max(1, atoi(argv[4]));

    PgConnection db(dbUrl);
    // The first 12 hex digits of a random UUID make a new address on each start, so the bench can
    // run again on the same database.
    const QByteArray email = "bench." + QUuid::createUuid().toString(QUuid::Id128).left(12).toUtf8() + "@example.test";
    const QString owner =
        db.exec("INSERT INTO auth.users (email, email_confirmed_at) VALUES ($1, now()) RETURNING id", {email}).text(0, 0);
    // Created as the new user through the application's own function, so that user is the one the
    // later report calls run as.
    const QByteArray created = runAs(db, owner, "SELECT app_api.create_business($1::jsonb)::text", {R"({"name":"Bench Traders"})"});
    const QString business = QJsonDocument::fromJson(created).object().value("business_id").toString();

    QElapsedTimer clock;
    clock.start();
    books.write(db, business);
    const double buildSeconds = clock.nsecsElapsed() / 1e9;
    // The table name is joined into the text because an identifier cannot be a bound parameter;
    // the callers below pass literals. The filter leaves out the rows of other businesses in the
    // same database.
    const auto count = [&](const char *table) {
        return db.exec(QByteArray("SELECT count(*) FROM public.") + table + " WHERE business_id = $1", {business.toUtf8()})
            .text(0, 0);
    };
    out() << "a year of books in " << QString::number(buildSeconds, 'f', 1) << " s (written, vacuumed and analysed): "
          << count("invoices") << " invoices with " << count("invoice_lines") << " lines, " << count("purchase_bills")
          << " purchase bills with " << count("purchase_bill_lines") << " lines, " << count("expenses") << " expenses, "
          << count("account_ledger_entries") << " ledger entries, " << count("items") << " items, "
          << count("customers") << " customers, " << count("suppliers") << " suppliers\n";
    out().flush();

    // The year as the reports' custom range reads it: 364 India days before today, to today.
    const QDateTime nowUtc = QDateTime::currentDateTimeUtc();
    // India is 5:30 ahead, so its date can differ from the UTC one: 20:00 UTC on 9 March is 01:30
    // on 10 March there.
    const QDate today = nowUtc.toTimeZone(QTimeZone("Asia/Kolkata")).date();
    // With both ends counted, 364 days back to today makes 365 days.
    const QDate firstDay = today.addDays(-364);
    const ReportRange year = *ReportPeriods::rangeFor(ReportPeriod::Custom, nowUtc, firstDay, today);

    // Removed with its contents when main returns, so it has to stay declared here, where it
    // outlives the event loop and the services that write into it.
    QTemporaryDir folder;
    DocumentFiles::setDocumentsFolderForTesting(folder.path());
    // Has to precede run(), whose REST calls go out as this owner.
    benchSignIn(url, key, secret, owner, email, folder.path());

    // Stays 1 unless the task finishes and hands over its result.
    int status = 1;
    auto task = run(db, owner, business, runs, year, firstDay, today);
    QCoro::connect(std::move(task), &application, [&](int result) {
        status = result;
        // Queued: a quit before exec() (a task that never suspended) would be lost.
        QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    application.exec();
    // Called after the loop has ended and while the application object still exists.
    BackendClient::shutdown();
    return status;
}
