/*
 * Answers "launch" calls by checking the link and passing it to an opener, which is xdg-open
 * unless a test has installed another. The answer may come long after handle() has returned, since
 * it waits for the outcome of the started process. A refused link gets an error, while a link no
 * program took is a successful answer of false.
 */
#include "UrlLauncherPlugin.h"

#include "engine/MethodChannel.h"
#include "engine/PluginRegistrar.h"

#include <QProcess>
#include <QStandardPaths>
#include <QVariantMap>

namespace {
// Handing out a reference lets setOpenerForTesting() and handle() share one opener. It starts
// empty, which selects xdg-open.
UrlLauncherPlugin::Opener &openerOverride()
{
    static UrlLauncherPlugin::Opener opener;
    return opener;
}

// xdg-open exits with 0 only when a program took the link; it runs on its own, so a slow
// program never holds up the window.
void openWithDesktop(const QUrl &url, std::function<void(bool)> done)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty()) {
        done(false);
        return;
    }
    // The process has no parent and outlives this function, so whichever handler gives the answer
    // also has to delete it.
    auto *process = new QProcess;
    process->setProgram(program);
    // The link is one argument, never shell text.
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, [process, done](int code, QProcess::ExitStatus status) {
        done(status == QProcess::NormalExit && code == 0);
        process->deleteLater();
    });
    // A program that fails to start never emits `finished`, so it is answered here. A crash emits
    // both signals and is left to the handler above; answering it here too would call `done`
    // twice.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, done](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        done(false);
        process->deleteLater();
    });
    process->start();
}
} // namespace

bool UrlLauncherPlugin::isLaunchable(const QUrl &url)
{
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("tel"),
                                     QStringLiteral("mailto")};
    // A link without a scheme, such as "example.com", counts as relative and is refused.
    return url.isValid() && !url.isRelative() && schemes.contains(url.scheme().toLower());
}

void UrlLauncherPlugin::setOpenerForTesting(Opener opener)
{
    openerOverride() = std::move(opener);
}

void UrlLauncherPlugin::handle(const MethodCall &call, const MethodResult &result)
{
    if (call.method != QLatin1String("launch")) {
        result.notImplemented();
        return;
    }
    const QVariant text = call.arguments.toMap().value(QStringLiteral("url"));
    const QUrl url(text.toString(), QUrl::StrictMode);
    // The type is checked as well because toString() also turns numbers and other values into
    // text.
    if (text.typeId() != QMetaType::QString || !isLaunchable(url)) {
        result.error(QStringLiteral("invalid-argument"), QStringLiteral("Not a web, telephone or mail link"));
        return;
    }
    // `result` is captured by copy because the reference may be gone by the time the process ends.
    auto answer = [result](bool opened) { result.success(opened); };
    if (openerOverride())
        openerOverride()(url, answer);
    else
        openWithDesktop(url, answer);
}

void UrlLauncherPlugin::registerWithRegistrar(PluginRegistrar *registrar)
{
    MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([](const MethodCall &call, MethodResult result) { handle(call, result); });
}
