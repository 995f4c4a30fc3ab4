// The one way screens run actions: busy while running, a second press ignored, a failure said,
// success reloaded then said, and nothing touched once the screen has closed.
#include "WidgetTest.h"
#include "widgets/ActionRunner.h"
#include "utils/AppException.h"
#include "utils/ErrorText.h"
#include "widgets/MessageBar.h"
#include "widgets/NumberField.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace {

// Something an action waits on until the test lets it go.
class Gate : public QObject {
    Q_OBJECT
public:
    // Waits for one emission of the signal, and a signal is not remembered. An open() that comes
    // before pass() has started is therefore missed, and the action would wait for good; tests
    // start the action first and open the gate afterwards.
    QCoro::Task<void> pass() { co_await qCoro(this, &Gate::opened); }
    void open() { emit opened(); }
signals:
    void opened();
};

// Starts `start()` and stores what it answers in `out`; a coroutine of its own, so nothing it
// holds lives in a temporary closure.
template <typename Result, typename Start>
QCoro::Task<void> record(std::optional<Result> *out, Start start)
{
    *out = co_await start();
}

// Counts its living copies: what an action captures must end exactly once.
struct Counted {
    // Shared by every instance in the process, so a test has to set both counters back to 0 before
    // it begins counting.
    static inline int alive = 0;
    // The smallest count ever reached. A copy destroyed twice pushes `alive` below 0 for a moment,
    // and this remembers it even if a later construction brings the count back up.
    static inline int lowest = 0;
    // Four letters long. The test works out a number from this length, so a text that was lost or
    // moved away changes the expected "kept4".
    QString text = QStringLiteral("kept");
    Counted() { ++alive; }
    Counted(const Counted &other) : text(other.text) { ++alive; }
    // A move counts as a new living object too, because the moved-from one is still destroyed
    // later and will take one off the count.
    Counted(Counted &&other) noexcept : text(std::move(other.text)) { ++alive; }
    // Assignment neither creates nor ends an object, so the counters stay as they are.
    Counted &operator=(const Counted &) = default;
    ~Counted() { lowest = std::min(lowest, --alive); }
};

// A closed screen is played by deleting `widget` while this struct lives on, so `said` and `busy`
// can still be read afterwards. The callbacks capture `this`, so a Screen must stay at the address
// where it was built.
struct Screen {
    // Clears itself when a test deletes the widget early, which makes the delete in the destructor
    // a harmless delete of null instead of a second one. It is declared before `runner` because
    // the runner is built from it.
    QPointer<QWidget> widget = new QWidget;
    ActionRunner *runner = new ActionRunner(widget);
    QStringList said;
    QList<bool> busy;
    Screen()
    {
        runner->setSay([this](const QString &text) { said << text; });
        runner->setBusyChanged([this](bool on) { busy << on; });
    }
    ~Screen() { delete widget; }
};

} // namespace

