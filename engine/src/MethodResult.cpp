/*
 * Answers one method call at most once, however many copies of the result exist, since they share
 * one State. If the last copy goes without an answer, empty bytes are sent, just as
 * notImplemented() does.
 */
#include "engine/MethodResult.h"

struct MethodResult::State {
    BinaryReply reply;
    const StandardMethodCodec *codec;

    void answer(const QByteArray &bytes)
    {
        if (!reply)
            return;
        BinaryReply once = std::move(reply);
        // Emptied before the call, so an answer given from inside it does nothing.
        reply = nullptr;
        once(bytes);
    }

    ~State() { answer({}); }
};

MethodResult::MethodResult(BinaryReply reply, const StandardMethodCodec *codec)
    : m_state(std::make_shared<State>(std::move(reply), codec))
{
}

void MethodResult::success(const QVariant &result) const
{
    m_state->answer(m_state->codec->encodeSuccessEnvelope(result));
}

void MethodResult::error(const QString &code, const QString &message, const QVariant &details) const
{
    m_state->answer(m_state->codec->encodeErrorEnvelope(code, message, details));
}

void MethodResult::notImplemented() const
{
    m_state->answer({});
}
