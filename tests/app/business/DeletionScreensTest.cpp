// Deleting a business and an account through their screens, with the code mailed by the local
// backend: what each confirmation refuses, the end state of the database, and where each ends.
#include "BusinessWorld.h"
#include "WidgetTest.h"
#include "WorkspaceFixture.h"
#include "screens/business/DeletionScreen.h"
#include "widgets/CodeBoxes.h"

#include <QLineEdit>

namespace {

class Deletion : public WorkspaceFixture {
protected:
    // Puts a blank page at the bottom of a fresh stack first, so that the screen has a page
    // beneath it and nothing is left over from an earlier push. The type parameter hands the
    // caller back its own screen type.
    template <typename Screen>
    Screen *push(Screen *screen)
    {
        Navigator::replaceStack(new QWidget);
        Navigator::push(screen);
        settleEvents();
        return screen;
    }

    // Types the six digits into the boxes, as a person would.
    static void enterCode(DeletionScreen *screen, const QString &code)
    {
        CodeBoxes *boxes = screen->findChild<CodeBoxes *>();
        // A failed assertion here returns from this helper only; the calling test carries on and
        // fails at its next wait.
        ASSERT_TRUE(boxes);
        boxes->boxes().first()->setFocus();
        // Empties what an earlier code left behind, since a test may enter a wrong code first and
        // the right one after it.
        for (QLineEdit *box : boxes->boxes())
            box->clear();
        boxes->boxes().first()->setFocus();
        QTest::keyClicks(boxes->boxes().first(), code.left(1));
        // Each digit is sent to its own box by index, so the typing does not depend on the screen
        // moving the focus along.
        for (int i = 1; i < code.size(); ++i)
            QTest::keyClicks(boxes->boxes().at(i), code.mid(i, 1));
    }

    // The statement must take the id as its one parameter, $1.
    static qint64 rows(const QByteArray &sql, const QString &id) { return BusinessWorld::count(sql, {id.toUtf8()}); }
};

} // namespace

// Walks the whole deletion: the name must match, then a wrong code is refused, then the right one
// deletes. A second business of the same owner shows that nothing else is removed and gives the
// owner somewhere to land.
TEST_F(Deletion, ABusinessGoesWithItsDataAndTheOwnerLandsInTheOtherOne)
{
    const TestUser owner = newUser(QStringLiteral("delbiz"));
    const TestUser member = newUser(QStringLiteral("delbizmember"));
    signIn(owner);
    const QString kept = createBusiness(QStringLiteral("Kept Traders"));
    const QString doomed = createBusiness(QStringLiteral("Asha Traders"));
    // With a second member in it, the doomed business has a membership row that is not the
    // owner's, and that one must disappear too.
    BusinessWorld::join(owner.id, doomed, member.id, member.email, {QStringLiteral("add_item")});
    // The business to be deleted is made the active one, so the deletion also has to move the
    // owner to another.
    awaitTask(TeamService::loadContext(doomed));
    ASSERT_EQ(TeamService::activeBusinessId(), doomed);

    // An unnamed business is never confirmed by an empty field.
    auto *unnamed = push(new DeleteBusinessScreen(doomed, QString()));
    EXPECT_FALSE(unnamed->nameMatches());
    EXPECT_FALSE(child<QAbstractButton>(unnamed, "sendCodeButton")->isEnabled());

    auto *screen = push(new DeleteBusinessScreen(doomed, QStringLiteral("Asha Traders")));
    type(screen, "confirmField", "Asha");
    EXPECT_FALSE(child<QAbstractButton>(screen, "sendCodeButton")->isEnabled());
    // Outer spaces and letter case are ignored, so this matches "Asha Traders", while the shorter
    // "Asha" above did not.
    type(screen, "confirmField", "  asha TRADERS ");
    ASSERT_TRUE(child<QAbstractButton>(screen, "sendCodeButton")->isEnabled());
    click(screen, "sendCodeButton");
    // Step 0 asks for the name, step 1 for the mailed code, and step 2 is the deletion itself.
    WAIT_EQ(screen->step(), 1, 20000);
    // Read as soon as the step changes, while the countdown to a new code still stands at its full
    // length.
    EXPECT_EQ(screen->secondsLeft(), DeletionScreen::resendAfterSeconds);
    QString code;
    // The condition assigns as it polls: it asks for the mail again until a code has arrived, and
    // leaves that code in the variable.
    WAIT_UNTIL(!(code = mailedCode(owner.email)).isEmpty(), 20000);

    // Picks a code that is certain to be wrong: "000000", or "111111" in the one case where the
    // mailed code is "000000".
    enterCode(screen, code == "000000" ? "111111" : "000000");
    WAIT_EQ(screen->errorText(), QStringLiteral("Invalid code. Please try again."), 20000);
    // A wrong code keeps the screen on the code step with the business still stored, so the right
    // code can be typed into the same boxes.
    EXPECT_EQ(screen->step(), 1);
    EXPECT_EQ(rows("SELECT count(*) FROM businesses WHERE id = $1", doomed), 1);

    enterCode(screen, code);
    WAIT_UNTIL(qobject_cast<AuthGate *>(Navigator::top()), 30000);
    EXPECT_EQ(rows("SELECT count(*) FROM businesses WHERE id = $1", doomed), 0);
    EXPECT_EQ(rows("SELECT count(*) FROM business_memberships WHERE business_id = $1", doomed), 0);
    EXPECT_EQ(rows("SELECT count(*) FROM business_profiles WHERE business_id = $1", doomed), 0);
    EXPECT_EQ(rows("SELECT count(*) FROM businesses WHERE id = $1", kept), 1) << "another business is untouched";
    EXPECT_EQ(rows("SELECT count(*) FROM business_profiles WHERE business_id = $1", kept), 1);
    EXPECT_EQ(TeamService::activeBusinessId(), kept);
}

