// The listening half of VoiceCaptureState: the session with the recogniser, its callbacks, the
// listening language and its fallback, and the teardown when the sheet closes.
#include "services/voice/VoiceCaptureState.h"

#include "services/voice/VoiceGrammar.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <algorithm>

namespace {

// Recognition errors that mean "not heard well": they try the next language and ask again.
bool isRetryableError(const QString &error)
{
    static const char *const retryable[] = {"error_speech_timeout", "error_no_match",       "error_network_timeout",
                                            "error_network",        "error_recognizer_busy", "error_audio_error",
                                            "error_client"};
    // Codes are searched for inside the lowered text, so one wrapped in a longer message is still
    // recognised.
    const QString lowered = error.trimmed().toLower();
    for (const char *code : retryable)
        if (lowered.contains(QLatin1String(code)))
            return true;
    return false;
}

} // namespace

VoiceCaptureState::~VoiceCaptureState()
{
    // The sheet went without its own teardown (back, a tap outside): the session ends here.
    SpeechRecognizer::setCallbackHandler({});
    // A destructor cannot co_await, so the send calls stand in for the awaited stop() and
    // cancel(). The handler is cleared first, so that callbacks no longer lead here.
    SpeechRecognizer::sendStop();
    SpeechRecognizer::sendCancel();
}

void VoiceCaptureState::_handleCallback(const QString &method, const QVariant &argument)
{
    // A missing argument becomes empty text: no result for a transcript, "not listening" for a
    // status, and an error that is not retried. Methods not named below are ignored.
    const QString text = argument.isValid() && !argument.isNull() ? argument.toString() : QString();
    if (method == QLatin1String("textRecognition"))
        _handleTextRecognition(text);
    else if (method == QLatin1String("notifyStatus"))
        _handleWindowsStatus(text);
    else if (method == QLatin1String("notifyError"))
        _handleSpeechError(text);
    else if (method == QLatin1String("soundLevelChange")) {
        bool isNumber = false;
        const double level = argument.toDouble(&isNumber);
        const bool numeric = argument.typeId() == QMetaType::Double || argument.typeId() == QMetaType::Int
                             || argument.typeId() == QMetaType::LongLong;
        m_soundLevel = numeric && isNumber ? level : 0.0;
        emit changed();
    }
}

// Takes partial and final results alike. Both refresh the live transcript, but a final one also
// ends the session and goes on to _consumeHearing.
void VoiceCaptureState::_handleTextRecognition(const QString &json)
{
    if (json.isEmpty())
        return;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    if (!document.isObject())
        return;
    const QJsonObject result = document.object();
    const QString words = result.value(QStringLiteral("recognizedWords")).toString().trimmed();
    const bool final = result.value(QStringLiteral("finalResult")).toBool();
    VoiceHearing hearing{words};
    // A recogniser that does not say how sure it is is taken at its word.
    if (const QJsonValue confidence = result.value(QStringLiteral("confidence")); confidence.isDouble())
        hearing.confidence = std::clamp(confidence.toDouble(), 0.0, 1.0);
    // Blank alternatives and repeats of the main words are dropped; the rest keep the recogniser's
    // order.
    for (const QJsonValue other : result.value(QStringLiteral("alternatives")).toArray())
        if (const QString text = other.toString().trimmed(); !text.isEmpty() && text != words)
            hearing.alternatives.append(text);
    if (final)
        m_soundLevel = 0;
    m_liveTranscript = words;
    // The flags are cleared before the words are acted on. The actions that follow go through
    // _stopActiveListeningSession, which returns at once when both are false instead of stopping a
    // session that has already ended.
    if (final) {
        m_listening = false;
        m_active = false;
    }
    emit changed();
    // A final result without words ends the session but leaves the step and the draft alone.
    if (final && !words.isEmpty())
        _consumeHearing(hearing);
}

void VoiceCaptureState::_handleWindowsStatus(const QString &status)
{
    // The whole status must equal "listening"; any other text, the empty one included, counts as
    // stopped.
    const bool listening = status.trimmed().toLower() == QLatin1String("listening");
    if (!listening)
        m_soundLevel = 0;
    m_listening = listening;
    m_active = listening;
    emit changed();
}

void VoiceCaptureState::_handleSpeechError(const QString &error)
{
    m_soundLevel = 0;
    m_listening = false;
    m_active = false;
    if (isRetryableError(error)) {
        // The switch takes effect at the next tap, as toggleListening passes m_currentLocale to
        // listen().
        const bool switched = _advanceLocaleCandidate();
        m_errorText.reset();
        // What the recogniser showed while listening was a guess it then refused: it is not
        // left standing as if it had been heard.
        m_liveTranscript.clear();
        m_hint = switched ? QStringLiteral("Voice not captured clearly. Switched the listening language — try again.")
                          : QStringLiteral("Voice not captured clearly. Click the mic and speak a little closer.");
        // Runs after the general hint is set because it replaces it. While another language is
        // left to try, the general hint stands, since the words may be clear in that one.
        if (!switched && error.trimmed().toLower().contains(QLatin1String("error_no_match")))
            _explainNotUnderstood();
    } else {
        // Other errors are kept as delivered, and the hint and live transcript stay as they were.
        m_errorText = error;
    }
    emit changed();
}

