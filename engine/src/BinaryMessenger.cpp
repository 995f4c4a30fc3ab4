#include "engine/BinaryMessenger.h"

#include <coroutine>
#include <memory>

namespace {

// Suspends until the reply callback runs; a reply given inside send() does not suspend.
struct ReplyAwaiter {
    struct State {
        bool done = false;
        QByteArray reply;
        std::coroutine_handle<> waiting;
    };
    std::shared_ptr<State> state;

    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiting = handle; }
    QByteArray await_resume() { return std::move(state->reply); }
};

} // namespace

QCoro::Task<QByteArray> BinaryMessenger::request(const QString &channel, const QByteArray &message)
{
    auto state = std::make_shared<ReplyAwaiter::State>();
    send(channel, message, [state](const QByteArray &reply) {
        if (state->done)
            return;
        state->done = true;
        state->reply = reply;
        if (auto waiting = std::exchange(state->waiting, nullptr))
            waiting.resume();
    });
    co_return co_await ReplyAwaiter{state};
}
