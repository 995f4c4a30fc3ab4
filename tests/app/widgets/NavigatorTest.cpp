// The screen stack and the shared controls, driven as a person would.
#include "WidgetTest.h"
#include "utils/AppException.h"
#include "widgets/GuardedAsyncButton.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/NavigatorHost.h"
#include "widgets/PrimaryButton.h"

#include <QCoroSignal>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Makes a page without a parent. The tests hand it to Navigator and do not delete it themselves;
// the object name is what they recognise it by.
QWidget *screen(const QString &name)
{
    auto *page = new QWidget;
    page->setObjectName(name);
    return page;
}

// Callers do not await this. The task runs at once up to the push and goes on when the page
// closes, so `result` must outlive the page. Empty means still open; a value holding an invalid
// QVariant means closed without a result.
QCoro::Task<void> openAndRecord(QWidget *page, std::optional<QVariant> &result)
{
    result = co_await Navigator::push(page);
}

} // namespace

TEST(Navigator, PushHandsThePoppedResultToTheOpener)
{
    NavigatorHost host;
    host.resize(400, 300);
    host.show();
    Navigator::replaceStack(screen("home"));
    std::optional<QVariant> result;
    QPointer<QWidget> editor = screen("editor"); // deleted once popped
    openAndRecord(editor, result);
    EXPECT_EQ(Navigator::top()->objectName(), "editor");
    EXPECT_EQ(Navigator::depth(), 2);
    EXPECT_TRUE(Navigator::isMounted(editor));
    EXPECT_FALSE(result);

    Navigator::pop(editor, true);
    // pop() only queues the result, so it has to be waited for before it can be read.
    WAIT_UNTIL(result.has_value(), 5000);
    EXPECT_EQ(*result, QVariant(true));
    EXPECT_EQ(Navigator::top()->objectName(), "home");
    // The page may already be deleted here, which turns the QPointer null; gone and merely
    // unmounted are both fine.
    EXPECT_FALSE(editor && Navigator::isMounted(editor));

    // The only screen is never popped by the back action.
    Navigator::popTop();
    EXPECT_EQ(Navigator::depth(), 1);
}

