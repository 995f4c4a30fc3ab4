#pragma once

#include "SpeechGrammar.h"

#include <QByteArray>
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
    // How much better the step's words fit the last utterance than everyday words do, per
    // 10 ms of sound: well below zero for speech that is none of the step's words.
    double lastLead() const { return m_lastLead; }
    // Whether the last utterance fits the step's words well enough to be taken as them.
    bool lastFitsGrammar() const { return m_lastLead >= minimumLead; }
    // Measured on synthetic speech: below it lie most everyday phrases and few of the step's.
    static constexpr double minimumLead = -8;

    static QString dictionaryPathIn(const QString &modelFolder);
    static QString acousticPathIn(const QString &modelFolder);

private:
    void _free();

    QString m_modelFolder;
    SpeechGrammar m_grammar;
    std::unique_ptr<QTemporaryDir> m_files;
    ps_decoder_s *m_decoder = nullptr;
    cmd_ln_s *m_config = nullptr;
    bool m_inUtterance = false;
    QByteArray m_utterance;
    double m_lastLead = 0;
};