// Walks the three endings of one run. A failed reload still answers true, since the action itself
// went through, but the reload's words take the place of "Saved".
TEST(ActionRunnerTest, SuccessReloadsThenSaysAndFailureIsSaidInstead)
{
    struct Case {
        const char *name;
        bool actionFails;
        std::optional<QString> reloadFailure;
        QString expectedSaid;
        bool expectedResult;
    };
    const Case cases[] = {
        {"success", false, std::nullopt, QStringLiteral("Saved"), true},
        {"failure", true, std::nullopt, QStringLiteral("No stock left"), false},
        {"reload failed", false, QStringLiteral("Could not load"), QStringLiteral("Could not load"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen;
        int reloads = 0;
        // Answers nullopt when the reload went well, or the words to say when it did not. Counting
        // the calls shows below that a failed action skips it.
        screen.runner->setReload([&]() -> QCoro::Task<std::optional<QString>> {
            ++reloads;
            co_return c.reloadFailure;
        });
        std::optional<bool> result;
        record(&result, [&] { return screen.runner->run([&]() -> QCoro::Task<QString> {
                // The co_return further down makes this lambda a coroutine, so the throw is kept
                // in the task and comes out where the task is awaited, not at the call.
                if (c.actionFails)
                    throw std::runtime_error("No stock left");
                co_return QStringLiteral("Saved");
            }); });
        WAIT_UNTIL(result.has_value(), 2000);
        EXPECT_EQ(*result, c.expectedResult);
        EXPECT_EQ(screen.said, QStringList{c.expectedSaid});
        EXPECT_EQ(reloads, c.actionFails ? 0 : 1);
        // Exactly one switch on and one off, in that order, also when the action throws or the
        // reload fails.
        EXPECT_EQ(screen.busy, (QList<bool>{true, false}));
        EXPECT_FALSE(screen.runner->isBusy());
    }
}

TEST(ActionRunnerTest, ASecondPressWhileBusyDoesNothing)
{
    Screen screen;
    Gate gate;
    int runs = 0;
    auto action = [&]() -> QCoro::Task<QString> {
        // Counted before the gate, so a second start would show up even while both were still
        // waiting.
        ++runs;
        co_await gate.pass();
        co_return QStringLiteral("Done");
    };
    std::optional<bool> first, second;
    // Runs straight through to the closed gate and suspends there, so the runner is already busy
    // when the next line presses again.
    record(&first, [&] { return screen.runner->run(action); });
    record(&second, [&] { return screen.runner->run(action); });
    // The refused press answers without the gate being opened. Waiting for `second` first proves
    // that it does not queue up behind the first run.
    WAIT_UNTIL(second.has_value(), 2000);
    // A refused press answers false, like a failure, but says nothing: the list of words at the
    // end holds just the one "Done".
    EXPECT_FALSE(*second);
    EXPECT_TRUE(screen.runner->isBusy());
    gate.open();
    WAIT_UNTIL(first.has_value(), 2000);
    EXPECT_TRUE(*first);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(screen.said, QStringList{QStringLiteral("Done")});
}

// Actions of two keys run side by side; a second press of one key does nothing; neither makes
// the screen busy, so the screen's own actions still run.
TEST(ActionRunnerTest, EachKeyIsBusyOnItsOwn)
{
    Screen screen;
    QList<std::pair<QString, bool>> keyBusy;
    // Records key and state together, so the final comparison checks the order across both keys
    // and not just the number of changes.
    screen.runner->setKeyBusyChanged([&](const QString &key, bool on) { keyBusy << std::make_pair(key, on); });
    // Two gates let the test choose the order of finishing: the theme is started last and released
    // first.
    Gate publishGate, themeGate;
    int publishes = 0;
    auto publish = [&]() -> QCoro::Task<QString> {
        ++publishes;
        co_await publishGate.pass();
        co_return QStringLiteral("Published");
    };
    auto theme = [&]() -> QCoro::Task<QString> {
        co_await themeGate.pass();
        co_return QStringLiteral("Theme saved");
    };
    std::optional<bool> first, again, other;
    record(&first, [&] { return screen.runner->runAs(QStringLiteral("publish"), publish); });
    record(&again, [&] { return screen.runner->runAs(QStringLiteral("publish"), publish); });
    record(&other, [&] { return screen.runner->runAs(QStringLiteral("theme"), theme); });
    WAIT_UNTIL(again.has_value(), 2000);
    EXPECT_FALSE(*again);
    EXPECT_TRUE(screen.runner->isBusy(QStringLiteral("publish")));
    EXPECT_TRUE(screen.runner->isBusy(QStringLiteral("theme")));
    // Asking without a key is about the screen's own actions. It stays false here although two
    // keyed actions are running, and the screen's busy callback was never called either.
    EXPECT_FALSE(screen.runner->isBusy());
    EXPECT_TRUE(screen.busy.isEmpty());

    themeGate.open();
    WAIT_UNTIL(other.has_value(), 2000);
    EXPECT_TRUE(*other);
    // Ending one key leaves the other alone: "theme" is free again while "publish" still waits at
    // its gate.
    EXPECT_FALSE(screen.runner->isBusy(QStringLiteral("theme")));
    EXPECT_TRUE(screen.runner->isBusy(QStringLiteral("publish")));
    publishGate.open();
    WAIT_UNTIL(first.has_value(), 2000);
    EXPECT_EQ(publishes, 1);
    // Words come in the order the actions finish, not the order they were started. The second
    // "publish" press adds none.
    EXPECT_EQ(screen.said, (QStringList{QStringLiteral("Theme saved"), QStringLiteral("Published")}));
    // Four entries for three presses: the refused press must not report a change, or "publish"
    // would appear as switched on twice.
    EXPECT_EQ(keyBusy, (QList<std::pair<QString, bool>>{{QStringLiteral("publish"), true},
                                                         {QStringLiteral("theme"), true},
                                                         {QStringLiteral("theme"), false},
                                                         {QStringLiteral("publish"), false}}));
}

// An optimistic change shows at once; a failure takes it back and is said, success keeps it;
// a screen closed meanwhile is not touched.
TEST(ActionRunnerTest, AnOptimisticChangeIsTakenBackWhenItFails)
{
    struct Case {
        const char *name;
        bool fails;
        bool closes;
        QString expectedShown;
        QStringList expectedSaid;
    };
    // In the "closed" row the action fails but "new" stays, because taking the change back would
    // mean touching a screen that is gone. The "refused" row is the same failure with the screen
    // open, where "old" returns and the failure is said.
    const Case cases[] = {
        {"saved", false, false, QStringLiteral("new"), {}},
        {"refused", true, false, QStringLiteral("old"), {QStringLiteral("Failed to save theme: Not allowed")}},
        {"closed", true, true, QStringLiteral("new"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *screen = new Screen;
        Gate gate;
        QString shown = QStringLiteral("old");
        std::optional<bool> result;
        // Takes the key, the change to show, the way to take it back and the action. The last
        // argument is put in front of the failure's own message, giving "Failed to save theme: Not
        // allowed".
        record(&result, [&] { return screen->runner->runOptimistic(
                QStringLiteral("theme"), [&] { shown = QStringLiteral("new"); }, [&] { shown = QStringLiteral("old"); },
                [&]() -> QCoro::Task<QString> {
                    // Holds the action open, so the check after the call sees the change before
                    // any outcome is known.
                    co_await gate.pass();
                    if (c.fails)
                        throw AppException(QStringLiteral("Not allowed"));
                    co_return QString();
                },
                {}, QStringLiteral("Failed to save theme: ")); });
        EXPECT_EQ(shown, QStringLiteral("new")); // at once, before the server answers
        // Points into the Screen struct, not into the widget, so it stays valid after the widget
        // is deleted and until `screen` is deleted at the end of the round.
        QStringList *said = &screen->said;
        if (c.closes)
            delete screen->widget;
        gate.open();
        WAIT_UNTIL(result.has_value(), 2000);
        // The caller gets its answer even when the screen closed meanwhile: the "closed" row
        // answers false because its action failed.
        EXPECT_EQ(*result, !c.fails);
        EXPECT_EQ(shown, c.expectedShown);
        EXPECT_EQ(*said, c.expectedSaid);
        delete screen;
    }
}

// Runs the same failure twice, once with the default wording and once with ErrorText::of in its
// place, so the two expected texts differ by the "Exception: " prefix alone.
TEST(ActionRunnerTest, AFailureReadsAsTheScreenChose)
{
    // The app's own failures print as "Exception: <message>"; the default says the message alone.
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "whole text" : "display text");
        Screen screen;
        if (whole)
            screen.runner->setFailureText(&ErrorText::of);
        std::optional<bool> result;
        record(&result, [&] { return screen.runner->run([]() -> QCoro::Task<QString> {
                // The co_return after it is never reached, but it must stay: it is what makes the
                // lambda a coroutine. Without it the exception would leave the call itself instead
                // of travelling through the task.
                throw AppException(QStringLiteral("Not saved"));
                co_return QString();
            }); });
        WAIT_UNTIL(result.has_value(), 2000);
        EXPECT_FALSE(*result);
        EXPECT_EQ(screen.said, QStringList{whole ? QStringLiteral("Exception: Not saved") : QStringLiteral("Not saved")});
    }
}

// Covers both outcomes, since each has its own way to reach the screen: success through the
// reload, the follow-up and the words, failure through its message.
TEST(ActionRunnerTest, AScreenClosedDuringTheActionIsNotTouched)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing action" : "succeeding action");
        auto *screen = new Screen;
        Gate gate;
        // Both stay false even when the action succeeds, because the reload and the follow-up
        // belong to a screen that no longer exists.
        bool reloaded = false, followed = false;
        screen->runner->setReload([&]() -> QCoro::Task<std::optional<QString>> {
            reloaded = true;
            co_return std::nullopt;
        });
        std::optional<bool> result;
        record(&result, [&] { return screen->runner->run(
                [&]() -> QCoro::Task<QString> {
                    co_await gate.pass();
                    if (fails)
                        throw std::runtime_error("refused");
                    co_return QStringLiteral("Done");
                },
                [&] { followed = true; }); });
        QStringList *said = &screen->said;
        // A copy taken before the close, so words said too early can be told apart from words said
        // after the widget was deleted.
        QStringList saidBefore = *said;
        delete screen->widget; // the user closed the screen while the action ran
        gate.open();
        // The run must still finish and answer after the close; otherwise whoever awaits it would
        // hang, and this wait would fail.
        WAIT_UNTIL(result.has_value(), 2000);
        EXPECT_FALSE(reloaded);
        EXPECT_FALSE(followed);
        EXPECT_TRUE(saidBefore.isEmpty());
        EXPECT_TRUE(said->isEmpty());
        // The widget is already gone and its QPointer is null, so this frees just the struct with
        // its lists.
        delete screen;
    }
}

