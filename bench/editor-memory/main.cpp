// bench_editor_memory: what the app holds in memory with the invoice editor open on a business of
// 100,000 items and 20,000 customers. Each run is a fresh process: the real window (signed in,
// settled on the business's home), then the invoice editor opened on its stack, then an item
// search typed and answered. It reports VmRSS and VmHWM at each step, and, as a control in the
// same process, what reading the whole catalogue and customer list (as the editor once did at
// start-up) adds. Medians over the runs, beside the baseline and the goal; nothing asserts.
//
// Needs a running backend and its database (bench/run-editor-memory.sh provides throw-away ones):
//   ZENTU_BENCH_URL=... ZENTU_BENCH_DB_URL=... ZENTU_BENCH_KEY=... ZENTU_BENCH_JWT_SECRET=...
//   bench_editor_memory [runs] [items] [customers]
#include "../common/BenchSignIn.h"
#include "../common/RunAs.h"
#include "BackendClient.h"
#include "AuthGate.h"
#include "BusinessApp.h"
#include "PgConnection.h"
#include "screens/invoices/CreateInvoiceScreen.h"
#include "services/items/ItemService.h"
#include "services/parties/CustomerService.h"
#include "widgets/Navigator.h"
#include "widgets/SuggestionList.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <functional>
#include <map>

namespace {

// Shared by both roles of the program. In a measuring process this is the pipe that the parent
// parses, so the format of each line matters.
QTextStream out(stdout);

// Both are in MB and are only compared with the result in the report; missing the goal does not
// change the exit status.
constexpr double baselineMb = 327;  // the editor reading the whole catalogue at start-up
constexpr double goalMb = 80;

// VmRSS and VmHWM of this process in MB.
std::pair<double, double> memoryMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    // -1 stays in place for a figure that could not be read, which no real size can be mistaken
    // for.
    double rss = -1, hwm = -1;
    if (!status.open(QIODevice::ReadOnly))
        return {rss, hwm};
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The kernel pads these lines with tabs and spaces. "VmRSS:  204800 kB" becomes three
        // parts, and 204800 / 1024 gives 200 MB.
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 2 && parts[0] == "VmRSS:")
            rss = parts[1].toDouble() / 1024;
        if (parts.size() >= 2 && parts[0] == "VmHWM:")
            hwm = parts[1].toDouble() / 1024;
    }
    return {rss, hwm};
}

// Runs the event loop until `done` holds; false when `timeoutMs` passed first.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds succeeds at once, even
    // with a timeout of 0.
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        // Replies and timers are handled here, on the calling thread; the short sleep afterwards
        // keeps the wait from using a whole core, which would slow the work waited for.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

template <typename T>
std::optional<T> awaited(QCoro::Task<T> task, int timeoutMs)
{
    // Stays empty both when the task throws and when the time runs out, so callers have a single
    // failure to test for.
    std::optional<T> value;
    bool failed = false;
    // Kept in a variable rather than called on the spot: a coroutine lambda reaches its captures
    // through the lambda object, which must still exist when the coroutine resumes.
    auto wrapper = [&]() -> QCoro::Task<void> {
        try {
            value = co_await std::move(task);
        } catch (...) {
            failed = true;
        }
    };
    auto running = wrapper();
    waitFor([&] { return value.has_value() || failed; }, timeoutMs);
    return value;
}

// Writes one line such as "editor 75.3 81.0". The step name must not contain a space, because the
// parent accepts only lines of exactly three parts. Qt::endl flushes, so the figures before a
// later failure still get out.
void say(const QString &step, std::pair<double, double> memory)
{
    out << step << ' ' << QString::number(memory.first, 'f', 1) << ' ' << QString::number(memory.second, 'f', 1) << Qt::endl;
}

