#include "AppStartRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace AppStartRun {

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
        if (!result.ok && log.contains("first frame:")) {
            result.milliseconds = double(clock.nsecsElapsed()) / 1e6;
            result.ok = true;
            loop.quit();
        }
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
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
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    return result;
}

} // namespace AppStartRun