// While a line's number field shows a figure its line cannot take, no action of the screen runs,
// asked first or not: the field's words are said instead. A figure the line takes reaches it as
// it is set, typed or not; a hidden field does not count.
TEST(ActionRunnerTest, AFigureItsLineCannotTakeStopsEveryAction)
{
    Screen screen;
    auto *field = new QLineEdit;
    (new QVBoxLayout(screen.widget))->addWidget(field);
    // Stands for the value kept by the line. The setter given to `follow` writes it, so it shows
    // which texts reach the line.
    double quantity = 2.5;
    NumberField::attach(field, QStringLiteral("Quantity of Salt"));
    NumberField::follow(field, {NumberField::Need::AboveZero, [&](double value) { quantity = value; },
                                [](double value) { return QString::number(value); }});
    NumberField::show(field, quantity, true);
    // In Qt a child of a window that is not shown is not visible either. Showing the window makes
    // the field count as one on the screen, which the hidden case at the end depends on.
    screen.widget->show();
    int runs = 0;
    const auto act = [&]() -> QCoro::Task<QString> {
        ++runs;
        co_return QString();
    };
    const QString notANumber = QStringLiteral("Quantity of Salt must be a number, like 1250 or 1,250.50.");
    // `line` is the quantity expected once the text is set. The quantity carries over from row to
    // row, so the accepted "3" has to come last: the refused rows before it all expect the
    // untouched 2.5.
    const struct {
        QString text;
        double line;
        QString said;
    } rows[] = {
        {"0", 2.5, "Quantity of Salt must be more than 0."},
        {"", 2.5, notANumber},
        {"1,", 2.5, notANumber},
        {"100000000000000000000", 2.5, TypedNumber::tooLarge(QStringLiteral("Quantity of Salt"))},
        {"3", 3, ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        // Sets the text from code with no key pressed, so this also shows that a figure need not
        // be typed to reach the line.
        field->setText(row.text);
        EXPECT_EQ(quantity, row.line);
        // Goes through both run and askThenRun with the same field, so neither way around the
        // check stays open. The counters are cleared for each, as the screen is shared.
        for (const bool asked : {false, true}) {
            screen.said.clear();
            runs = 0;
            std::optional<bool> result;
            if (asked)
                record(&result, [&] { return screen.runner->askThenRun(
                        []() -> QCoro::Task<std::optional<int>> { co_return 1; }, [&](int) { return act(); }); });
            else
                record(&result, [&] { return screen.runner->run(act); });
            WAIT_UNTIL(result.has_value(), 2000);
            // `row.said` decides all three checks. Where words are expected, the result is false,
            // the action has not run, and those words are the single thing said.
            EXPECT_EQ(*result, row.said.isEmpty());
            EXPECT_EQ(runs, row.said.isEmpty() ? 1 : 0);
            EXPECT_EQ(screen.said, row.said.isEmpty() ? QStringList{} : QStringList{row.said});
        }
    }

    // The first row showed that a visible "0" stops the action, so hiding the field is the one
    // difference that lets this run through.
    field->setText("0");
    field->hide();
    std::optional<bool> result;
    record(&result, [&] { return screen.runner->run(act); });
    WAIT_UNTIL(result.has_value(), 2000);
    EXPECT_TRUE(*result) << "a hidden field stopped the action";
}

TEST(ActionRunnerTest, AskThenRunActsOnlyOnAnAnswer)
{
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "answered" : "cancelled");
        Screen screen;
        // Stays without a value if the action is never called, which no number could express as
        // clearly.
        std::optional<int> actedWith;
        std::optional<bool> result;
        record(&result, [&] { return screen.runner->askThenRun(
                [&]() -> QCoro::Task<std::optional<int>> {
                    // Nullopt means the person cancelled. The action is then not called, nothing
                    // is said, and the result is false with the runner free again.
                    co_return answered ? std::optional<int>(500) : std::nullopt;
                },
                [&](int amount) -> QCoro::Task<QString> {
                    actedWith = amount;
                    co_return QStringLiteral("Received %1").arg(amount);
                }); });
        WAIT_UNTIL(result.has_value(), 2000);
        EXPECT_EQ(*result, answered);
        EXPECT_EQ(actedWith, answered ? std::optional<int>(500) : std::nullopt);
        EXPECT_EQ(screen.said, answered ? QStringList{QStringLiteral("Received 500")} : QStringList{});
        EXPECT_FALSE(screen.runner->isBusy());
    }
}