// One measured run in this process: the figures as "<step> <rss> <hwm>" lines.
int measure(const QString &userId, const QByteArray &email)
{
    const QString url = qEnvironmentVariable("ZENTU_BENCH_URL");
    const QString key = qEnvironmentVariable("ZENTU_BENCH_KEY");
    const QByteArray secret = qgetenv("ZENTU_BENCH_JWT_SECRET");
    QTemporaryDir folder;
    // Done before the window exists, so that its start gate finds the session. The fresh folder
    // keeps runs from sharing any stored state.
    benchSignIn(url, key, secret, userId, email, folder.path());

    auto *window = new BusinessApp;
    window->resize(1200, 900);
    window->show();
    // The start gate settles on the page it shows: the business's home once signed in.
    const auto page = [&]() -> QWidget * {
        // When the gate is on top, the page inside it is what tells loading from settled, so that
        // page is returned instead of the gate.
        QWidget *top = window->currentScreen();
        if (auto *gate = qobject_cast<AuthGate *>(top))
            return gate->currentPage();
        return top;
    };
    const auto settled = [&] {
        QWidget *shown = page();
        return shown && shown->objectName() != QLatin1String("AuthGateLoading");
    };
    if (!waitFor(settled, 60000)) {
        QTextStream(stderr) << "the window did not settle signed in within 60 s\n";
        return 1;
    }
    // Any page other than the loading one counts as settled, so its name is printed to show in the
    // report where the run really started.
    out << "page " << page()->objectName() << Qt::endl;
    // The condition never holds, so this always runs the event loop for the full 1.5 seconds and
    // its result is of no interest.
    waitFor([] { return false; }, 1500); // the home's own reads
    say(QStringLiteral("home"), memoryMb());

    auto *editor = new CreateInvoiceScreen;
    auto closing = Navigator::push(editor);
    // The push is not awaited. The editor loads while waitFor() turns the event loop, and the
    // figure is taken only once it reports that it is done.
    if (!waitFor([&] { return !editor->isLoading(); }, 60000)) {
        QTextStream(stderr) << "the invoice editor did not finish loading within 60 s\n";
        return 1;
    }
    say(QStringLiteral("editor"), memoryMb());

    editor->setInvoiceType(QStringLiteral("non_gst_invoice"));
    auto *search = editor->findChild<QLineEdit *>(QStringLiteral("itemSearchField"));
    auto *list = editor->findChild<SuggestionList *>(QStringLiteral("itemSuggestions"));
    if (!search || !list) {
        QTextStream(stderr) << "the editor has no item search\n";
        return 1;
    }
    search->setFocus();
    // Added one character at a time, so the field goes through nine text changes ("i", "it", "ite"
    // and so on) as it would under a typist, not one.
    for (const QChar c : QStringLiteral("item 4242"))
        search->setText(search->text() + c);
    // The suggestions becoming visible is the sign that the search was answered.
    if (!waitFor([&] { return !list->isHidden(); }, 30000)) {
        QTextStream(stderr) << "no item suggestions within 30 s\n";
        return 1;
    }
    say(QStringLiteral("searched"), memoryMb());

    // The control: the whole catalogue and customer list held, as the editor's start-up once read them.
    const auto items = awaited(ItemService::getItems(), 120000);
    // Both results stay in local variables until after the next reading, so that it counts the two
    // lists as held. The control comes last because VmHWM never falls: read earlier, the lists
    // would raise the peak of the steps before.
    const auto customers = awaited(CustomerService::getCustomers(), 120000);
    if (!items || !customers) {
        QTextStream(stderr) << "the whole-table reads failed\n";
        return 1;
    }
    say(QStringLiteral("whole-tables"), memoryMb());
    // The row counts let a reader check that the control really read as much as was seeded.
    out << "rows " << items->size() << ' ' << customers->size() << Qt::endl;
    return 0;
}

