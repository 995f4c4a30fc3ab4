#pragma once

#include "SpeechDecoder.h"
#include "SpeechGrammar.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class AudioInput;

// One listening session at a time: sound from an input into the decoder, partial words while
// someone speaks, the final words when they stop (or a listed error), and the status around it.
class SpeechSession : public QObject
{
    Q_OBJECT
public:
    struct Callbacks {
        // Partial words while someone speaks; the final words with how sure the recogniser is
        // of them (0 to 1) and the other phrases they may have been, likeliest first.
        std::function<void(const QString &words, bool final, double confidence, const QStringList &alternatives)> words;
        std::function<void(const QString &status)> status;
        std::function<void(const QString &error)> error;
        std::function<void(double level)> level;
    };
    using InputFactory = std::function<AudioInput *(QObject *parent)>;

    // `modelsRoot` holds a folder per language ("en-us"); `inputs` makes the sound source of
    // each listening session.
    SpeechSession(QString modelsRoot, InputFactory inputs, Callbacks callbacks, QObject *parent = nullptr);
    ~SpeechSession() override;

    bool initialize(bool inputAvailable);
    // "en-US:English (United States)", a line per installed language.
    QStringList locales() const;
    bool setGrammar(const QVariantMap &grammar);
    // Starts listening in that language (none: the first installed); false when it cannot.
    bool listen(const QVariant &localeId);
    // Ends listening and answers what was heard so far.
    void stop();
    // Ends listening without an answer.
    void cancel();
    bool isListening() const { return m_input != nullptr; }

    // Sound with nobody speaking for this long ends the session with a timeout.
    static constexpr int silenceLimitMs = 6000;
    static constexpr int utteranceLimitMs = 15000;

private:
    QString _folderFor(const QVariant &localeId) const;
    void _take(const QByteArray &pcm);
    void _finish();
    void _end(const QString &status);
    void _reportLevel(const QByteArray &pcm);

    QString m_modelsRoot;
    InputFactory m_inputs;
    Callbacks m_callbacks;
    bool m_ready = false;
    std::unique_ptr<SpeechDecoder> m_decoder;
    QString m_decoderFolder;
    SpeechGrammar m_grammar;
    QPointer<AudioInput> m_input;
    qint64 m_samplesHeard = 0;
    qint64 m_speechStartedAt = -1;
    QString m_lastPartial;
};
