/*
 * Connects the app's method channel to one speech session at a time. Calls from the app are passed
 * to the session, and the session's callbacks travel back as calls on the same channel. Sound
 * comes from a factory that hands out either the microphone or the next recording, chosen when the
 * session is made.
 */
#include "SpeechRecognitionPlugin.h"

#include "MicrophoneInput.h"
#include "SpeechSession.h"
#include "WavFileInput.h"

#include "engine/MethodChannel.h"
#include "engine/PluginRegistrar.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

namespace {

// An empty optional means no override, so the environment decides. It sits inside a function so
// that it is created at first use.
std::optional<QStringList> &recordingsOverride()
{
    static std::optional<QStringList> paths;
    return paths;
}

QStringList recordings()
{
    if (recordingsOverride())
        return *recordingsOverride();
    return qEnvironmentVariable("ZENTU_SPEECH_WAV").split(QDir::listSeparator(), Qt::SkipEmptyParts);
}

// Each session takes the next recording; past the last there is no sound.
SpeechSession::InputFactory inputs()
{
    // The list is read once per factory, so a later change of recordings reaches only sessions
    // made after it.
    const QStringList paths = recordings();
    if (paths.isEmpty())
        return [](QObject *parent) -> AudioInput * { return new MicrophoneInput(parent); };
    // The counter is shared because a std::function may be copied, and copies must go on from the
    // same place in the list.
    auto next = std::make_shared<qsizetype>(0);
    return [paths, next](QObject *parent) -> AudioInput * {
        // No input makes listen() fail with "error_audio_error".
        if (*next >= paths.size())
            return nullptr;
        return new WavFileInput(paths.at((*next)++), parent);
    };
}

SpeechSession::Callbacks callbacksOver(const MethodChannel &channel)
{
    // The channel is captured by value, so each callback keeps its own copy after registration
    // returns. The app's replies are ignored.
    const auto tell = [channel](const QString &method, const QVariant &argument) {
        channel.invoke(method, argument, [](const MethodResponse &) {});
    };
    return {
        .words =
            [tell](const QString &words, bool final, double confidence, const QStringList &alternatives) {
                QJsonObject result{{QStringLiteral("recognizedWords"), words}, {QStringLiteral("finalResult"), final}};
                // Partial words carry neither confidence nor alternatives, as these are known only
                // once the utterance has ended.
                if (final) {
                    result.insert(QStringLiteral("confidence"), confidence);
                    result.insert(QStringLiteral("alternatives"), QJsonArray::fromStringList(alternatives));
                }
                tell(QStringLiteral("textRecognition"),
                     QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)));
            },
        .status = [tell](const QString &status) { tell(QStringLiteral("notifyStatus"), status); },
        .error = [tell](const QString &error) { tell(QStringLiteral("notifyError"), error); },
        .level = [tell](double level) { tell(QStringLiteral("soundLevelChange"), level); },
    };
}

}

QString SpeechRecognitionPlugin::modelsRoot()
{
    const QString configured = qEnvironmentVariable("ZENTU_SPEECH_MODELS");
    return configured.isEmpty() ? QStringLiteral("/usr/share/pocketsphinx/model") : configured;
}

// Applies to sessions created afterwards; one that exists keeps the input it was built with until
// "initialize" is called again.
void SpeechRecognitionPlugin::setRecordingsForTesting(const QStringList &paths)
{
    if (paths.isEmpty())
        recordingsOverride().reset();
    else
        recordingsOverride() = paths;
}

void SpeechRecognitionPlugin::registerWithRegistrar(PluginRegistrar *registrar)
{
    const MethodChannel channel(registrar->messenger(), QString::fromLatin1(kChannel));
    // The session lives as long as the channel's handler, so nothing calls back into a
    // messenger that has gone.
    // (The handler may be copied before each call, so the session sits in a shared holder.)
    auto holder = std::make_shared<std::shared_ptr<SpeechSession>>();
    channel.setMethodCallHandler([channel, holder](const MethodCall &call, MethodResult result) {
        std::shared_ptr<SpeechSession> &session = *holder;
        // A call without a map gives an empty one, so a missing "localeId" reads as null and
        // selects the first installed language.
        const QVariantMap arguments = call.arguments.toMap();
        // "initialize" replaces the session each time, and the old one stops its input as it goes.
        // Its grammar goes with it, so "setGrammar" has to be called again. Any other first call
        // also creates a session, but "listen" answers false there until "initialize" has
        // succeeded.
        if (!session || call.method == QLatin1String("initialize")) {
            // With recordings set, the microphone is not asked for, so this works on a machine
            // without one.
            const bool fromRecordings = !recordings().isEmpty();
            session = std::make_shared<SpeechSession>(modelsRoot(), inputs(), callbacksOver(channel));
            if (call.method == QLatin1String("initialize")) {
                result.success(session->initialize(fromRecordings || MicrophoneInput::isAvailable()));
                return;
            }
        }
        if (call.method == QLatin1String("locales"))
            result.success(session->locales());
        else if (call.method == QLatin1String("setGrammar"))
            result.success(session->setGrammar(arguments));
        else if (call.method == QLatin1String("listen"))
            result.success(session->listen(arguments.value(QStringLiteral("localeId"))));
        else if (call.method == QLatin1String("stop")) {
            // The session finishes within this call, so the status and the words or error are sent
            // before the reply to "stop".
            session->stop();
            result.success({});
        } else if (call.method == QLatin1String("cancel")) {
            session->cancel();
            result.success({});
        } else
            result.notImplemented();
    });
}
