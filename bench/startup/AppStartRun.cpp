/*
 * Runs a program once in a home of its own and times it from just before its start until "first
 * frame:" appears in its standard error. At that moment, while the process still lives, its CPU
 * time and page faults are read from /proc. A local event loop waits for that text, an early end
 * or the timeout, and the program is then stopped before the result is returned.
 */
#include "AppStartRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

namespace AppStartRun {

namespace {

// Sums the run time (nanoseconds, first field of schedstat) of every thread of `pid`.
double cpuMillisecondsOf(qint64 pid)
{
    // The task folder lists living threads only, so the time of threads that have already ended is
    // not in the sum. Without the folder the answer is -1, not 0.
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    if (!tasks.exists())
        return -1;
    double nanoseconds = 0;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/schedstat")));
        // A thread may end between the listing and this open; it then adds nothing.
        if (file.open(QIODevice::ReadOnly))
            nanoseconds += file.readAll().split(' ').value(0).toDouble();
    }
    return nanoseconds / 1e6;
}

// Minor and major page faults: fields 10 and 12 of /proc/PID/stat, counted after the name,
// which ends with the last ')'.
qint64 pageFaultsOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // The +2 skips ") ", so the list begins at field 3 and field n sits at index n - 3: field 10
    // at 7, field 12 at 9.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 10)
        return -1;
    return fields.at(7).toLongLong() + fields.at(9).toLongLong();
}

} // namespace

QString configFolder(const QString &home)
{
    return QDir(home).filePath(QStringLiteral("config"));
}

Result once(const Setup &setup, int timeoutMs)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZENTU_BACKEND_URL"), setup.backendUrl);
    environment.insert(QStringLiteral("ZENTU_PUBLISHABLE_KEY"), setup.publishableKey);
    // Only the host's own report: other logging would be part of what is timed.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("zentu.host.info=true"));
    // The home and XDG folders keep the settings and caches of the user running the benchmark out
    // of the run. Nothing here empties them, so runs sharing a home find what earlier ones left.
    environment.insert(QStringLiteral("HOME"), setup.home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder(setup.home));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QDir(setup.home).filePath(QStringLiteral("share")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), QDir(setup.home).filePath(QStringLiteral("cache")));

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardOutputFile(QProcess::nullDevice());

    Result result;
    QByteArray log;
    QEventLoop loop;
    QElapsedTimer clock;
    QObject::connect(&process, &QProcess::readyReadStandardError, &loop, [&] {
        log += process.readAllStandardError();
        // The whole log is searched because the text may arrive split over two reads.
        if (!result.ok && log.contains("first frame:")) {
            // The clock is read first, so that reading /proc is not timed.
            result.milliseconds = double(clock.nsecsElapsed()) / 1e6;
            result.cpuMilliseconds = cpuMillisecondsOf(process.processId());
            result.pageFaults = pageFaultsOf(process.processId());
            result.ok = true;
            loop.quit();
        }
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // A program that cannot be started reports an error but never finishes.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);

    clock.start();
    process.start(setup.program, {});
    loop.exec();

    if (!result.ok) {
        result.error = process.state() == QProcess::NotRunning
            ? QStringLiteral("the program ended before its first frame (%1): %2")
                  .arg(process.errorString(), QString::fromUtf8(log.right(2000)))
            : QStringLiteral("no first frame in %1 ms").arg(timeoutMs);
    }
    if (process.state() != QProcess::NotRunning) {
        // A measured program is normally still running here; it gets ten seconds to close before
        // it is killed.
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    return result;
}

} // namespace AppStartRun
