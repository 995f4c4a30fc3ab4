// The sign-in screen and the code screen, typed into and clicked as a person would.
#include "FakeAuthServer.h"
#include "WidgetTest.h"
#include "WorkspaceFixture.h"
#include "screens/auth/LoginScreen.h"
#include "screens/auth/OtpVerificationScreen.h"
#include "services/auth/SupabaseAuthService.h"
#include "theme/AppColors.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// A missing widget is recorded as a failure and returned as null, and the test runs on. labelText
// and click check for that; a test that uses the result directly relies on the widget being there.
template <typename T = QWidget>
T *child(QWidget *screen, const char *name)
{
    T *found = screen ? screen->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    EXPECT_TRUE(found) << "no " << name;
    return found;
}

// A hidden label reads as empty, so a comparison with "" holds both for a message that was cleared
// and for one no longer shown. isVisible() is also false under a hidden parent, so the screen must
// be on show for any text to be read.
QString labelText(QWidget *screen, const char *name)
{
    auto *label = child<QLabel>(screen, name);
    return label && label->isVisible() ? label->text() : QString();
}

void click(QWidget *screen, const char *name)
{
    settleEvents();
    if (QWidget *w = child(screen, name))
        QTest::mouseClick(w, Qt::LeftButton);
}

// Looks up the focused widget anew for each digit, so the code spreads over the boxes only because
// each box passes the focus on. The first box must have the focus beforehand. The screen itself is
// not used, so null will do.
void typeCode(OtpVerificationScreen *screen, const QString &digits)
{
    settleEvents();
    for (QChar digit : digits)
        QTest::keyClicks(QApplication::focusWidget(), QString(digit));
    Q_UNUSED(screen);
}

class SignIn : public WorkspaceFixture {};

} // namespace

TEST_F(SignIn, EmailCheckModesAndTheirMessages)
{
    signIn({});
    auto *login = new LoginScreen;
    Navigator::replaceStack(login);
    auto *email = child<QLineEdit>(login, "emailField");
    QTest::keyClicks(email, QStringLiteral("owner@shop"));
    click(login, "mainButton");
    EXPECT_EQ(labelText(login, "errorText"), "Please enter a valid email address");
    EXPECT_EQ(child<QLabel>(login, "errorText")->palette().color(QPalette::WindowText), AppColors::error);
    EXPECT_EQ(Navigator::depth(), 1) << "nothing was sent";

    QTest::keyClicks(email, QStringLiteral(".in"));
    EXPECT_EQ(labelText(login, "errorText"), "") << "typing clears the message";

    // Password mode: the link flips the mode, keeps the typed e-mail and clears the message.
    email->clear();
    // A fresh message is needed here, as the one before was already cleared by typing; otherwise
    // the link would have nothing to clear.
    QTest::keyClicks(email, QStringLiteral("bad"));
    click(login, "mainButton");
    ASSERT_FALSE(labelText(login, "errorText").isEmpty());
    click(login, "modeLink");
    EXPECT_TRUE(login->isPasswordMode());
    EXPECT_EQ(labelText(login, "errorText"), "");
    EXPECT_EQ(email->text(), "bad");
    EXPECT_TRUE(child(login, "passwordField")->isVisible());
    EXPECT_EQ(child<QPushButton>(login, "modeLink")->text(), "Use email code instead");
    EXPECT_EQ(labelText(login, "footnote"), "Use this only for a reusable review or staff login.");
    email->clear();
    // With a valid address the e-mail check passes, so the empty password is what gets reported.
    QTest::keyClicks(email, QStringLiteral("a@b.co"));
    click(login, "mainButton");
    EXPECT_EQ(labelText(login, "errorText"), "Please enter the password");
    click(login, "modeLink");
    EXPECT_FALSE(child(login, "passwordField")->isVisible());
    EXPECT_EQ(labelText(login, "footnote"), "We will send a verification code\nto your email address");
}

TEST_F(SignIn, TwoPanesFromAWindowWidthOf900)
{
    signIn({});
    auto *login = new LoginScreen;
    Navigator::replaceStack(login);
    // 900 is the narrowest window with two panes and 899 the widest with one, so the two sizes
    // together pin the boundary.
    host->resize(900, 700);
    WAIT_UNTIL(child(login, "loginWide")->isVisible(), 5000);
    // What was typed stays through every change of layout: the one form moves between pages.
    auto *email = child<QLineEdit>(login, "emailField");
    QTest::keyClicks(email, QStringLiteral("owner@example.test"));
    host->resize(899, 700);
    WAIT_UNTIL(child(login, "loginNarrow")->isVisible(), 5000);
    EXPECT_FALSE(child(login, "loginWide")->isVisible());
    EXPECT_TRUE(email->isVisible());
    // Being visible is not enough: the field must have moved into the page now shown, together
    // with its text.
    EXPECT_TRUE(child(login, "loginNarrow")->isAncestorOf(email));
    host->resize(1200, 700);
    WAIT_UNTIL(child(login, "loginWide")->isVisible(), 5000);
    EXPECT_TRUE(child(login, "loginWide")->isAncestorOf(email));
    EXPECT_TRUE(email->isVisible());
    EXPECT_EQ(email->text(), "owner@example.test");
    // A second field of this name would mean a form per layout, and typed text could then be left
    // behind in the hidden one.
    EXPECT_EQ(login->findChildren<QLineEdit *>(QStringLiteral("emailField")).size(), 1);
}