// The deletion must run to its end, and the active business must change, even when the screen that
// started it is closed halfway.
TEST_F(Deletion, ClosingTheScreenWhileTheBusinessIsDeletedStillLeavesIt)
{
    const TestUser owner = newUser(QStringLiteral("delclose"));
    signIn(owner);
    const QString kept = createBusiness(QStringLiteral("Other Shop"));
    const QString doomed = createBusiness(QStringLiteral("Closing Shop"));
    awaitTask(TeamService::loadContext(doomed));
    auto *screen = push(new DeleteBusinessScreen(doomed, QStringLiteral("Closing Shop")));
    type(screen, "confirmField", "Closing Shop");
    click(screen, "sendCodeButton");
    WAIT_EQ(screen->step(), 1, 20000);
    QString code;
    WAIT_UNTIL(!(code = mailedCode(owner.email)).isEmpty(), 20000);
    enterCode(screen, code);
    // Closed as soon as the deletion starts.
    WAIT_UNTIL(screen->step() == 2, 20000);
    Navigator::pop(screen);
    // From here the test looks at the database and TeamService instead of the screen, which has
    // been taken off the stack and must not be used again.
    WAIT_UNTIL(rows("SELECT count(*) FROM businesses WHERE id = $1", doomed) == 0, 30000);
    WAIT_EQ(TeamService::activeBusinessId(), kept, 20000);
}

// The account's own business goes with it, while a business it had merely joined stays with its
// owner.
TEST_F(Deletion, AnAccountGoesWithItsBusinessesAndEndsAtSignIn)
{
    const TestUser owner = newUser(QStringLiteral("delacct"));
    const TestUser other = newUser(QStringLiteral("delacctother"));
    // A business is created for whoever is signed in, so the other user signs in first to own one,
    // and the account to be deleted signs in last.
    signIn(other);
    const QString othersBusiness = createBusiness(QStringLiteral("Not Mine"));
    signIn(owner);
    const QString owned = createBusiness(QStringLiteral("Mine"));
    BusinessWorld::join(other.id, othersBusiness, owner.id, owner.email, {QStringLiteral("add_item")});

    auto *screen = push(new DeleteAccountScreen);
    type(screen, "confirmField", "someone@else.in");
    // Unlike the business screen, the button can be pressed with a wrong entry here; the mismatch
    // is reported on pressing, and the screen stays at step 0.
    click(screen, "sendCodeButton");
    EXPECT_EQ(screen->errorText(), "Entered email does not match your account");
    EXPECT_EQ(screen->step(), 0);
    // Padded and in upper case, it still counts as the account's address.
    type(screen, "confirmField", "  " + owner.email.toUpper() + " ");
    click(screen, "sendCodeButton");
    WAIT_EQ(screen->step(), 1, 20000);
    QString code;
    WAIT_UNTIL(!(code = mailedCode(owner.email)).isEmpty(), 20000);
    enterCode(screen, code);
    WAIT_EQ(pageName(), QStringLiteral("LoginScreen"), 30000);
    EXPECT_EQ(rows("SELECT count(*) FROM auth.users WHERE id = $1", owner.id), 0);
    EXPECT_EQ(rows("SELECT count(*) FROM businesses WHERE id = $1", owned), 0);
    // Covers both memberships at once: the one in the deleted business and the one in the business
    // that stays.
    EXPECT_EQ(rows("SELECT count(*) FROM business_memberships WHERE user_id = $1", owner.id), 0);
    EXPECT_EQ(rows("SELECT count(*) FROM businesses WHERE id = $1", othersBusiness), 1) << "a joined business stays";
    // No team context may outlive the account, or the next person to sign in would start with it.
    EXPECT_FALSE(TeamService::currentContext());
}