TEST(ActionRunnerTest, WhatAnActionCapturesEndsOnceAndAfterIt)
{
    for (const bool asks : {false, true}) {
        SCOPED_TRACE(asks ? "ask then run" : "run");
        // The counters are static and outlast a round, so they are reset here while no Counted is
        // alive.
        Counted::alive = Counted::lowest = 0;
        {
            // Lives in an inner block, so the screen, the result and the lambdas are all gone
            // before the counts are checked after it.
            Screen screen;
            std::optional<bool> result;
            const Counted held;
            // The coroutine reads `held` through the lambda object, because captures are not
            // copied into a coroutine's frame. Whoever runs the action must therefore keep the
            // lambda alive until the coroutine has ended.
            auto act = [held](int amount) -> QCoro::Task<QString> {
                // Forces a real suspension, so the captures have to survive a return to the event
                // loop. An action that finished at once would not test that.
                co_await QCoro::sleepFor(std::chrono::milliseconds(1));
                co_return held.text + QString::number(amount);
            };
            // Both branches end in "kept4": asking passes on the length of the answered text,
            // which is 4, and the plain run passes 4 directly.
            if (asks)
                record(&result, [&] { return screen.runner->askThenRun(
                        [held]() -> QCoro::Task<std::optional<Counted>> { co_return held; },
                        [act](Counted answer) { return act(int(answer.text.size())); }); });
            else
                record(&result, [&] { return screen.runner->run([act] { return act(4); }); });
            WAIT_UNTIL(result.has_value(), 2000);
            EXPECT_TRUE(*result);
            EXPECT_EQ(screen.said, QStringList{QStringLiteral("kept4")});
        }
        // More than 0 here would mean that a copy was never released.
        EXPECT_EQ(Counted::alive, 0);
        EXPECT_EQ(Counted::lowest, 0) << "a copy was destroyed twice";
    }
}

