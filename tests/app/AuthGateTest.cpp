// The start gate's decision and its pages, with the session and the context load played by
// the test so each outcome can be reached on purpose.
#include "AuthGate.h"
#include "BusinessApp.h"
#include "SignedInClient.h"
#include "WidgetTest.h"
#include "services/core/AppSession.h"
#include "utils/AppException.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QCoroSignal>
#include <gtest/gtest.h>

namespace {

// Holds a context load until the test lets it finish, with success or a failure text.
class PendingLoad : public QObject {
    Q_OBJECT
public:
    // `started` rises before the load suspends and `resumed` after it wakes, so a test can tell a
    // load that was asked for from one that has run on.
    int started = 0;
    int resumed = 0;
    // The failure is stored before the signal because load() reads it on waking. The signal isn't
    // remembered: a finish() with no load waiting releases nothing, and a later load still waits
    // for its own.
    void finish(std::optional<QString> failure = std::nullopt)
    {
        m_failure = std::move(failure);
        emit released();
    }
    QCoro::Task<void> load()
    {
        ++started;
        co_await qCoro(this, &PendingLoad::released);
        ++resumed; // the gate's own step follows at once, in the same turn
        if (m_failure)
            throw AppException(*m_failure);
    }
signals:
    void released();

private:
    std::optional<QString> m_failure;
};

// The gate's three sources, backed by plain fields. The client is process-wide and shut down with
// its Fake, so only one Fake should be alive at a time.
struct Fake {
    // The workspace's pages read through a client; none answers here (nothing listens on port 9).
    SignedInClient client{QStringLiteral("http://127.0.0.1:9"), QStringLiteral("key"), QString(), QString()};
    bool session = true;
    bool business = false;
    PendingLoad pending;

    AuthGate::Sources sources()
    {
        // The lambdas read the fields at each call, so a test can change `session` or `business`
        // under a running gate. They hold `this`, so the Fake has to outlive the gate; the tests
        // declare it first for that reason.
        return {[this] { return session; }, [this] { return pending.load(); }, [this] { return business; }};
    }
};

// The awaited load resumes through the event loop.
bool settled(const AuthGate &gate)
{
    // Gives false if the gate is still loading after 10 s, so a stuck load fails the test instead
    // of hanging it.
    return waitUntil([&] { return !gate.isLoading(); }, 10000);
}

QString pageName(const AuthGate &gate)
{
    return gate.currentPage() ? gate.currentPage()->objectName() : QString();
}

} // namespace

