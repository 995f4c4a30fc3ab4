#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

// The speech recogniser the host registers, over its channel. No call fails towards its
// caller: a failure or a missing recogniser answers false, no locales, or nothing.
class SpeechRecognizer
{
public:
    static constexpr const char *channelName = "zentu/speech_recognition";

    // A locale id, or none for the recogniser's own default.
    using Locale = std::optional<QString>;
    // A callback from the recogniser: its method and argument.
    using Callback = std::function<void(const QString &method, const QVariant &argument)>;

    static QCoro::Task<bool> initialize();
    // The ids the recogniser lists ("en-IN:English (India)" gives "en-IN"), English first;
    // a single none when it lists nothing or cannot answer.
    static QCoro::Task<QList<Locale>> localeCandidates();
    static QList<Locale> candidatesFrom(const QVariantList &listed);
    // What the next session may hear (see VoiceGrammar).
    static QCoro::Task<bool> setGrammar(QVariantMap grammar);
    static QCoro::Task<bool> listen(Locale locale);
    static QCoro::Task<void> stop();
    static QCoro::Task<void> cancel();
    // Sent without waiting for the answer.
    static void sendStop();
    static void sendCancel();

    // Callbacks go to `handler` until it is replaced or cleared with an empty one.
    static void setCallbackHandler(Callback handler);

private:
    static QCoro::Task<QVariant> _call(QString method, QVariant arguments);
    static void _send(const QString &method);
};