TEST(ActionRunnerTest, AScreenMayWordItsFailuresItself)
{
    Screen screen;
    // Receives the exception itself and builds on the default wording, so "disk full" becomes "PDF
    // error: disk full". The replacement supplies the complete text, not just a prefix.
    screen.runner->setFailureText([](std::exception_ptr failure) {
        return QStringLiteral("PDF error: ") + ActionRunner::failureText(failure);
    });
    std::optional<bool> result;
    record(&result, [&] { return screen.runner->run([]() -> QCoro::Task<QString> {
            throw std::runtime_error("disk full");
            co_return QString();
        }); });
    WAIT_UNTIL(result.has_value(), 2000);
    EXPECT_FALSE(*result);
    EXPECT_EQ(screen.said, QStringList{QStringLiteral("PDF error: disk full")});
    // A failure worded by the screen must free the runner just like any other.
    EXPECT_FALSE(screen.runner->isBusy());
}

TEST(ActionRunnerTest, AskThenRunKeepsWhatItsActionHoldsByValue)
{
    // Texts made at run time live on the heap: the action's copy and the answer must each stay
    // intact until the action has used them, however often the screen asks.
    Screen screen;
    for (int round = 0; round < 20; ++round) {
        const QString person = QStringLiteral("Ravi %1").arg(round);
        std::optional<bool> result;
        // Both lambdas hold their values by copy and are coroutines, so they must outlive their
        // own tasks. The answered note is handed to the second one by value.
        record(&result, [&] { return screen.runner->askThenRun(
                [round]() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("note %1").arg(round); },
                [person](QString note) -> QCoro::Task<QString> { co_return person + QStringLiteral(": ") + note; }); });
        // Ends one round before the next begins, since an ask made while the runner is busy would
        // be ignored and its words would be missing below.
        WAIT_UNTIL(result.has_value(), 2000);
        EXPECT_TRUE(*result);
    }
    // Stops the test here if the count is wrong, because first() and last() may not be called on
    // an empty list.
    ASSERT_EQ(screen.said.size(), 20);
    EXPECT_EQ(screen.said.first(), QStringLiteral("Ravi 0: note 0"));
    EXPECT_EQ(screen.said.last(), QStringLiteral("Ravi 19: note 19"));
}