TEST_F(SignIn, CodeSignInOfANewUserReachesTheCreateOrJoinScreen)
{
    signIn({});
    auto *login = new LoginScreen;
    Navigator::replaceStack(login);
    screenshot(QStringLiteral("login"));
    const QString email = TestBackend::uniqueEmail(QStringLiteral("newcomer"));
    // Typed with blanks around it and in capitals. The code screen must show the trimmed,
    // lower-case address.
    QTest::keyClicks(child(login, "emailField"), QStringLiteral("  ") + email.toUpper() + QStringLiteral(" "));
    click(login, "mainButton");
    WAIT_UNTIL(qobject_cast<OtpVerificationScreen *>(Navigator::top()), 15000);
    auto *otp = qobject_cast<OtpVerificationScreen *>(Navigator::top());
    EXPECT_EQ(labelText(otp, "sentTo"), "Enter the 6-digit code sent to\n" + email.toLower());
    EXPECT_EQ(labelText(otp, "resendCountdown"), "Resend code in 60s");
    EXPECT_FALSE(login->isBusy()) << "the button is ready again behind the code screen";
    screenshot(QStringLiteral("otp"));

    // A wrong code: the message in red under the boxes, the digits stay.
    const QString code = mailedCode(email);
    ASSERT_EQ(code.size(), 6);
    // The mailed code could by chance be 000000, so the wrong one is chosen to differ from it in
    // either case.
    const QString wrong = code == "000000" ? "111111" : "000000";
    // The test sets no focus here: the digits land in the boxes only if the code screen gave its
    // first box the focus when it opened.
    typeCode(otp, wrong);
    // Waits for both the message and the end of the check, so that the right code is not typed
    // while the wrong one is still being verified.
    WAIT_UNTIL(!labelText(otp, "errorText").isEmpty() && !otp->isVerifying(), 15000);
    EXPECT_EQ(otp->code(), wrong);

    // The right code, typed box by box after clearing them, signs in without a button press.
    for (int i = 5; i >= 0; --i) {
        auto *box = child<QLineEdit>(otp, QStringLiteral("otpBox%1").arg(i).toLatin1().constData());
        box->clear();
    }
    // Clearing the boxes from code does not bring the focus back to the start, and typeCode begins
    // wherever the focus is.
    child(otp, "otpBox0")->setFocus();
    typeCode(otp, code);
    WAIT_EQ(pageName(), QStringLiteral("BusinessAccessScreen"), 20000);
    // A depth of 1 shows that the sign-in and code screens were replaced, not left underneath
    // where Back would return to them.
    EXPECT_EQ(Navigator::depth(), 1);
}

TEST_F(SignIn, CodeSignInOfAMemberReachesTheWorkspace)
{
    const TestUser member = newUser(QStringLiteral("member"));
    // Makes the user a member of a business first. That membership is why the sign-in below must
    // end in the workspace and not on the create-or-join screen.
    signInAsMember(member, {QStringLiteral("create_invoice")});
    signIn({}); // nobody signed in on this device
    auto *login = new LoginScreen;
    Navigator::replaceStack(login);
    QTest::keyClicks(child(login, "emailField"), member.email);
    click(login, "mainButton");
    WAIT_UNTIL(qobject_cast<OtpVerificationScreen *>(Navigator::top()), 15000);
    child(Navigator::top(), "otpBox0")->setFocus();
    typeCode(nullptr, mailedCode(member.email));
    WAIT_EQ(pageName(), QStringLiteral("HomeShell"), 20000);
}