void VoiceCaptureState::_explainNotUnderstood()
{
    // Speech was heard but is nothing this step can take: say what to do instead.
    switch (m_step) {
    case VoiceCaptureStep::customer:
    case VoiceCaptureStep::confirmCustomer:
        m_hint = QStringLiteral("Did not understand that as a customer name. Click the mic and say it again, or "
                                "skip the customer.");
        break;
    case VoiceCaptureStep::item:
    case VoiceCaptureStep::confirmItem:
        _openPickerForUnheardItem();
        break;
    // The pending item stays set, so the next try needs just the quantity.
    case VoiceCaptureStep::quantity:
        m_hint = QStringLiteral("Did not understand the quantity. Click the mic and say it again — like \u201Ctwo\u201D "
                                "or \u201Cfive kg\u201D.");
        break;
    }
}

bool VoiceCaptureState::_advanceLocaleCandidate()
{
    // The index moves forward without wrapping: with three candidates it goes 0, 1, 2, and then
    // the answer is false. An empty or single-entry list has nothing to switch to.
    if (m_localeCandidates.size() < 2 || m_localeIndex >= m_localeCandidates.size() - 1)
        return false;
    ++m_localeIndex;
    m_currentLocale = m_localeCandidates.at(m_localeIndex);
    return true;
}

// One tap stops a running session or starts a new one. Starting cancels what came before, sets the
// grammar for the current step and then listens. The state may be destroyed during each co_await,
// so `self` is tested before a member is touched again.
QCoro::Task<void> VoiceCaptureState::toggleListening()
{
    if (!m_speechAvailable) {
        m_errorText = QStringLiteral("Speech recognition is not ready on this device.");
        emit changed();
        co_return;
    }
    QPointer<VoiceCaptureState> self(this);
    if (m_listening) {
        auto stopping = SpeechRecognizer::stop();
        co_await std::move(stopping);
        if (!self)
            co_return;
        m_soundLevel = 0;
        m_listening = false;
        m_active = false;
        emit changed();
        co_return;
    }
    m_soundLevel = 0;
    m_liveTranscript.clear();
    m_errorText.reset();
    // Set ahead of the first co_await, so the sheet shows listening at once and a tap in the
    // meantime takes the stop branch.
    m_listening = true;
    // _consumeHearing drops words equal to the last transcript. Without this reset, saying "two"
    // for one item and "two" again in a later session would be ignored.
    m_lastTranscript.clear();
    emit changed();
    auto cancelling = SpeechRecognizer::cancel();
    co_await std::move(cancelling);
    if (!self)
        co_return;
    // The recogniser hears only what the step can take: its names, the commands, and
    // quantities in the quantity step.
    QVariantMap grammar;
    switch (m_step) {
    case VoiceCaptureStep::customer:
    case VoiceCaptureStep::confirmCustomer:
        grammar = VoiceGrammar::customerStep(m_customers);
        break;
    case VoiceCaptureStep::item:
    case VoiceCaptureStep::confirmItem:
        grammar = VoiceGrammar::itemStep(m_items);
        break;
    // The items are passed here too, because _handleQuantityHearing also accepts the name of
    // another product.
    case VoiceCaptureStep::quantity:
        grammar = VoiceGrammar::quantityStep(m_items);
        break;
    }
    auto preparing = SpeechRecognizer::setGrammar(grammar);
    co_await std::move(preparing);
    if (!self)
        co_return;
    auto starting = SpeechRecognizer::listen(m_currentLocale);
    const bool started = co_await std::move(starting);
    if (!self)
        co_return;
    // Replaces the early guess with the real outcome; a failed start puts both flags back to
    // false.
    m_listening = started;
    m_active = started;
    if (!started)
        m_errorText = QStringLiteral("Could not start listening. Please try again.");
    emit changed();
}

QCoro::Task<bool> VoiceCaptureState::_stopActiveListeningSession()
{
    // With no session there is nothing to await, so the caller carries on without a pause. After a
    // stop the flags are left as they are; this method does not clear them.
    if (!m_listening && !m_active)
        co_return true;
    QPointer<VoiceCaptureState> self(this);
    auto stopping = SpeechRecognizer::stop();
    co_await std::move(stopping);
    co_return !self.isNull();
}

// Stops, then cancels, and clears what the session left on show. False means the state was
// destroyed on the way, and the caller must not touch it. The callback handler stays installed
// until the destructor clears it.
QCoro::Task<bool> VoiceCaptureState::_teardownSpeech()
{
    // A teardown already under way finishes the job.
    if (m_tearingDown)
        co_return true;
    m_tearingDown = true;
    QPointer<VoiceCaptureState> self(this);
    auto stopping = SpeechRecognizer::stop();
    co_await std::move(stopping);
    if (!self)
        co_return false;
    auto cancelling = SpeechRecognizer::cancel();
    co_await std::move(cancelling);
    if (!self)
        co_return false;
    m_soundLevel = 0;
    m_listening = false;
    m_active = false;
    m_liveTranscript.clear();
    // Lowered once all is done, so a later teardown can run again.
    m_tearingDown = false;
    emit changed();
    co_return true;
}

void VoiceCaptureState::applicationStateChanged(Qt::ApplicationState state)
{
    // The stop is sent without checking for a session, and the flags are not changed here.
    // Returning to the front does not start listening again.
    if (state != Qt::ApplicationActive)
        SpeechRecognizer::sendStop();
}
