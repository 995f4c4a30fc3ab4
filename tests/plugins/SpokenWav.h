#pragma once

#include <QString>
#include <QStringList>

// Speech made at test time with a synthetic voice, as the recogniser takes it: 16 kHz mono
// 16-bit WAV. Empty when the tools are missing or fail. Each synthesiser runs as a program.
namespace SpokenWav {

// `voice` is a flite voice ("slt", "kal16"), "festival:" and a Festival voice
// ("festival:voice_kal_diphone"), or "espeak:" and an espeak-ng voice ("espeak:en+f3").
QString say(const QString &folder, const QString &name, const QString &text, const QString &voice = QStringLiteral("slt"));
// `wav` with pink noise mixed in, its RMS `decibels` under the speech's (a busy shop).
QString inNoise(const QString &wav, double decibels);
// `wav` with other people talking at once (each recording one talker), together `decibels`
// under the speech.
QString inBabble(const QString &wav, const QStringList &talkers, double decibels);
QString silence(const QString &folder, const QString &name, double seconds);

// The speech's level: RMS over its 20 ms frames within 40 dB of the loudest, so the quiet
// around it does not count.
double activeLevel(const QString &wav);
double level(const QString &wav);

}