TEST(ActionRunnerTest, LoadShowsOnlyWhileTheScreenIsOpenAndAnswersTheFailure)
{
    Screen screen;
    QString shown;
    // Two levels: the outer value says that the load has ended, the inner one holds the failure's
    // words or nothing when it succeeded.
    std::optional<std::optional<QString>> failure;
    record(&failure, [&] { return screen.runner->load([]() -> QCoro::Task<QString> { co_return QStringLiteral("rows"); },
                                               [&](QString rows) { shown = rows; }); });
    WAIT_UNTIL(failure.has_value(), 2000);
    EXPECT_EQ(shown, QStringLiteral("rows"));
    EXPECT_FALSE(failure->has_value());

    // Without the reset the next wait would pass at once on the first load's answer.
    failure.reset();
    record(&failure, [&] { return screen.runner->load(
            []() -> QCoro::Task<QString> {
                throw std::runtime_error("Network is down");
                co_return QString();
            },
            [&](QString rows) { shown = rows; }); });
    WAIT_UNTIL(failure.has_value(), 2000);
    // value_or keeps a load that wrongly reports no failure as a failed comparison instead of a
    // read of an empty optional.
    EXPECT_EQ(failure->value_or(QString()), QStringLiteral("Network is down"));
    EXPECT_TRUE(screen.said.isEmpty()); // a failed load is shown in the screen's own place
}

namespace {
// Counts its living copies, to see that what an action holds is released once, and only once.
struct HeldCopy {
    // Declaring a copy constructor leaves the struct without a move constructor, so a move also
    // makes a counted copy. One release too many ends below 0, one too few above it.
    static inline int alive = 0;
    HeldCopy() { ++alive; }
    HeldCopy(const HeldCopy &) { ++alive; }
    ~HeldCopy() { --alive; }
};
} // namespace

// Like the capture test above, but with a follow-up that holds a copy as well, so the release of
// all the callables passed to a run is checked.
TEST(ActionRunnerTest, WhatAnActionHoldsIsReleasedOnce)
{
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "askThenRun" : "run");
        {
            Screen screen;
            const HeldCopy held; // captured as a constant: copied, never moved
            bool followed = false;
            std::optional<bool> result;
            if (asked)
                record(&result, [&] { return screen.runner->askThenRun(
                        [held]() -> QCoro::Task<std::optional<int>> { co_return 1; },
                        [held](int) -> QCoro::Task<QString> { co_return QStringLiteral("Done"); },
                        [held, &followed] { followed = true; }); });
            else
                record(&result, [&] { return screen.runner->run(
                        [held]() -> QCoro::Task<QString> { co_return QStringLiteral("Done"); },
                        [held, &followed] { followed = true; }); });
            WAIT_UNTIL(result.has_value(), 2000);
            EXPECT_TRUE(*result);
            EXPECT_TRUE(followed);
            // Gives events already queued a turn while the screen still exists, before the block
            // ends and the copies are counted.
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(HeldCopy::alive, 0);
    }
}

#include "ActionRunnerTest.moc"