TEST_F(SignIn, PasswordSignIn)
{
    const TestUser user = newUser(QStringLiteral("staff"));
    // Stores a bcrypt hash of a password that begins and ends with a blank. The first try below
    // leaves the blanks out and must fail, the second types them and must succeed; a screen that
    // trimmed its input would fail the second.
    TestBackend::admin()->exec("UPDATE auth.users SET encrypted_password = extensions.crypt($2, extensions.gen_salt('bf'))"
                               " WHERE id = $1::uuid",
                               {user.id.toUtf8(), QByteArrayLiteral(" review pass ")});
    signIn({});
    auto *login = new LoginScreen;
    Navigator::replaceStack(login);
    click(login, "modeLink");
    QTest::keyClicks(child(login, "emailField"), user.email.toUpper());
    QTest::keyClicks(child(login, "passwordField"), QStringLiteral("review pass"));
    click(login, "mainButton");
    WAIT_UNTIL(!login->isBusy() && !labelText(login, "errorText").isEmpty(), 15000);

    // The blanks around a password are part of it.
    auto *password = child<QLineEdit>(login, "passwordField");
    password->clear();
    QTest::keyClicks(password, QStringLiteral(" review pass "));
    click(login, "mainButton");
    WAIT_EQ(pageName(), QStringLiteral("BusinessAccessScreen"), 20000);
}

// A refused request is said under the form in the sign-in service's words (a code that expired
// plainly), one that nothing answers in the screen's own; the screen stays, ready again.
TEST_F(SignIn, FailuresAreSaidUnderTheFormInTheServicesWords)
{
    FakeAuthServer server;
    server.answer("/auth/v1/otp", 422, R"({"error_code":"email_address_not_authorized","msg":"Email address is not allowed"})");
    server.answer("/auth/v1/token", 400, R"({"error":"invalid_grant","error_description":"Invalid login credentials"})");
    server.answer("/auth/v1/verify", 403, R"({"error_code":"otp_expired","msg":"Token has expired or is invalid"})");
    signIn({}, server.url());

    auto *login = new LoginScreen;
    Navigator::replaceStack(login);
    QTest::keyClicks(child(login, "emailField"), QStringLiteral("owner@example.test"));
    click(login, "mainButton");
    // Both conditions are needed: the screen is also idle before the request goes out, and the
    // count rises before the reply has been handled.
    WAIT_UNTIL(server.count("/auth/v1/otp") == 1 && !login->isBusy(), 5000);
    EXPECT_EQ(labelText(login, "errorText"), "Email address is not allowed");
    EXPECT_EQ(Navigator::top(), login) << "no code screen without a sent code";

    click(login, "modeLink");
    // The address typed for the code request is still in its field, so only the password is
    // missing.
    QTest::keyClicks(child(login, "passwordField"), QStringLiteral("secret"));
    click(login, "mainButton");
    WAIT_UNTIL(server.count("/auth/v1/token") == 1 && !login->isBusy(), 5000);
    EXPECT_EQ(labelText(login, "errorText"), "Invalid login credentials");
    EXPECT_EQ(Navigator::top(), login);
    EXPECT_TRUE(child(login, "modeLink")->isEnabled());

    // Opened by hand, because the refused request above never led to a code screen.
    auto *otp = new OtpVerificationScreen(QStringLiteral("owner@example.test"));
    Navigator::push(otp);
    child(otp, "otpBox0")->setFocus();
    typeCode(otp, QStringLiteral("123456"));
    WAIT_UNTIL(server.count("/auth/v1/verify") == 1 && !otp->isVerifying(), 5000);
    // Unlike the two refusals before, the service's text is not passed on: the otp_expired reply
    // appears in the screen's plainer wording.
    EXPECT_EQ(labelText(otp, "errorText"), "This code has expired or is wrong. Request a new code.");
    EXPECT_EQ(Navigator::top(), otp);

    // Nothing answers: the screen's own words.
    signIn({}, QStringLiteral("http://127.0.0.1:9"));
    // Runs the countdown down by hand, one call per second of it, so the resend link appears
    // without a minute's wait.
    for (int i = 0; i < OtpVerificationScreen::resendAfterSeconds; ++i)
        otp->advanceCountdown();
    click(otp, "resendLink");
    WAIT_EQ(labelText(otp, "errorText"), QStringLiteral("Failed to resend OTP. Please try again."), 15000);
    // After the failure the link has its usual text and can be pressed, so the person can try
    // again at once.
    EXPECT_EQ(child<QPushButton>(otp, "resendLink")->text(), "Resend Code");
    EXPECT_TRUE(child(otp, "resendLink")->isEnabled());
}

