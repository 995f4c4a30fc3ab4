#include "engine/BinaryMessenger.h"

#include <QCoreApplication>

#include <coroutine>
#include <memory>

namespace {

struct ReplyState {
    bool done = false;
    QByteArray reply;
    std::coroutine_handle<> waiting;
};

// Suspends until the reply callback runs; a reply given inside send() does not suspend.
struct ReplyAwaiter {
    std::shared_ptr<ReplyState> state;

    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiting = handle; }
    QByteArray await_resume() { return std::move(state->reply); }
};

} // namespace

QCoro::Task<QByteArray> BinaryMessenger::request(const QString &channel, const QByteArray &message)
{
    auto state = std::make_shared<ReplyState>();
    send(channel, message, [state](const QByteArray &reply) {
        if (state->done)
            return;
        state->done = true;
        state->reply = reply;
        // The waiting coroutine carries on from the event loop, not inside the replier's
        // stack, which may belong to an engine that the continuation tears down.
        if (auto waiting = std::exchange(state->waiting, nullptr))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [waiting] { waiting.resume(); },
                                      Qt::QueuedConnection);
    });
    ReplyAwaiter awaiter{state};
    QByteArray reply = co_await awaiter;
    co_return reply;
}
