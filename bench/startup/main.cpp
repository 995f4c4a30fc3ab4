// bench_startup: time from starting the Zentu program to its first frame, signed out and with
// a stored sign-in, as figures over several runs. It reports figures; nothing asserts.
//
// Needs a running backend (bench/run-startup.sh provides a throw-away one):
//   ZENTU_BENCH_URL=http://127.0.0.1:PORT ZENTU_BENCH_KEY=<publishable key>
//   ZENTU_BENCH_EMAIL=<e-mail> ZENTU_BENCH_PASSWORD=<password> bench_startup [runs]
// Without the e-mail and password only the signed-out start is measured. ZENTU_BENCH_PROGRAM
// names the Zentu programs to measure, separated by ':' (by default this build's): several
// are measured in turns, to compare builds on a busy machine. The program runs on the
// platform of this environment (DISPLAY, QT_QPA_PLATFORM), each mode in a home folder of its
// own that lasts for all of that mode's runs, as a user's home does. Without a session bus
// (DBUS_SESSION_BUS_ADDRESS), Qt's accessibility bridge tries to start one through X11 before
// the first frame, which the figures then include: the header line says which it was.
#include "AppIdentity.h"
#include "AppStartRun.h"
#include "BackendClient.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <qcoro/qcorotask.h>

namespace {

QTextStream out(stdout);

QString platformName()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!platform.isEmpty())
        return platform;
    return qEnvironmentVariableIsEmpty("DISPLAY") ? QStringLiteral("default") : QStringLiteral("xcb on %1").arg(qEnvironmentVariable("DISPLAY"));
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// For each program one warm-up run (not counted: the first start after a build reads its files
// from disk), then `runs` measured ones, the programs taking turns so that they share the
// machine's ups and downs.
void report(const QString &title, AppStartRun::Setup setup, const QStringList &programs, int runs)
{
    out << title << Qt::endl;
    QStringList working;
    for (const QString &program : programs) {
        setup.program = program;
        const AppStartRun::Result warmUp = AppStartRun::once(setup);
        if (warmUp.ok)
            working << program;
        else
            out << "  " << program << " could not start: " << warmUp.error << Qt::endl;
    }
    std::vector<std::vector<double>> times(working.size()), cpu(working.size()), faults(working.size());
    for (int i = 0; i < runs; ++i) {
        for (qsizetype p = 0; p < working.size(); ++p) {
            setup.program = working.at(p);
            const AppStartRun::Result run = AppStartRun::once(setup);
            if (run.ok) {
                times[p].push_back(run.milliseconds);
                if (run.cpuMilliseconds >= 0)
                    cpu[p].push_back(run.cpuMilliseconds);
                if (run.pageFaults >= 0)
                    faults[p].push_back(double(run.pageFaults));
            } else {
                out << "  " << working.at(p) << " run " << i + 1 << " failed: " << run.error << Qt::endl;
            }
        }
    }
    for (qsizetype p = 0; p < working.size(); ++p) {
        const std::vector<double> &figures = times[p];
        if (figures.empty())
            continue;
        QStringList texts;
        for (double figure : figures)
            texts << QString::number(figure, 'f', 0);
        if (working.size() > 1)
            out << "  " << working.at(p) << Qt::endl;
        out << "  runs (ms): " << texts.join(QLatin1Char(' ')) << Qt::endl;
        out << QStringLiteral("  first frame: min %1 ms  median %2 ms  max %3 ms")
                   .arg(*std::min_element(figures.begin(), figures.end()), 0, 'f', 0)
                   .arg(median(figures), 0, 'f', 0)
                   .arg(*std::max_element(figures.begin(), figures.end()), 0, 'f', 0)
            << Qt::endl;
        if (!cpu[p].empty() && !faults[p].empty())
            out << QStringLiteral("  by then, medians: %1 ms of processor time, %2 page faults")
                       .arg(median(cpu[p]), 0, 'f', 0)
                       .arg(median(faults[p]), 0, 'f', 0)
                << Qt::endl;
    }
}

// Signs in once with a password, storing the session where the program will look for it: the
// preference file of this application's names (AppIdentity) under the home's configuration folder.
QString storeSignIn(const QString &configFolder, const QString &url, const QString &key, const QString &email,
                    const QString &password)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configFolder);
    const QString settingsFile = QSettings().fileName();
    BackendOptions options;
    options.settingsFile = settingsFile;
    options.autoRefreshToken = false;
    BackendClient client(url, key, options);
    QString error;
    bool done = false;
    auto signIn = [&]() -> QCoro::Task<void> {
        try {
            co_await client.auth().signInWithPassword(email, password);
        } catch (const std::exception &failure) {
            error = QString::fromUtf8(failure.what());
        }
        done = true;
    };
    signIn();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!error.isEmpty())
        return error;
    if (!client.auth().currentSession())
        return QStringLiteral("no session after signing in");
    return {};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The program's own names, so the stored sign-in lands in its preference file.
    AppIdentity::apply(ZENTU_VERSION);
    const int runs = std::max(1, app.arguments().value(1, QStringLiteral("10")).toInt());
    const QString url = qEnvironmentVariable("ZENTU_BENCH_URL");
    const QString key = qEnvironmentVariable("ZENTU_BENCH_KEY");
    if (url.isEmpty() || key.isEmpty()) {
        QTextStream(stderr) << "set ZENTU_BENCH_URL and ZENTU_BENCH_KEY (bench/run-startup.sh does)" << Qt::endl;
        return 2;
    }

    const QStringList programs = qEnvironmentVariable("ZENTU_BENCH_PROGRAM", QStringLiteral(ZENTU_PROGRAM))
                                     .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    out << "Zentu start to first frame, " << runs << " runs each, platform " << platformName() << ", "
        << (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ? "no session bus" : "with a session bus")
        << Qt::endl;
    out << "program " << programs.join(QStringLiteral(", ")) << Qt::endl;
    QTemporaryDir signedOutHome;
    AppStartRun::Setup setup;
    setup.backendUrl = url;
    setup.publishableKey = key;
    setup.home = signedOutHome.path();
    report(QStringLiteral("signed out (sign-in screen)"), setup, programs, runs);

    const QString email = qEnvironmentVariable("ZENTU_BENCH_EMAIL");
    const QString password = qEnvironmentVariable("ZENTU_BENCH_PASSWORD");
    if (email.isEmpty() || password.isEmpty()) {
        out << "signed in: skipped (no ZENTU_BENCH_EMAIL and ZENTU_BENCH_PASSWORD)" << Qt::endl;
        return 0;
    }
    QTemporaryDir signedInHome;
    setup.home = signedInHome.path();
    const QString failure = storeSignIn(AppStartRun::configFolder(setup.home), url, key, email, password);
    if (!failure.isEmpty()) {
        out << "signed in: cannot sign in: " << failure << Qt::endl;
        return 1;
    }
    report(QStringLiteral("signed in (stored session)"), setup, programs, runs);
    return 0;
}
