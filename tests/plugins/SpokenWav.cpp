/*
 * Makes 16 kHz mono 16-bit WAV files of synthetic speech by running outside programs, and mixes
 * noise or other talkers under the speech at a chosen level. Speech goes to a raw file first,
 * which sox converts and pads. Mixing reads the samples back as doubles, scales the noise against
 * the measured level of the speech and writes a new file beside the first. A failure comes back as
 * an empty path, so callers have to check what they get.
 */
#include "SpokenWav.h"

#include "WavFileInput.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// True only if the program started, ended by itself within 60 seconds and returned 0. Arguments
// are passed as a list with no shell between, so spoken text needs no quoting.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Closes the program's standard input, so one that reads it sees the end at once instead of
    // waiting.
    process.closeWriteChannel();
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The prefix of `voice` picks the synthesiser; a name without a known prefix goes to flite.
bool synthesise(const QString &text, const QString &voice, const QString &raw)
{
    if (voice.startsWith(QLatin1String("festival:"))) {
        // Festival reads the words from a file.
        const QString words = raw + QStringLiteral(".txt");
        QFile file(words);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0)
            return false;
        file.close();
        // mid(9) cuts off "festival:", so "festival:voice_kal_diphone" is evaluated as
        // (voice_kal_diphone), the Festival call that selects the voice.
        const bool made = run(QStringLiteral("text2wave"), {words, QStringLiteral("-eval"),
                                                            QStringLiteral("(%1)").arg(voice.mid(9)),
                                                            QStringLiteral("-o"), raw});
        QFile::remove(words);
        return made;
    }
    if (voice.startsWith(QLatin1String("espeak:")))
        return run(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), voice.mid(7), QStringLiteral("-w"), raw, text});
    return run(QStringLiteral("flite"), {QStringLiteral("-voice"), voice, QStringLiteral("-t"), text, QStringLiteral("-o"), raw});
}

// The failure text is not passed on: callers go by an empty list. Two bytes make one sample.
std::vector<double> samplesOf(const QString &wav)
{
    QString failure;
    const QByteArray pcm = WavFileInput::readPcm(wav, &failure);
    std::vector<double> samples(size_t(pcm.size() / 2));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<qint16>(pcm.constData() + 2 * i);
    return samples;
}