TEST_F(SignIn, CodeBoxesTakeOneDigitAndBackspaceStepsBack)
{
    FakeAuthServer server; // holds every request
    signIn({}, server.url());
    // A bare screen at the bottom of the stack, so that the code screen is pushed on top of
    // another one, as in use.
    Navigator::replaceStack(new QWidget);
    auto *otp = new OtpVerificationScreen(QStringLiteral("a@b.co"));
    Navigator::push(otp);
    auto *first = child<QLineEdit>(otp, "otpBox0");
    first->setFocus();
    QTest::keyClicks(first, QStringLiteral("x"));
    EXPECT_EQ(first->text(), "");
    QTest::keyClicks(first, QStringLiteral("1"));
    EXPECT_EQ(first->text(), "1");
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "otpBox1");
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("3"));
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "otpBox3");
    // After 1, 2 and 3 the focus is in the empty fourth box. Backspace there steps back to the
    // third and removes its 3, so one key press does both.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    EXPECT_EQ(child<QLineEdit>(otp, "otpBox2")->text(), "");
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "otpBox2");
    child(otp, "otpBox0")->setFocus();
    // Emptied from code, so that the key press that follows meets an empty first box with no box
    // before it. The 2 next to it must survive.
    child<QLineEdit>(otp, "otpBox0")->clear();
    QTest::keyClick(child(otp, "otpBox0"), Qt::Key_Backspace);
    EXPECT_EQ(child<QLineEdit>(otp, "otpBox1")->text(), "2") << "Backspace in the empty first box does nothing";
    EXPECT_FALSE(child(otp, "verifyButton")->isEnabled()) << "the code is not complete";

    // A pasted code is spread over the boxes: people paste codes.
    child<QLineEdit>(otp, "otpBox0")->insert(QStringLiteral("123456"));
    WAIT_EQ(child<QLineEdit>(otp, "otpBox5")->text(), QStringLiteral("6"), 5000);
    EXPECT_EQ(otp->code(), "123456");
}

TEST_F(SignIn, ACodeIsVerifiedOnceAtATime)
{
    FakeAuthServer server; // the verification never answers
    signIn({}, server.url());
    Navigator::replaceStack(new QWidget);
    auto *otp = new OtpVerificationScreen(QStringLiteral("a@b.co"));
    Navigator::push(otp);
    child(otp, "otpBox0")->setFocus();
    typeCode(otp, QStringLiteral("123456"));
    // The request is held but still counted, so this wait ends while the check is running, which
    // is the state the rest of the test needs.
    WAIT_EQ(server.count("/auth/v1/verify"), 1, 5000);
    EXPECT_TRUE(otp->isVerifying());
    EXPECT_FALSE(child(otp, "verifyButton")->isEnabled());

    // Correcting the last box completes the code again while the first check runs.
    auto *last = child<QLineEdit>(otp, "otpBox5");
    last->setFocus();
    // The box is filled, so Backspace removes its own 6. The 7 then makes the code 123457,
    // complete once more.
    QTest::keyClick(last, Qt::Key_Backspace);
    QTest::keyClicks(last, QStringLiteral("7"));
    // A second check would have been sent before this later request of the same client.
    SupabaseAuthService::sendEmailOtp(QStringLiteral("a@b.co"));
    WAIT_EQ(server.count("/auth/v1/otp"), 1, 5000);
    EXPECT_EQ(server.count("/auth/v1/verify"), 1);
}

TEST_F(SignIn, ResendCountdownThenANewCode)
{
    FakeAuthServer server;
    server.answer("/auth/v1/otp", 200, "{}");
    signIn({}, server.url());
    Navigator::replaceStack(new QWidget);
    auto *otp = new OtpVerificationScreen(QStringLiteral("a@b.co"));
    Navigator::push(otp);
    EXPECT_TRUE(otp->isCountdownRunning());
    EXPECT_FALSE(child(otp, "resendLink")->isVisible());
    // 59 steps take the 60 seconds to 1, the last value shown as a countdown. The single step
    // after the loop swaps it for the link.
    for (int i = 0; i < 59; ++i)
        otp->advanceCountdown();
    EXPECT_EQ(labelText(otp, "resendCountdown"), "Resend code in 1s");
    EXPECT_FALSE(child(otp, "resendLink")->isVisible());
    otp->advanceCountdown();
    EXPECT_FALSE(otp->isCountdownRunning());
    auto *link = child<QPushButton>(otp, "resendLink");
    EXPECT_TRUE(link->isVisible());
    EXPECT_EQ(link->text(), "Resend Code");
    QTest::mouseClick(link, Qt::LeftButton);
    WAIT_EQ(barText(), QStringLiteral("Code sent again"), 5000);
    // Exactly one request: opening the code screen sends none by itself, and the click sends one.
    EXPECT_EQ(server.count("/auth/v1/otp"), 1);
    EXPECT_EQ(labelText(otp, "resendCountdown"), "Resend code in 60s");
    EXPECT_TRUE(otp->isCountdownRunning());

    // Back to the sign-in screen: the countdown stops with the screen.
    click(otp, "backButton");
    // The screen was pushed over the bare one, so going back must leave just that one.
    EXPECT_EQ(Navigator::depth(), 1);
}