// Each row gives the two answers, the page they must lead to and how many context loads that
// takes. Without a session `business` plays no part and the load count stays 0.
TEST(AuthGate, ThreeOutcomesOfTheDecision)
{
    const struct {
        const char *name;
        bool session;
        bool business;
        const char *page;
        int loads;
    } cases[] = {
        {"no stored session", false, false, "LoginScreen", 0},
        {"session and a business", true, true, "HomeShell", 1},
        {"session without a business", true, false, "BusinessAccessScreen", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Fake fake;
        fake.session = c.session;
        fake.business = c.business;
        AuthGate gate(fake.sources(), nullptr);
        gate.show();
        // With a session the load is held open, so the loading page can be checked before finish()
        // lets the gate decide. Without one there is no load to release.
        if (c.session) {
            EXPECT_TRUE(gate.isLoading());
            EXPECT_EQ(pageName(gate), QStringLiteral("AuthGateLoading"));
            fake.pending.finish();
        }
        EXPECT_TRUE(settled(gate));
        EXPECT_EQ(gate.isSignedIn(), c.session);
        EXPECT_EQ(pageName(gate).toStdString(), c.page);
        EXPECT_TRUE(gate.currentPage()->isVisible());
        EXPECT_EQ(fake.pending.started, c.loads) << "no context load without a session";
    }
}

// The session disappears while the load is still pending. Both ways the load can end must lead to
// the sign-in page, so a lost session takes precedence over the error page.
TEST(AuthGate, AStoredSignInRefusedWhileLoadingEndsAtSignIn)
{
    for (const bool loadFails : {false, true}) {
        SCOPED_TRACE(loadFails ? "the load fails too" : "the load answers without a user");
        Fake fake;
        AuthGate gate(fake.sources(), nullptr);
        gate.show();
        // The gate has already started its load on the strength of a session, so this change is
        // seen only when it asks again after the load.
        fake.session = false; // the refresh was refused: the client dropped the session
        fake.pending.finish(loadFails ? std::optional<QString>(QStringLiteral("JWT expired")) : std::nullopt);
        EXPECT_TRUE(settled(gate));
        EXPECT_FALSE(gate.isSignedIn());
        EXPECT_EQ(pageName(gate), QStringLiteral("LoginScreen"));
    }
}

TEST(AuthGate, FailedLoadShowsTheErrorAndRetryLoadsAgain)
{
    Fake fake;
    fake.business = true;
    AuthGate gate(fake.sources(), nullptr);
    gate.resize(800, 600);
    gate.show();
    fake.pending.finish(QStringLiteral("Failed host lookup: backend unreachable"));
    // An assertion rather than an expectation, since the lines below look inside the page the gate
    // has settled on.
    ASSERT_TRUE(settled(gate));

    ASSERT_EQ(pageName(gate), QStringLiteral("BootstrapErrorScreen"));
    EXPECT_TRUE(gate.isSignedIn()) << "the session stays";
    EXPECT_EQ(gate.errorText(), QStringLiteral("Exception: Failed host lookup: backend unreachable"));
    auto *title = gate.currentPage()->findChild<QLabel *>(QStringLiteral("bootstrapErrorTitle"));
    auto *error = gate.currentPage()->findChild<QLabel *>(QStringLiteral("bootstrapErrorText"));
    auto *retry = gate.currentPage()->findChild<QPushButton *>(QStringLiteral("retryButton"));
    ASSERT_TRUE(title && error && retry);
    EXPECT_EQ(title->text(), QStringLiteral("Unable to load your business workspace"));
    EXPECT_EQ(error->text(), QStringLiteral("Exception: Failed host lookup: backend unreachable"));
    EXPECT_EQ(retry->text(), QStringLiteral("Retry"));
    // The window is 800 wide, so this shows that the frame keeps its own limit instead of
    // stretching with it.
    EXPECT_LE(gate.currentPage()->findChild<QFrame *>()->width(), 420);

    // The click is handled before mouseClick() returns, and the new load stays held. The checks
    // below therefore see the gate between the two loads: error cleared, loading page back, second
    // load started.
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_TRUE(gate.isLoading());
    EXPECT_FALSE(gate.errorText());
    EXPECT_EQ(pageName(gate), QStringLiteral("AuthGateLoading")) << "the spinner again while it reloads";
    EXPECT_EQ(fake.pending.started, 2);

    // Called without a failure, finish() also clears the text stored by the first attempt, so this
    // load succeeds and the gate goes on to the workspace.
    fake.pending.finish();
    ASSERT_TRUE(settled(gate));
    EXPECT_EQ(pageName(gate), QStringLiteral("HomeShell"));
    EXPECT_FALSE(gate.errorText());
}

// The gate is deleted while its load is suspended, and the load then ends with a failure. Waiting
// for `resumed` makes sure the late result really came through before the test ends; without it
// the test could pass with nothing having run.
TEST(AuthGate, ResultAfterTheGateLeftIsDropped)
{
    Fake fake;
    auto *gate = new AuthGate(fake.sources(), nullptr);
    // The gate was never shown, so this also pins down that constructing it is enough to start the
    // load.
    EXPECT_EQ(fake.pending.started, 1);
    delete gate;
    fake.pending.finish(QStringLiteral("late failure")); // must not touch the deleted gate
    WAIT_EQ(fake.pending.resumed, 1, 5000);
}

TEST(BusinessApp, RootViewTitleThemeAndGate)
{
    BusinessApp app;
    EXPECT_EQ(app.windowTitle(), QStringLiteral("Zentu"));
    EXPECT_EQ(app.currentScreen()->objectName(), QStringLiteral("AuthGate"));
    // The palette and the default locale belong to the whole process, so these checks show that
    // constructing the root view sets them.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0xF5, 0xF3, 0xF0));
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), QColor(0x6B, 0x5A, 0x4E));
    EXPECT_EQ(QLocale().name(), QStringLiteral("en_US"));
}

// Screens ask the session; the root view's gate answers: sign-in alone, or a new gate.
TEST(BusinessApp, AnswersTheSessionsRequestsToGoBackToTheStart)
{
    BusinessApp app;
    // A QPointer turns null when its widget is deleted, which lets the wait below prove that the
    // replaced gate is destroyed and not just hidden.
    QPointer<QWidget> firstGate = app.currentScreen();
    ASSERT_TRUE(qobject_cast<AuthGate *>(firstGate));

    AppSession::requestSignIn();
    EXPECT_EQ(app.currentScreen()->objectName(), QStringLiteral("LoginScreen"));
    WAIT_UNTIL(firstGate.isNull(), 5000);

    AppSession::requestRestart();
    // After a restart the screen is a gate again, with the sign-in page inside it; after
    // requestSignIn() the sign-in page was itself the screen. That is why the page name is read
    // through the gate here.
    auto *gate = qobject_cast<AuthGate *>(app.currentScreen());
    ASSERT_TRUE(gate);
    ASSERT_TRUE(settled(*gate));
    EXPECT_EQ(pageName(*gate), QStringLiteral("LoginScreen")) << "nobody is signed in here";
}

#include "AuthGateTest.moc"