// Takes a copy because it sorts. An even count averages the middle two: 70, 80, 90, 100 gives 85.
// No values, as when every run failed, gives -1.
double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The parent's part: seeds one business, starts this same program once per run with --measure, and
// gathers the figures from its output. A failed run is reported and skipped, so the medians cover
// only the runs that finished.
int seedAndReport(const QString &program, int runs, int items, int customers)
{
    const QByteArray dbUrl = qgetenv("ZENTU_BENCH_DB_URL");
    PgConnection db(dbUrl);
    // The random part lets the benchmark be repeated on one database without the address clashing.
    const QByteArray email = "editor." + QUuid::createUuid().toString(QUuid::Id128).left(12).toUtf8() + "@example.test";
    const QString user =
        db.exec("INSERT INTO auth.users (email, email_confirmed_at) VALUES ($1, now()) RETURNING id", {email}).text(0, 0);
    const QByteArray created = runAs(db, user, "SELECT app_api.create_business($1::jsonb)::text", {R"({"name":"Bench Traders"})"});
    const QString business = QJsonDocument::fromJson(created).object().value("business_id").toString();
    QElapsedTimer clock;
    clock.start();
    // Item 42 gets SKU-42, the 13-digit barcode 8900000000042, category "Grocery 2", stock 2,
    // purchase price 52 and sell price 62. A single set-based statement keeps the seeding of a
    // large catalogue short.
    db.exec("INSERT INTO items (business_id, name, sku, barcode_value, category, stock, purchase_price, sell_price,"
            "                   unit_of_measure, hsn_code)"
            " SELECT $1, 'Bench item ' || n, 'SKU-' || n, '890' || lpad(n::text, 10, '0'), 'Grocery ' || n % 40,"
            "        n % 40, 10 + n % 90, 20 + n % 90, 'Kg', '1006'"
            "   FROM generate_series(1, $2::int) AS n",
            {business.toUtf8(), QByteArray::number(items)});
    db.exec("INSERT INTO customers (business_id, name, phone, email, address, state)"
            " SELECT $1, 'Bench customer ' || n, '98' || lpad(n::text, 8, '0'), 'customer' || n || '@example.test',"
            "        n || ' Market Road, Bengaluru', 'Karnataka'"
            "   FROM generate_series(1, $2::int) AS n",
            {business.toUtf8(), QByteArray::number(customers)});
    // Gives the planner statistics on the new rows at once, rather than whenever autovacuum gets
    // to them, so the measured reads do not run on plans made for empty tables.
    db.exec("ANALYZE items");
    db.exec("ANALYZE customers");
    out << "Seeded " << items << " items and " << customers << " customers in " << clock.elapsed() << " ms" << Qt::endl;

    std::map<QString, std::vector<double>> rss, hwm;
    // Must match the names measure() passes to say(): this list filters the child's lines and sets
    // the order of the report.
    const QStringList steps{"home", "editor", "searched", "whole-tables"};
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        // Error messages go straight to the terminal, while standard output stays piped for the
        // parsing below.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The child inherits the environment, which is how it gets the URL, key and secret; only
        // the user and email are passed as arguments.
        child.start(program, {QStringLiteral("--measure"), user, QString::fromUtf8(email)});
        // The limit of five minutes covers the whole run. After a timeout the child is still
        // alive, so it is killed and waited for before the next run; one that has already exited
        // is unaffected.
        if (!child.waitForFinished(300000) || child.exitCode() != 0) {
            out << "run " << run + 1 << " failed" << Qt::endl;
            child.kill();
            child.waitForFinished(5000);
            continue;
        }
        QStringList figures;
        for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            // Copied into the printed line as they are. A "rows" line also has three parts, but
            // its name is not among the steps, so it cannot get into the medians.
            if (line.startsWith("page ") || line.startsWith("rows "))
                figures << QString::fromUtf8(line);
            if (parts.size() == 3 && steps.contains(QString::fromUtf8(parts[0]))) {
                rss[QString::fromUtf8(parts[0])].push_back(parts[1].toDouble());
                hwm[QString::fromUtf8(parts[0])].push_back(parts[2].toDouble());
                figures << QString::fromUtf8(parts[0]) + QLatin1Char(' ') + QString::fromUtf8(parts[1]);
            }
        }
        out << "run " << run + 1 << ": " << figures.join(QStringLiteral(", ")) << " MB" << Qt::endl;
    }
    const auto fmt = [](double mb) { return QString::number(mb, 'f', 1); };
    out << "\nMedians over " << runs << " runs (MB):" << Qt::endl;
    out << "  step            VmRSS   VmHWM" << Qt::endl;
    // A step without any figure gets an empty list from the map here and shows as -1.0.
    for (const QString &step : steps)
        out << "  " << step.leftJustified(14) << fmt(median(rss[step])).rightJustified(7) << ' '
            << fmt(median(hwm[step])).rightJustified(7) << Qt::endl;
    // The peak up to the answered search, recorded before the control reads, so they have no part
    // in it. A peak of 65.4 MB would be a ratio of 0.20 to the baseline.
    const double searched = median(hwm[QStringLiteral("searched")]);
    out << "\nEditor open and searched, peak (VmHWM): " << fmt(searched) << " MB; baseline " << fmt(baselineMb)
        << " MB (ratio " << QString::number(searched / baselineMb, 'f', 2) << "); goal <= " << fmt(goalMb) << " MB: "
        << (searched >= 0 && searched <= goalMb ? "met" : "not met") << Qt::endl;
    out << "Control, the whole tables read in the same process: " << fmt(median(rss[QStringLiteral("whole-tables")]))
        << " MB" << Qt::endl;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Offscreen is used only where there is no X display and no platform was chosen. It has to be
    // set before QApplication is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList args = application.arguments();
    // Checked before the roles part, so a measuring child needs all four as well, though it does
    // not use the database URL.
    for (const char *name : {"ZENTU_BENCH_URL", "ZENTU_BENCH_DB_URL", "ZENTU_BENCH_KEY", "ZENTU_BENCH_JWT_SECRET"}) {
        if (qEnvironmentVariableIsEmpty(name)) {
            QTextStream(stderr) << "set ZENTU_BENCH_URL, ZENTU_BENCH_DB_URL, ZENTU_BENCH_KEY and ZENTU_BENCH_JWT_SECRET"
                                   " (see bench/run-editor-memory.sh)\n";
            return 2;
        }
    }
    int status = 0;
    // value() gives an empty string for a missing argument, so starting the program without
    // arguments falls through to the parent's part.
    if (args.value(1) == QLatin1String("--measure")) {
        status = measure(args.value(2), args.value(3).toUtf8());
        // Runs after a failed measurement too, and while `application` still exists.
        BackendClient::shutdown();
        return status;
    }
    // A missing argument takes the default, while text that is not a number reads as 0 and is
    // raised to 1.
    const int runs = args.size() > 1 ? std::max(1, args[1].toInt()) : 3;
    const int items = args.size() > 2 ? std::max(1, args[2].toInt()) : 100000;
    const int customers = args.size() > 3 ? std::max(1, args[3].toInt()) : 20000;
    return seedAndReport(application.applicationFilePath(), runs, items, customers);
}