// No samples count as level 0, which also avoids dividing by zero.
double rmsOf(const std::vector<double> &samples)
{
    double sum = 0;
    for (const double s : samples)
        sum += s * s;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

bool write(const QString &path, const std::vector<double> &samples)
{
    // Mixed samples can go past 16 bits, so they are rounded and then clamped: 40000 is stored as
    // 32767 and doesn't wrap round to a negative value.
    QByteArray pcm(qsizetype(samples.size() * 2), Qt::Uninitialized);
    for (size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian<qint16>(qint16(std::clamp(std::lround(samples[i]), -32768L, 32767L)), pcm.data() + 2 * i);
    QByteArray header("RIFF");
    const auto add32 = [&header](quint32 v) {
        char bytes[4];
        qToLittleEndian(v, bytes);
        header.append(bytes, 4);
    };
    const auto add16 = [&header](quint16 v) {
        char bytes[2];
        qToLittleEndian(v, bytes);
        header.append(bytes, 2);
    };
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36, plus the samples.
    add32(quint32(36 + pcm.size()));
    header.append("WAVEfmt ");
    // The format chunk has 16 bytes: PCM, one channel, 16000 samples a second, 32000 bytes a
    // second (16000 × 2), 2 bytes a frame and 16 bits a sample. These must agree with one another
    // if the format changes.
    add32(16);
    add16(1);
    add16(1);
    add32(16000);
    add32(32000);
    add16(2);
    add16(16);
    header.append("data");
    add32(quint32(pcm.size()));
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(header + pcm) == header.size() + pcm.size();
}

// `speech` with `noise` scaled so that the speech's active level is `decibels` over the noise's RMS.
QString mixed(const QString &wav, std::vector<double> noise, double decibels, const QString &suffix)
{
    const std::vector<double> speech = samplesOf(wav);
    const double speechLevel = SpokenWav::activeLevel(wav);
    // Cut to the speech's length before measuring, so the level is that of the noise really mixed
    // in.
    noise.resize(speech.size());
    const double noiseLevel = rmsOf(noise);
    // A silent side has no level to scale by; going on would divide by zero or mute the noise.
    if (speech.empty() || speechLevel <= 0 || noiseLevel <= 0)
        return {};
    // Decibels become an amplitude ratio. With speech at 2000, noise at 500 and 20 dB wanted, the
    // gain is 2000 / (500 × 10) = 0.4, which brings the noise down to 200, a tenth of the speech.
    const double gain = speechLevel / (noiseLevel * std::pow(10.0, decibels / 20));
    std::vector<double> out(speech.size());
    for (size_t i = 0; i < speech.size(); ++i)
        out[i] = speech[i] + noise[i] * gain;
    const QString path = QString(wav).replace(QStringLiteral(".wav"), suffix + QStringLiteral(".wav"));
    return write(path, out) ? path : QString();
}

}

namespace SpokenWav {

// sox brings whatever rate the synthesiser used to the common format, and pads 0.4 s before and
// 0.8 s after.
QString say(const QString &folder, const QString &name, const QString &text, const QString &voice)
{
    const QString raw = QDir(folder).filePath(name + QStringLiteral(".raw.wav"));
    const QString wav = QDir(folder).filePath(name + QStringLiteral(".wav"));
    // A little quiet before and after, as when someone clicks the mic and then speaks.
    if (!synthesise(text, voice, raw)
        || !run(QStringLiteral("sox"), {raw, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                                        QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), wav,
                                        QStringLiteral("pad"), QStringLiteral("0.4"), QStringLiteral("0.8")}))
        return {};
    QFile::remove(raw);
    return wav;
}

// Measures the whole file, pauses and padding included, so it comes out lower than activeLevel()
// for padded speech.
double level(const QString &wav)
{
    return rmsOf(samplesOf(wav));
}

double activeLevel(const QString &wav)
{
    const std::vector<double> samples = samplesOf(wav);
    // 320 samples are 20 ms at 16 kHz. An incomplete last frame is left out.
    constexpr size_t frame = 320;
    std::vector<double> energies;
    for (size_t at = 0; at + frame <= samples.size(); at += frame) {
        double sum = 0;
        for (size_t i = at; i < at + frame; ++i)
            sum += samples[i] * samples[i];
        energies.push_back(sum / frame);
    }
    const double loudest = energies.empty() ? 0 : *std::max_element(energies.begin(), energies.end());
    double kept = 0;
    int count = 0;
    // These are energies, so 40 dB is a factor of 10,000, or 100 in amplitude. The test for more
    // than zero keeps a file of pure zeros from counting every frame; its level is then 0.
    for (const double energy : energies)
        if (energy > 0 && energy >= loudest * 1e-4)
            kept += energy, ++count;
    return count ? std::sqrt(kept / count) : 0;
}

QString inNoise(const QString &wav, double decibels)
{
    const QString noise = QString(wav).replace(QStringLiteral(".wav"), QStringLiteral(".pink.wav"));
    // A tenth of a second more than the speech, so the noise covers it to the end; mixed() cuts
    // off the rest. 32000 samples give 2.1 s.
    const double seconds = double(samplesOf(wav).size()) / 16000 + 0.1;
    // The same noise every run (-R); its level is measured, not taken from "vol".
    if (!run(QStringLiteral("sox"), {QStringLiteral("-R"), QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"),
                                     QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"),
                                     noise, QStringLiteral("synth"), QString::number(seconds), QStringLiteral("pinknoise"),
                                     QStringLiteral("vol"), QStringLiteral("0.3")}))
        return {};
    const QString out = mixed(wav, samplesOf(noise), decibels, QStringLiteral(".noisy"));
    QFile::remove(noise);
    return out;
}

QString inBabble(const QString &wav, const QStringList &talkers, double decibels)
{
    const size_t length = samplesOf(wav).size();
    // Each talker is divided by their own RMS before being added, so a loud recording doesn't
    // drown the others.
    std::vector<double> babble(length, 0.0);
    for (qsizetype t = 0; t < talkers.size(); ++t) {
        const std::vector<double> talk = samplesOf(talkers.at(t));
        const double talkLevel = rmsOf(talk);
        if (talk.empty() || talkLevel <= 0)
            return {};
        // Each starts somewhere else in what it says, and goes round when it ends.
        const size_t start = size_t(t) * talk.size() / size_t(talkers.size());
        // With three talkers, the second one's 48000 samples start at 16000, and the remainder
        // brings the index back to 0 after the last sample.
        for (size_t i = 0; i < length; ++i)
            babble[i] += talk[(start + i) % talk.size()] / talkLevel;
    }
    // Without talkers the babble is all zeros, and mixed() returns an empty path.
    return mixed(wav, babble, decibels, QStringLiteral(".babble"));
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
