#pragma once

#include "SoundCleaner.h"
#include "SpeechGrammar.h"

#include <QByteArray>
#include <QHash>
#include <QRandomGenerator>
#include <QString>
#include <QTemporaryDir>
#include <memory>

struct ps_decoder_s;
struct cmd_ln_s;

// The offline recogniser: an acoustic model and a dictionary from one model folder, and a
// grammar per step of capture. Each grammar gets a fresh decoder, since a decoder adapts to
// what it heard before.
class SpeechDecoder
{
public:
    // `modelFolder` holds the acoustic model in a folder of the same name as it and a ".dict".
    explicit SpeechDecoder(QString modelFolder);
    ~SpeechDecoder();
    SpeechDecoder(const SpeechDecoder &) = delete;
    SpeechDecoder &operator=(const SpeechDecoder &) = delete;

    bool hasModel() const;
    // False with the reason when the grammar cannot be used.
    bool load(const SpeechGrammar &grammar, QString *failure);
    bool isLoaded() const { return m_decoder != nullptr; }
    const SpeechGrammar &grammar() const { return m_grammar; }

    bool begin();
    // 16 kHz mono 16-bit samples; answers whether someone is speaking now.
    bool feed(const QByteArray &samples);
    QString partial() const;
    // Ends the utterance and answers the words heard ("" when none).
    QString finish();
    // Ends the utterance without hearing it again, for one whose words nobody will read
    // (cancelled, or no speech before the time ran out): finish() decodes it twice more.
    void abandon();
    // How much better the step's words fit the last utterance than any run of phones does, over
    // the whole utterance: a wrong answer loses on every sound it fails to explain, which a
    // mean per frame would thin out with the silence around it.
    int lastLead() const { return m_lastLead; }
    // Speech in the last utterance (10 ms frames) that the words heard, at a phone per
    // `framesPerPhone`, leave unexplained: a short name taken for a long sentence.
    int lastUnexplainedFrames() const { return m_lastUnexplainedFrames; }
    // The posterior of the least sure word heard, from the lattice of the last utterance (every
    // path its search kept, the step's other phrases among them): near 1 when nothing else came
    // close, halved when the lattice's best path is other words than the grammar's answer; 0 when
    // the words do not fit the step (lastFitsGrammar()), as nothing is taken from them then.
    double lastPosterior() const { return m_lastPosterior; }
    // Other phrases of the step the last utterance may have been, likeliest first (as heard);
    // none when the words do not fit the step.
    const QStringList &lastAlternatives() const { return m_lastAlternatives; }
    // The same, as the grammar writes them back, without the words heard.
    QStringList lastWrittenAlternatives() const;
    // How sure the recogniser is of the words heard, from 0 to 1.
    double lastConfidence() const;
    // Whether the last utterance fits the step's words well enough to be taken as them.
    bool lastFitsGrammar() const
    {
        return m_lastLead >= minimumLead && m_lastUnexplainedFrames <= maximumUnexplainedFrames;
    }
    // Measured on synthetic speech, clean and in noise, with the words found over the whole
    // utterance and the phones through narrow beams: beyond these lie most other phrases and
    // few of the step's.
    static constexpr int minimumLead = -1500;
    static constexpr int framesPerPhone = 10;
    static constexpr int maximumUnexplainedFrames = 50;
    // Acoustic scores are scaled down before posteriors are taken: unscaled, the best path
    // takes all the mass. Chosen on the voice bench's tuning voices.
    static constexpr float posteriorScale = 0.1f;

    // The hiss added under every sample, at most this far either side of it (about -55 dBFS):
    // far below speech, as loud as a quiet microphone's own.
    static constexpr int floorNoiseAmplitude = 100;
    // The same every utterance, so that one recording is always heard alike.
    static constexpr quint32 floorNoiseSeed = 1;

    static QString dictionaryPathIn(const QString &modelFolder);
    static QString acousticPathIn(const QString &modelFolder);

private:
    void _forgetLastUtterance();
    void _free();

    QString m_modelFolder;
    SpeechGrammar m_grammar;
    std::unique_ptr<QTemporaryDir> m_files;
    ps_decoder_s *m_decoder = nullptr;
    cmd_ln_s *m_config = nullptr;
    bool m_inUtterance = false;
    QByteArray m_utterance;
    QRandomGenerator m_floorNoise;
    SoundCleaner m_cleaner;
    QHash<QString, int> m_phoneCounts;   // word → phones in its first pronunciation
    int m_lastLead = 0;
    double m_lastPosterior = 0;
    QStringList m_lastAlternatives;

    int m_lastUnexplainedFrames = 0;
};
