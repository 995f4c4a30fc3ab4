/*
 * Wraps the host's speech recogniser in static calls that hold no session state here. Questions
 * and commands go through one coroutine helper that turns a missing messenger or a thrown error
 * into an invalid QVariant, which the callers convert to false or an empty list. The
 * fire-and-forget variants skip that coroutine and drop the answer. What the recogniser reports by
 * itself arrives separately, through the handler installed on the same channel.
 */
#include "services/voice/SpeechRecognizer.h"

#include "engine/EngineContext.h"
#include "engine/MethodChannel.h"

#include <QVariantMap>

namespace {

BinaryMessenger *messenger()
{
    EngineContext *context = EngineContext::current();
    return context ? context->messenger() : nullptr;
}

const QString &channel()
{
    static const QString name = QString::fromLatin1(SpeechRecognizer::channelName);
    return name;
}

} // namespace

// Both parameters are taken by value so that they live in the coroutine frame across the
// suspension.
QCoro::Task<QVariant> SpeechRecognizer::_call(QString method, QVariant arguments)
{
    BinaryMessenger *target = messenger();
    if (!target)
        co_return QVariant();
    try {
        const MethodChannel speech(target, channel());
        auto invoking = speech.invoke(method, arguments);
        // Awaited inside the try, so a failure that arrives with the answer is caught as well as
        // one thrown while sending.
        co_return co_await std::move(invoking);
    } catch (...) {
        // A missing or failing recogniser is "no answer" to every caller.
        co_return QVariant();
    }
}

void SpeechRecognizer::_send(const QString &method)
{
    if (BinaryMessenger *target = messenger())
        MethodChannel(target, channel()).invoke(method, QVariant(), [](const MethodResponse &) {});
}

QCoro::Task<bool> SpeechRecognizer::initialize()
{
    QVariantMap arguments;
    arguments.insert(QStringLiteral("debugLogging"), false);
    auto calling = _call(QStringLiteral("initialize"), arguments);
    const QVariant answer = co_await std::move(calling);
    co_return answer.toBool();
}

QCoro::Task<QList<SpeechRecognizer::Locale>> SpeechRecognizer::localeCandidates()
{
    auto calling = _call(QStringLiteral("locales"), QVariant());
    const QVariant answer = co_await std::move(calling);
    co_return candidatesFrom(answer.toList());
}

// Keeps the listed order and drops blanks and repeats, then moves at most one English id to the
// front: de-DE, en-IN, en-US becomes en-US, de-DE, en-IN.
QList<SpeechRecognizer::Locale> SpeechRecognizer::candidatesFrom(const QVariantList &listed)
{
    QList<Locale> ids;
    for (const QVariant &entry : listed) {
        // An entry without a colon is taken whole as the id.
        const QString id = entry.toString().section(QLatin1Char(':'), 0, 0).trimmed();
        if (!id.isEmpty() && !ids.contains(Locale(id)))
            ids.append(id);
    }
    for (const char *preferred : {"en-US", "en_US", "en-IN", "en_IN"}) {
        const qsizetype at = ids.indexOf(Locale(QString::fromLatin1(preferred)));
        if (at >= 0) {
            ids.move(at, 0);
            break;
        }
    }
    // The result is never empty, so a caller can always try its first element.
    if (ids.isEmpty())
        ids.append(std::nullopt);
    return ids;
}

QCoro::Task<bool> SpeechRecognizer::setGrammar(QVariantMap grammar)
{
    auto calling = _call(QStringLiteral("setGrammar"), grammar);
    const QVariant answer = co_await std::move(calling);
    co_return answer.toBool();
}

QCoro::Task<bool> SpeechRecognizer::listen(Locale locale)
{
    QVariantMap arguments;
    // Without a locale the key is still sent, holding a null value.
    arguments.insert(QStringLiteral("localeId"), locale ? QVariant(*locale) : QVariant());
    arguments.insert(QStringLiteral("partialResults"), true);
    arguments.insert(QStringLiteral("cancelOnError"), true);
    auto calling = _call(QStringLiteral("listen"), arguments);
    const QVariant answer = co_await std::move(calling);
    co_return answer.toBool();
}

QCoro::Task<void> SpeechRecognizer::stop()
{
    auto calling = _call(QStringLiteral("stop"), QVariant());
    co_await std::move(calling);
}

QCoro::Task<void> SpeechRecognizer::cancel()
{
    auto calling = _call(QStringLiteral("cancel"), QVariant());
    co_await std::move(calling);
}

void SpeechRecognizer::sendStop()
{
    _send(QStringLiteral("stop"));
}

void SpeechRecognizer::sendCancel()
{
    _send(QStringLiteral("cancel"));
}

void SpeechRecognizer::setCallbackHandler(Callback handler)
{
    // Without a messenger the handler is dropped, not kept for later, so it has to be set again
    // once an engine is current.
    BinaryMessenger *target = messenger();
    if (!target)
        return;
    if (!handler) {
        MethodChannel(target, channel()).setMethodCallHandler({});
        return;
    }
    MethodChannel(target, channel()).setMethodCallHandler(
        [handler = std::move(handler)](const MethodCall &call, MethodResult result) {
            // Runs before the reply is sent, and every method name is passed on and acknowledged,
            // even one the handler ignores.
            handler(call.method, call.arguments);
            result.success();
        });
}