// The result travels as a queued call: deferred deletes run first (as QtTest's waits and nested
// loops do) must not drop it, whether the screen is popped or its host goes.
TEST(Navigator, TheResultArrivesEvenWhenDeferredDeletesRunFirst)
{
    // Declared outside the block because the second one is filled only after the host has been
    // destroyed.
    std::optional<QVariant> popped, orphaned;
    {
        NavigatorHost host;
        Navigator::replaceStack(screen("home"));
        QWidget *editor = screen("editor");
        openAndRecord(editor, popped);
        Navigator::pop(editor, 7);
        // Forces the deletes ahead of the queued result, the order in which a result tied to the
        // popped screen's life would be lost.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        WAIT_UNTIL(popped.has_value(), 5000);
        EXPECT_EQ(*popped, QVariant(7));

        // Never popped: the block ends with this page still on the stack, so the host's
        // destruction has to answer its opener.
        openAndRecord(screen("left open"), orphaned);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    WAIT_UNTIL(orphaned.has_value(), 5000);
    EXPECT_FALSE(orphaned->isValid());
}

TEST(Navigator, ReplacingTheStackClosesEveryScreenWithoutAResult)
{
    NavigatorHost host;
    Navigator::replaceStack(screen("home"));
    std::optional<QVariant> first, second;
    QPointer<QWidget> a = screen("a");
    openAndRecord(a, first);
    openAndRecord(screen("b"), second);
    Navigator::replaceStack(screen("gate"));
    EXPECT_EQ(Navigator::depth(), 1);
    EXPECT_EQ(Navigator::top()->objectName(), "gate");
    WAIT_UNTIL(first.has_value() && second.has_value(), 5000);
    EXPECT_FALSE(first->isValid());
    EXPECT_FALSE(second->isValid());
    EXPECT_FALSE(Navigator::isMounted(a));
    // The page is not necessarily deleted within replaceStack(), so its end is waited for.
    WAIT_UNTIL(a.isNull(), 5000);
}

TEST(Navigator, PoppingAScreenBelowTheTopClosesTheOnesAboveIt)
{
    NavigatorHost host;
    Navigator::replaceStack(screen("home"));
    std::optional<QVariant> lower, upper;
    QWidget *a = screen("a");
    openAndRecord(a, lower);
    openAndRecord(screen("b"), upper);
    // The stack is home, a, b. Popping `a` takes it from three screens to one; "done" goes to the
    // opener of `a` alone, while the opener of `b` gets an invalid QVariant.
    Navigator::pop(a, QStringLiteral("done"));
    WAIT_UNTIL(lower.has_value() && upper.has_value(), 5000);
    EXPECT_EQ(*lower, QVariant(QStringLiteral("done")));
    EXPECT_FALSE(upper->isValid());
    EXPECT_EQ(Navigator::depth(), 1);
}

TEST(PrimaryButton, DisabledWithoutActionAndWhileLoading)
{
    int presses = 0;
    PrimaryButton button(QStringLiteral("Save"));
    button.resize(300, 50);
    button.show();
    EXPECT_FALSE(button.isEnabled()) << "no action";

    button.setOnPressed([&] { ++presses; });
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(presses, 1);

    button.setLoading(true);
    EXPECT_FALSE(button.isEnabled());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(button.findChild<QWidget *>(QStringLiteral("primaryButtonProgress"))->isVisible());

    button.setLoading(false);
    EXPECT_FALSE(button.findChild<QWidget *>(QStringLiteral("primaryButtonProgress"))->isVisible());
}

// Work for a button that stays pending until open(), and fails if that was open(true). While it
// waits, `runs` is one ahead of `resumed`.
class Gate : public QObject {
    Q_OBJECT
public:
    void open(bool fail = false)
    {
        // Set before the signal, because the waiting task reads it as soon as it resumes, which
        // can be during the emit.
        m_fail = fail;
        emit opened();
    }
    QCoro::Task<void> wait()
    {
        ++runs;
        co_await qCoro(this, &Gate::opened);
        // Counted before the throw, so a failing run counts as resumed too.
        ++resumed;
        if (m_fail)
            throw AppException(QStringLiteral("editor failed"));
    }
    int runs = 0;
    int resumed = 0;
signals:
    void opened();

private:
    bool m_fail = false;
};

TEST(GuardedAsyncButton, IgnoresPressesWhileRunningAndPassesAFailureOn)
{
    Gate gate;
    GuardedAsyncButton button(QStringLiteral("Add Item"), QStringLiteral("+"), [&] { return gate.wait(); });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(button.isRunning());
    EXPECT_FALSE(button.isEnabled());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(gate.runs, 1);
    gate.open();
    WAIT_UNTIL(!button.isRunning(), 5000);
    EXPECT_TRUE(button.isEnabled());

    std::exception_ptr failure;
    // Kept in a named variable: the coroutine reaches its captures through the lambda object,
    // which has to exist until the coroutine has finished.
    auto pressed = [&]() -> QCoro::Task<void> {
        try {
            co_await button.press();
        } catch (...) {
            failure = std::current_exception();
        }
    };
    pressed();
    gate.open(true);
    WAIT_UNTIL(failure != nullptr, 5000);
    EXPECT_TRUE(button.isEnabled());
    // The first click and press() make two; the click made while the button was running added
    // none.
    EXPECT_EQ(gate.runs, 2);
}

TEST(GuardedAsyncButton, ButtonGoneWhileRunningIsLeftAlone)
{
    Gate gate;
    // On the heap so it can be deleted while its action waits; the gate outlives it and can still
    // resume the task.
    auto *button = new GuardedAsyncButton(QStringLiteral("Add"), QString(), [&] { return gate.wait(); });
    QTest::mouseClick(button, Qt::LeftButton);
    delete button;
    gate.open(); // resumes after the button is gone: must not touch it
    // Shows that the task really went on after the delete, so the test cannot pass just because
    // nothing ran.
    WAIT_EQ(gate.resumed, 1, 5000);
    EXPECT_EQ(gate.runs, 1);
}

TEST(MessageBar, ANewBarReplacesTheOneOnScreen)
{
    QWidget window;
    window.resize(600, 400);
    window.show();
    MessageBar::show(&window, QStringLiteral("first"));
    EXPECT_EQ(MessageBar::currentText(&window), "first");
    MessageBar::show(&window, QStringLiteral("second"), {.durationMs = 2000, .icon = QStringLiteral("L")});
    EXPECT_EQ(MessageBar::currentText(&window), "second");
    MessageBar::clear(&window);
    // Empty text after one clear(): the first bar does not come back once the second is gone.
    EXPECT_EQ(MessageBar::currentText(&window), "");
}

#include "NavigatorTest.moc"
