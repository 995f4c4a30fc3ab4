#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

// The one way a screen runs what the user asked for: while an action runs the screen is busy
// and a second press does nothing; a failure becomes its message, said on the screen; success
// reloads the screen's data and then says what happened. Nothing touches the screen once it
// has closed, so actions hold no guards of their own. The runner is a child of its screen.
// No action runs while a number field of the screen shows a text its value cannot take
// (NumberField::follow): the field's words are said instead, however the action was started.
//
// Actions run under a key (runAs, runOptimistic) are busy each on their own: two of one page run
// side by side, a second press of the same one does nothing, and neither makes the screen busy.
//
// A coroutine keeps the task first and awaits it after (`auto saving = runner->run(...);
// co_await saving;`): GCC 12 mishandles closures made inside a co_await expression.
class ActionRunner : public QObject {
    Q_OBJECT
public:
    // An action answers what to say when it succeeded (empty: nothing to say).
    using Action = std::function<QCoro::Task<QString>()>;
    // A reload answers its failure, if any.
    using Reload = std::function<QCoro::Task<std::optional<QString>>()>;

    explicit ActionRunner(QWidget *screen);

    // What success reloads before it speaks; none by default.
    void setReload(Reload reload) { m_reload = std::move(reload); }
    // Where messages go; the window's message bar by default.
    void setSay(std::function<void(const QString &)> say) { m_say = std::move(say); }
    // Called with true when an action starts and false when it ends (while the screen is open).
    void setBusyChanged(std::function<void(bool)> onBusy) { m_onBusy = std::move(onBusy); }
    // How a failed action reads on this screen; failureText() by default.
    void setFailureText(std::function<QString(std::exception_ptr)> text) { m_failureText = std::move(text); }

    // Called with an action's key and true when it starts, false when it ends (screen open).
    void setKeyBusyChanged(std::function<void(const QString &, bool)> onBusy) { m_onKeyBusy = std::move(onBusy); }

    bool isBusy() const { return m_busy; }
    // Whether the action of `key` runs.
    bool isBusy(const QString &key) const { return m_busyKeys.contains(key); }
    QWidget *screen() const { return m_screen; }
    void say(const QString &text) const;

    // Runs `action` unless one is running. On success `onSuccess` runs (screen still open), the
    // reload runs, and its failure or the action's text is said; a failure is said instead.
    // Answers whether the action succeeded. `failurePrefix` goes before a failure's message
    // ("Sync error: ...").
    QCoro::Task<bool> run(Action action, std::function<void()> onSuccess = {}, QString failurePrefix = {});

    // As run(), for the action of `key`: it waits only for itself, not for the screen's others.
    QCoro::Task<bool> runAs(QString key, Action action, std::function<void()> onSuccess = {}, QString failurePrefix = {});

    // An optimistic change: `apply` shows it at once, then `action` saves it as runAs() does; when
    // it fails `undo` takes the change back (screen still open) and the failure is said.
    QCoro::Task<bool> runOptimistic(QString key, std::function<void()> apply, std::function<void()> undo, Action action,
                                    std::function<void()> onSuccess = {}, QString failurePrefix = {});

    // Asks first (`ask` answers a std::optional, empty when the user cancelled), then runs
    // `act` with the answer, as run() does. A cancel, or a screen closed meanwhile, does nothing.
    template <typename Ask, typename Act>
    QCoro::Task<bool> askThenRun(Ask ask, Act act, std::function<void()> onSuccess = {})
    {
        if (m_busy || _refusedByFields())
            co_return false;
        QPointer<ActionRunner> self(this);
        _setBusy(true);
        auto answer = co_await ask();
        if (!self)
            co_return false;
        if (!answer) {
            _setBusy(false);
            co_return false;
        }
        // Named first: GCC 12 destroys a closure made inside a co_await expression twice.
        Action acting = [act = std::move(act), value = std::move(*answer)]() { return act(value); };
        QCoro::Task<bool> performing = _perform(std::move(acting), std::move(onSuccess));
        co_return co_await performing;
    }

    // For reading a screen's data: runs `read` (which must not touch the screen), then `show`
    // with what it answered, while the screen is still open. Answers the failure text, if any,
    // without saying it: a screen shows a failed load in its own place.
    template <typename Read, typename Show>
    QCoro::Task<std::optional<QString>> load(Read read, Show show)
    {
        QPointer<ActionRunner> self(this);
        std::optional<QString> failure;
        try {
            auto value = co_await read();
            if (self)
                show(std::move(value));
        } catch (...) {
            failure = failureText(std::current_exception());
        }
        co_return self ? failure : std::nullopt;
    }

    // Runs `task` (a callable answering a task) for a screen that may close before it ends;
    // a failure is said on the screen if it is still open. For starting work from a click.
    static void start(QWidget *screen, std::function<QCoro::Task<void>()> task);

    // The text a failure reads as on screen.
    static QString failureText(std::exception_ptr failure);

private:
    void _setBusy(bool busy);
    // Says the words of a number field whose text its value cannot take; true when there is one.
    bool _refusedByFields() const;
    void _setKeyBusy(const QString &key, bool busy);
    // The body of run(), once the runner (or the action of `key`) is busy; it ends not busy.
    // `onFailure` runs before a failure is said (screen still open).
    QCoro::Task<bool> _perform(Action action, std::function<void()> onSuccess, QString failurePrefix = {},
                               std::optional<QString> key = std::nullopt, std::function<void()> onFailure = {});

    QPointer<QWidget> m_screen;
    Reload m_reload;
    std::function<void(const QString &)> m_say;
    std::function<void(bool)> m_onBusy;
    std::function<void(const QString &, bool)> m_onKeyBusy;
    std::function<QString(std::exception_ptr)> m_failureText;
    bool m_busy = false;
    QSet<QString> m_busyKeys;
};
