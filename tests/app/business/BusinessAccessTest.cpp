// Creating a business and joining one with an invite code, through the real REST service and
// database functions.
#include "WidgetTest.h"
#include "WorkspaceFixture.h"
#include "screens/business/BusinessAccessScreen.h"
#include "screens/business/CreateBusinessScreen.h"
#include "screens/team/JoinTeamScreen.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

class BusinessAccessFlow : public WorkspaceFixture {};

// Finds a widget by object name. A missing screen or widget is recorded as a failure but does not
// stop the test, and the caller gets null.
QWidget *child(QWidget *screen, const char *name)
{
    QWidget *found = screen ? screen->findChild<QWidget *>(QString::fromLatin1(name)) : nullptr;
    EXPECT_TRUE(found) << "no " << name;
    return found;
}

// Pending events are handled first, so that a page pushed just before is in place when the mouse
// event arrives. With no such widget there is no click, and child has already recorded the
// failure.
void click(QWidget *screen, const char *name)
{
    settleEvents();
    if (QWidget *w = child(screen, name))
        QTest::mouseClick(w, Qt::LeftButton);
}

} // namespace

TEST_F(BusinessAccessFlow, CreateABusinessThenItsSettingsAreTheOnlyScreen)
{
    const TestUser user = newUser(QStringLiteral("creator"));
    signIn(user);
    ASSERT_EQ(openGate()->objectName(), "BusinessAccessScreen");
    click(currentPage(), "createCard");
    ASSERT_TRUE(qobject_cast<CreateBusinessScreen *>(Navigator::top()));
    QWidget *create = Navigator::top();

    QTest::keyClicks(child(create, "businessNameField"), QStringLiteral("   "));
    click(create, "createButton");
    EXPECT_EQ(barText(), "Please enter the business name");

    // The field still holds the three blanks from the refused attempt unless the screen cleared
    // it, and this text ends in a blank too. The name expected below, "Sharma Traders", therefore
    // shows that the ends are trimmed.
    QTest::keyClicks(child(create, "businessNameField"), QStringLiteral("Sharma Traders "));
    click(create, "createButton");
    WAIT_EQ(Navigator::top()->objectName(), QStringLiteral("BusinessProfileScreen"), 20000);
    EXPECT_EQ(Navigator::depth(), 1) << "no way back to the access, create or join screens";
    EXPECT_EQ(TeamService::currentContext()->activeBusinessName, "Sharma Traders");

    // The onboarding page is the business profile: it opens the workspace once saved.
    QWidget *profile = Navigator::top();
    WAIT_UNTIL(profile->findChild<QWidget *>("saveButton"), 20000);
    type(profile, "phone", "98400 12345");
    type(profile, "email", "sharma@example.in");
    type(profile, "address", "12 MG Road, Pune");
    auto *state = profile->findChild<QComboBox *>("statePicker");
    ASSERT_TRUE(state);
    // setCurrentText changes the choice but does not emit activated, which Qt keeps for a choice
    // made by the user. The next line emits it by hand so that the screen reacts as it would to a
    // real pick.
    state->setCurrentText("Maharashtra");
    Q_EMIT state->activated(state->currentIndex());
    click(profile, "saveButton");
    WAIT_EQ(pageName(), QStringLiteral("HomeShell"), 20000);
}

TEST_F(BusinessAccessFlow, JoiningShowsEachRefusalAndThenOpensTheWorkspace)
{
    const TestUser member = newUser(QStringLiteral("joiner"));
    const TestUser stranger = newUser(QStringLiteral("stranger"));
    const TestUser owner = newUser(QStringLiteral("inviter"));
    // The owner signs in before the business and the invite are made, because neither helper is
    // told which account to act for.
    signIn(owner);
    createBusiness(QStringLiteral("Verma Hardware"));
    const QString code = invite(member.email, {QStringLiteral("add_item")});
    ASSERT_FALSE(code.isEmpty());

    // One refused attempt: the account that signs in, the text it types and the exact message
    // expected. The pointer refers to the accounts declared above, which outlive the array.
    struct Attempt {
        const TestUser *user;
        QString typed;
        QString message;
    } attempts[] = {
        {&owner, code, "You cannot join your own business through an invite."},
        {&stranger, code, "This invite code could not be claimed with the current account. Please log in with the "
                          "invited account and try again."},
        {&member, QStringLiteral("ZEN-NOPE00"), "Invalid or expired invite code. Please check and try again."},
        {&member, QString(), "Please enter the invite code"},
    };
    for (const Attempt &attempt : attempts) {
        SCOPED_TRACE(attempt.message.toStdString());
        signIn(*attempt.user);
        // The context is loaded again after each change of account, so that the join is judged by
        // this user's memberships and not by those of the account before. The new stack also gives
        // each attempt an empty code field.
        awaitTask(TeamService::loadContext());
        Navigator::replaceStack(new BusinessAccessScreen);
        click(Navigator::top(), "joinCard");
        QWidget *join = Navigator::top();
        ASSERT_TRUE(qobject_cast<JoinTeamScreen *>(join));
        QTest::keyClicks(child(join, "inviteCodeField"), attempt.typed);
        click(join, "joinButton");
        WAIT_EQ(barText(), attempt.message, 15000);
        EXPECT_TRUE(qobject_cast<JoinTeamScreen *>(Navigator::top())) << "a refusal keeps the screen open";
        // Clears the refusal so that the next attempt, or the successful join after the loop,
        // starts without an old message.
        MessageBar::clear(&*host);
    }

    // The invited account, with the code in small letters and blanks around it.
    signIn(member);
    awaitTask(TeamService::loadContext());
    Navigator::replaceStack(new BusinessAccessScreen);
    click(Navigator::top(), "joinCard");
    QTest::keyClicks(child(Navigator::top(), "inviteCodeField"), QStringLiteral(" ") + code.toLower() + QStringLiteral(" "));
    click(Navigator::top(), "joinButton");
    WAIT_EQ(barText(), QStringLiteral("Successfully joined the business!"), 15000);
    EXPECT_EQ(settledPage()->objectName(), "HomeShell");
    // A depth of one shows that the access and join screens are gone from the stack, so there is
    // no way back to them.
    EXPECT_EQ(Navigator::depth(), 1);
    EXPECT_TRUE(TeamService::isMember());
    EXPECT_EQ(TeamService::currentContext()->activeBusinessName, "Verma Hardware");

    // The same code again: already a member.
    Navigator::push(new JoinTeamScreen);
    // The code has been used by now, yet the answer must name the membership and not call the code
    // invalid or expired.
    QTest::keyClicks(child(Navigator::top(), "inviteCodeField"), code);
    click(Navigator::top(), "joinButton");
    WAIT_EQ(barText(), QStringLiteral("You are already a member of this business."), 15000);
}
