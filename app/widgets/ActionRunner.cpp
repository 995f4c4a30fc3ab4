/*
 * Runs a screen's asynchronous actions, keeps a busy one from being started again, and reports how
 * each ended. run() holds one busy flag, while runAs() and runOptimistic() hold one per key. All
 * three refuse while busy or while a field holds a refused number, then hand over to _perform(),
 * which awaits the action, calls back, clears the busy state and shows the message. The screen can
 * be destroyed during an await, so _perform() checks for that before it touches members again.
 */
#include "ActionRunner.h"

#include "utils/ErrorText.h"
#include "widgets/MessageBar.h"
#include "widgets/NumberField.h"

ActionRunner::ActionRunner(QWidget *screen)
    : QObject(screen)
    , m_screen(screen)
{
}

void ActionRunner::say(const QString &text) const
{
    if (text.isEmpty() || !m_screen)
        return;
    if (m_say)
        m_say(text);
    else
        MessageBar::show(m_screen, text);
}

QString ActionRunner::failureText(std::exception_ptr failure)
{
    return ErrorText::forDisplay(failure);
}

void ActionRunner::_setBusy(bool busy)
{
    // A repeated value is not announced, so the listener hears of changes only.
    if (m_busy == busy)
        return;
    m_busy = busy;
    if (m_onBusy && m_screen)
        m_onBusy(busy);
}

void ActionRunner::_setKeyBusy(const QString &key, bool busy)
{
    if (busy)
        m_busyKeys.insert(key);
    else
        m_busyKeys.remove(key);
    if (m_onKeyBusy && m_screen)
        m_onKeyBusy(key, busy);
}

bool ActionRunner::_refusedByFields() const
{
    const QString refusal = NumberField::refusalIn(m_screen);
    // say() ignores an empty text, so nothing is shown when the fields are in order.
    say(refusal);
    return !refusal.isEmpty();
}

QCoro::Task<bool> ActionRunner::run(Action action, std::function<void()> onSuccess, QString failurePrefix)
{
    if (m_busy || _refusedByFields())
        co_return false;
    _setBusy(true);
    QCoro::Task<bool> performing = _perform(std::move(action), std::move(onSuccess), std::move(failurePrefix));
    co_return co_await performing;
}

QCoro::Task<bool> ActionRunner::runAs(QString key, Action action, std::function<void()> onSuccess, QString failurePrefix)
{
    if (isBusy(key) || _refusedByFields())
        co_return false;
    _setKeyBusy(key, true);
    QCoro::Task<bool> performing = _perform(std::move(action), std::move(onSuccess), std::move(failurePrefix), key);
    co_return co_await performing;
}

QCoro::Task<bool> ActionRunner::runOptimistic(QString key, std::function<void()> apply, std::function<void()> undo,
                                              Action action, std::function<void()> onSuccess, QString failurePrefix)
{
    if (isBusy(key) || _refusedByFields())
        co_return false;
    _setKeyBusy(key, true);
    // The change shows before the action has run; undo travels along as the failure callback and
    // is called if the action throws.
    if (apply)
        apply();
    QCoro::Task<bool> performing =
        _perform(std::move(action), std::move(onSuccess), std::move(failurePrefix), key, std::move(undo));
    co_return co_await performing;
}

QCoro::Task<bool> ActionRunner::_perform(Action action, std::function<void()> onSuccess, QString failurePrefix,
                                         std::optional<QString> key, std::function<void()> onFailure)
{
    // The runner is a child of the screen and dies with it. This pointer then reads null, while
    // the parameters and locals live on in the coroutine's frame.
    QPointer<ActionRunner> self(this);
    // Uses members through this, so it may be called only after self has been checked.
    const auto endBusy = [this, &key] {
        if (key)
            _setKeyBusy(*key, false);
        else
            _setBusy(false);
    };
    QString done;
    try {
        done = co_await action();
    } catch (...) {
        const std::exception_ptr caught = std::current_exception();
        const QString failure = failurePrefix + (self && m_failureText ? m_failureText(caught) : failureText(caught));
        if (self) {
            endBusy();
            if (onFailure && m_screen)
                onFailure();
            say(failure);
        }
        co_return false;
    }
    // The action did succeed, so the answer is true even with no runner left to report it.
    if (!self)
        co_return true;
    if (onSuccess)
        onSuccess();
    // self is tested again because onSuccess may have closed the screen.
    if (self && m_reload) {
        const Reload reload = m_reload; // the copy lives in this frame while it is awaited
        const std::optional<QString> failure = co_await reload();
        if (!self)
            co_return true;
        // A failed reload replaces the success message, but the result stays true because the
        // action itself went through.
        if (failure)
            done = *failure;
    }
    if (self) {
        endBusy();
        say(done);
    }
    co_return true;
}

namespace {
// Both arguments are taken by value: start() returns at the first suspension, and the task's
// captures must outlive it in this frame.
QCoro::Task<void> startGuarded(QPointer<QWidget> screen, std::function<QCoro::Task<void>()> task)
{
    try {
        co_await task();
    } catch (...) {
        const QString failure = ActionRunner::failureText(std::current_exception());
        if (screen)
            MessageBar::show(screen, failure);
    }
}
} // namespace

void ActionRunner::start(QWidget *screen, std::function<QCoro::Task<void>()> task)
{
    // Nobody awaits this task, so an exception would go unseen if the guard did not turn it into a
    // message.
    startGuarded(QPointer<QWidget>(screen), std::move(task));
}
