#pragma once

#include <QString>

// Speech made at test time with a synthetic voice (flite), as the recogniser takes it:
// 16 kHz mono 16-bit WAV. Empty when the tools are missing or fail.
namespace SpokenWav {

QString say(const QString &folder, const QString &name, const QString &text, const QString &voice = QStringLiteral("slt"));
// `wav` with pink noise mixed in, `decibels` under the speech's loudness (a busy shop).
QString inNoise(const QString &wav, double decibels);
QString silence(const QString &folder, const QString &name, double seconds);

}
