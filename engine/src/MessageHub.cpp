/*
 * Carries messages between two ends that point at each other: sending at one end queues a delivery
 * to the other. The handler is looked up at delivery, so one set after the send still gets the
 * message. The queued call and the handler's reply function share one ReplyOnce, whose destruction
 * gives the empty answer if no other was given.
 */
#include "MessageHub.h"

#include <QPointer>

class MessageHub::End : public BinaryMessenger {
public:
    End(MessageHub *hub) : m_hub(hub) {}

    void send(const QString &channel, const QByteArray &message, BinaryReply reply) override
    {
        m_hub->deliver(m_peer, channel, message, std::move(reply));
    }

    void setMessageHandler(const QString &channel, BinaryMessageHandler handler) override
    {
        if (handler)
            m_handlers.insert(channel, std::make_shared<BinaryMessageHandler>(std::move(handler)));
        else
            m_handlers.remove(channel);
    }

    std::shared_ptr<BinaryMessageHandler> handlerFor(const QString &channel) const
    {
        return m_handlers.value(channel);
    }

    MessageHub *m_hub;
    End *m_peer = nullptr;

private:
    QHash<QString, std::shared_ptr<BinaryMessageHandler>> m_handlers;
};

namespace {

// Answers at most once, and answers "nobody serves this" when the handler drops the reply
// without answering, so an awaiting sender is never left waiting.
// Nothing is answered once the hub is going: the senders are being torn down too.
struct ReplyOnce {
    BinaryReply reply;
    // Shared with the hub because a handler may keep the reply longer than the hub lives.
    std::shared_ptr<bool> hubAlive;
    void answer(const QByteArray &bytes)
    {
        if (!*hubAlive)
            return;
        // The reply is emptied before it is called, so a second answer, even from inside the
        // first, finds nothing to call.
        if (BinaryReply once = std::exchange(reply, nullptr))
            once(bytes);
    }
    ~ReplyOnce() { answer({}); }
};

} // namespace

MessageHub::MessageHub() : m_app(std::make_unique<End>(this)), m_native(std::make_unique<End>(this))
{
    // The ends can be linked only here, once both exist.
    m_app->m_peer = m_native.get();
    m_native->m_peer = m_app.get();
}

BinaryMessenger *MessageHub::appEnd() const
{
    return m_app.get();
}

BinaryMessenger *MessageHub::nativeEnd() const
{
    return m_native.get();
}

MessageHub::~MessageHub()
{
    *m_alive = false;
}

void MessageHub::deliver(End *to, const QString &channel, const QByteArray &message, BinaryReply reply)
{
    auto once = std::make_shared<ReplyOnce>(std::move(reply), m_alive);
    // Queued on the hub itself, so its destruction discards the calls still pending. By then
    // *m_alive is false, and their ReplyOnce objects stay silent.
    QMetaObject::invokeMethod(
        this,
        [to, channel, message, once]() mutable {
            // This shared pointer keeps the handler alive while it runs, even if it replaces or
            // removes itself on the channel.
            const auto handler = to->handlerFor(channel);
            if (!handler) {
                once->answer({});
                return;
            }
            (*handler)(message, [once](const QByteArray &bytes) { once->answer(bytes); });
        },
        Qt::QueuedConnection);
}
