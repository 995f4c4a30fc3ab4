#include "SpokenWav.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <cmath>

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

QString inNoise(const QString &wav, double decibels)
{
    QProcess stat;
    stat.start(QStringLiteral("sox"), {wav, QStringLiteral("-n"), QStringLiteral("stat")});
    if (!stat.waitForFinished(30000) || stat.exitCode() != 0)
        return {};
    const QString report = QString::fromUtf8(stat.readAllStandardError());
    const auto valueOf = [&report](const QString &label) {
        const QRegularExpression line(QRegularExpression::escape(label) + QStringLiteral(":\\s*([0-9.]+)"));
        return line.match(report).captured(1).toDouble();
    };
    const double rms = valueOf(QStringLiteral("RMS     amplitude"));
    const double seconds = valueOf(QStringLiteral("Length (seconds)"));
    if (rms <= 0 || seconds <= 0)
        return {};
    const QString noise = QString(wav).replace(QStringLiteral(".wav"), QStringLiteral(".noise.wav"));
    const QString mixed = QString(wav).replace(QStringLiteral(".wav"), QStringLiteral(".noisy.wav"));
    // The level over the whole file, pauses included, understates the speech's: three times
    // as much noise brings it to the speech's level less `decibels`.
    const double level = rms / std::pow(10.0, decibels / 20) * 3;
    // The same noise every run (-R).
    if (!run(QStringLiteral("sox"), {QStringLiteral("-R"), QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"),
                                     QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                                     QStringLiteral("16"), noise, QStringLiteral("synth"), QString::number(seconds),
                                     QStringLiteral("pinknoise"), QStringLiteral("vol"), QString::number(level)})
        || !run(QStringLiteral("sox"), {QStringLiteral("-m"), wav, noise, mixed}))
        return {};
    return mixed;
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
