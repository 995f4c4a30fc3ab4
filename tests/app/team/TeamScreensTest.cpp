// The team screens against the local backend: invite through the editor, the member joins with
// the code, the owner edits, removes and deletes the member.
#include "BackendClient.h"
#include "BusinessWorld.h"
#include "RealtimeChannel.h"
#include "RealtimeClient.h"
#include "WidgetTest.h"
#include "WorkspaceFixture.h"
#include "models/Permissions.h"
#include "screens/team/AddTeamMemberScreen.h"
#include "screens/team/TeamMembersScreen.h"
#include "services/team/TeamService.h"
#include "widgets/ConfirmDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>

namespace {

class TeamScreens : public WorkspaceFixture {
protected:
    // A missing root or label gives "(none)", so a comparison fails with a readable text instead
    // of reading through a null pointer.
    QString shown(QWidget *root, const char *name)
    {
        auto *label = root ? root->findChild<QLabel *>(name) : nullptr;
        return label ? label->text() : QStringLiteral("(none)");
    }

    // The dialog may not be open yet when this is called, so it is polled for until it is visible,
    // and pending events are handled before the click.
    void answerDialog(bool confirm)
    {
        ConfirmDialog *dialog = nullptr;
        WAIT_UNTIL((dialog = host->findChild<ConfirmDialog *>()) && dialog->isVisible(), 5000);
        settleEvents();
        QTest::mouseClick(dialog->findChild<QWidget *>(confirm ? "confirmButton" : "cancelButton"), Qt::LeftButton);
    }

    // A channel that is listed may still be joining, so both the name and the joined state must
    // match.
    static bool teamChannelJoined()
    {
        for (RealtimeChannel *channel : BackendClient::instance().realtime().channels())
            if (channel->name() == TeamService::teamChannelName() && channel->state() == RealtimeChannel::State::Joined)
                return true;
        return false;
    }

    // Reads the stored row through the admin connection, past the app. A column name cannot be a
    // bound parameter, so it is joined into the statement and callers pass fixed names; the email
    // is bound. The cast makes every type comparable as text, a boolean as "true" or "false", and
    // "(gone)" means that no row is left.
    QString memberColumn(const QString &email, const QByteArray &column)
    {
        const PgResult row = TestBackend::admin()->exec(
            "SELECT " + column + "::text FROM business_memberships WHERE invite_email = $1", {email.toUtf8()});
        return row.rows() ? row.text(0, 0) : QStringLiteral("(gone)");
    }
};

} // namespace

