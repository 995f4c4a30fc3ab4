#include "SpokenWav.h"

#include <QDir>
#include <QProcess>

namespace {

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}

namespace SpokenWav {

QString say(const QString &folder, const QString &name, const QString &text, const QString &voice)
{
    const QString raw = QDir(folder).filePath(name + QStringLiteral(".raw.wav"));
    const QString wav = QDir(folder).filePath(name + QStringLiteral(".wav"));
    // A little quiet before and after, as when someone taps the mic and then speaks.
    if (!run(QStringLiteral("flite"), {QStringLiteral("-voice"), voice, QStringLiteral("-t"), text, QStringLiteral("-o"), raw})
        || !run(QStringLiteral("sox"), {raw, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                                        QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), wav,
                                        QStringLiteral("pad"), QStringLiteral("0.4"), QStringLiteral("0.8")}))
        return {};
    return wav;
}

QString silence(const QString &folder, const QString &name, double seconds)
{
    const QString wav = QDir(folder).filePath(name + QStringLiteral(".wav"));
    if (!run(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"),
                                     QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                                     QStringLiteral("16"), wav, QStringLiteral("trim"), QStringLiteral("0"),
                                     QString::number(seconds)}))
        return {};
    return wav;
}

}