TEST_F(TeamScreens, InviteJoinEditRemoveAndDelete)
{
    const TestUser owner = newUser(QStringLiteral("teamowner"));
    const TestUser member = newUser(QStringLiteral("teammember"));
    signIn(owner);
    const QString businessId = createBusiness(QStringLiteral("Iyer Stores"));
    auto *team = new TeamMembersScreen;
    Navigator::replaceStack(team);
    WAIT_UNTIL(!team->isLoading(), 20000);
    EXPECT_TRUE(team->findChild<QWidget *>("teamEmpty"));
    EXPECT_EQ(shown(team, "totalCount"), "0");

    click(team, "addMemberButton");
    auto *editor = qobject_cast<AddTeamMemberScreen *>(Navigator::top());
    ASSERT_TRUE(editor);
    // Each row passes the checks of the rows before it and fails the next one, which fixes their
    // order: name, email present, email form, permissions. An ending of one letter is refused,
    // while ".co" gets through to the permission check.
    struct Refusal {
        const char *name;
        const char *email;
        const char *message;
    } refusals[] = {
        {" ", "a@b.in", "Please enter the member's name"},
        {"Ravi", "", "Please enter the member's email address"},
        {"Ravi", "ravi@example.c", "Please enter a valid email address"},
        {"Ravi", "ravi@example.co", "Please select at least one permission"},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.message);
        // The fields are emptied first so that no text from the previous row remains.
        child<QLineEdit>(editor, "nameField")->clear();
        child<QLineEdit>(editor, "emailField")->clear();
        type(editor, "nameField", r.name);
        type(editor, "emailField", r.email);
        click(editor, "saveButton");
        EXPECT_EQ(barText(), r.message);
    }
    // One key is ticked now, so the "at least one" check passes and the payment rule is the next
    // to refuse.
    click(editor, "tile_receive_payment");
    click(editor, "saveButton");
    EXPECT_EQ(barText(), "Select Assigned Collections or All Unpaid Invoices for payment access");
    // Full control is ticked first to show that the preset takes away what it does not include,
    // leaving exactly its two keys.
    click(editor, "tile_full_control");
    click(editor, "preset_cashier");
    EXPECT_EQ(editor->selectedKeys(), (QStringList{Permissions::receivePayment, Permissions::allUnpaid}));
    type(editor, "nameField", "Ravi Kumar");
    // The capitals and spaces are there to show what the editor does to the address before it is
    // sent.
    type(editor, "emailField", "  " + member.email.toUpper() + " ");
    click(editor, "saveButton");
    // A second press while the first is on its way invites nobody twice.
    click(editor, "saveButton");
    WAIT_UNTIL(editor->inviteCode().has_value(), 20000);
    // The role filter leaves out a membership of the owner, so one row means one invitation.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM business_memberships WHERE business_id = $1 AND role = 'member'",
                                   {businessId.toUtf8()}),
              1);
    EXPECT_EQ(memberColumn(member.email, "invite_email"), member.email.toLower()) << "sent trimmed, in lower case";
    const QString code = shown(editor, "inviteCodeText");
    EXPECT_EQ(code, *editor->inviteCode());
    click(editor, "copyCodeButton");
    EXPECT_EQ(QApplication::clipboard()->text(), code);
    click(editor, "doneButton");
    // The list must be back on top, done loading and holding the new row, since first() below
    // needs a member.
    WAIT_UNTIL(Navigator::top() == team && !team->isLoading() && team->members().size() == 1, 20000);
    EXPECT_EQ(shown(team, "pendingCount"), "1");
    EXPECT_EQ(TeamMembersScreen::menuEntries(team->members().first()), (QStringList{"code", "edit", "remove"}));
    team->showInviteCode(team->members().first());
    auto *dialog = team->findChild<QDialog *>("inviteCodeDialog");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(shown(dialog, "inviteCodeText"), code);
    click(dialog, "closeButton");

    // The member claims the code with their own account; the open list hears of it on the team
    // channel, as the workspace listens.
    TeamService::listenForTeamChanges([](const QString &) {});
    // The join must be complete before the claim, because a broadcast sent earlier would not reach
    // this channel.
    WAIT_UNTIL(teamChannelJoined(), 20000);
    // The claim runs in the database as the member, without the screen taking part. The function
    // can run without an SQL error and still refuse in its answer, hence the two checks.
    const SqlOutcome joined = runAs(member.id, "SELECT public.claim_business_invite_code($1)", {code.toUtf8()});
    ASSERT_TRUE(joined.ok) << joined.message.toStdString();
    ASSERT_TRUE(joined.json().value("success").toBool()) << joined.first.toStdString();
    WAIT_UNTIL(!team->isLoading() && team->members().first().isActive(), 20000);
    EXPECT_EQ(shown(team, "activeCount"), "1");
    EXPECT_EQ(shown(team, "permissionSummary"), "Record Received Payments • View All Unpaid Invoices");

    team->editMember(team->members().first());
    editor = qobject_cast<AddTeamMemberScreen *>(Navigator::top());
    ASSERT_TRUE(editor && editor->isEditMode());
    // The editor works out the preset from the stored keys. Ticking one more tile by hand clears
    // the selection, although detectPreset() would still name these keys cashier.
    EXPECT_EQ(editor->selectedPreset(), QStringLiteral("cashier"));
    click(editor, "tile_add_item");
    EXPECT_FALSE(editor->selectedPreset());
    // The invitation left the switch on, so one click stores false, as checked after the save.
    click(editor, "hideSensitiveSwitch");
    click(editor, "saveButton");
    WAIT_UNTIL(Navigator::top() == team, 20000);
    WAIT_UNTIL(memberColumn(member.email, "permissions").contains("add_item"), 20000);
    EXPECT_EQ(memberColumn(member.email, "hide_sensitive_data"), "false");

    WAIT_UNTIL(!team->isLoading(), 20000);
    team->removeMember(team->members().first());
    answerDialog(false);
    // Gives anything the dialog set off a chance to run before the status is read.
    settleEvents();
    EXPECT_EQ(memberColumn(member.email, "status"), "active") << "a cancelled removal calls nothing";
    team->removeMember(team->members().first());
    answerDialog(true);
    // Removing keeps the row and only marks it as revoked; the row goes away with the separate
    // delete step below.
    WAIT_EQ(memberColumn(member.email, "status"), QStringLiteral("revoked"), 20000);
    WAIT_UNTIL(!team->isLoading() && team->members().first().isRevoked(), 20000);
    EXPECT_EQ(TeamMembersScreen::menuEntries(team->members().first()), (QStringList{"delete"}));

    // This time the row itself goes, so memberColumn() finds nothing and the list ends up empty.
    team->deleteMember(team->members().first());
    answerDialog(true);
    WAIT_EQ(memberColumn(member.email, "status"), QStringLiteral("(gone)"), 20000);
    WAIT_UNTIL(!team->isLoading() && team->members().isEmpty(), 20000);
}
