// The team channel "business_<id>" against the local backend's realtime server: a broadcast is
// only a hint that the listening member checks with the backend, the channel follows the active
// business, and only members may use it.
#include "AwaitTask.h"
#include "TeamTestSupport.h"
#include "TestBackend.h"
#include "TestHttp.h"
#include "services/auth/SupabaseAuthService.h"
#include "services/core/RealtimeService.h"
#include "services/team/TeamEvents.h"
#include "services/team/TeamService.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Polls the client's channel list for up to 15 seconds and gives false when the time runs out. The
// channel name is read again on each poll, so after a switch the same helper waits for the new
// business's channel. Tests call it before they trigger a broadcast, so that the listener is
// already joined when the broadcast goes out.
bool teamChannelJoined()
{
    return QTest::qWaitFor([] {
        for (RealtimeChannel *channel : BackendClient::instance().realtime().channels())
            if (channel->name() == TeamService::teamChannelName() && channel->state() == RealtimeChannel::State::Joined)
                return true;
        return false;
    }, 15000);
}

// Sends the request over plain HTTP with the owner's own token instead of through TeamService, so
// the signed-in session stays the listener's. The path must start with a slash, because it is
// appended directly to "/api/v1".
TestReply asOwner(const Person &owner, const QByteArray &method, const QString &path, const QByteArray &body = {})
{
    return TestHttp(TestBackend::tokenFor(owner.id, owner.email)).request(method, "/api/v1" + path, body);
}

// The initializers run in declaration order, and each builds on those above it: the business needs
// the owner, and the two membership ids need the business and their person. Moving a field up
// would read a member that is not yet constructed.
struct Team {
    Person owner = Person::create(), removed = Person::create(), kept = Person::create();
    QString business = createBusiness(owner, QStringLiteral("Asha Traders"));
    qint64 removedId = joinBusiness(owner, business, removed, {QStringLiteral("add_item")});
    qint64 keptId = joinBusiness(owner, business, kept, {QStringLiteral("add_item")});
};

} // namespace

// Runs both kinds of removal twice, once with the affected member listening and once with a
// bystander, since the same broadcast must sign out the first and merely inform the second.
TEST(TeamChannel, ARemovalSignsOutOnlyTheMemberWhoLostTheBusiness)
{
    ZENTU_REQUIRE_BACKEND();
    const struct {
        const char *action;
        bool permanent;
        bool listenerIsRemoved;
    } cases[] = {{"member_removed", false, true},
                 {"member_removed", false, false},
                 {"member_deleted", true, true},
                 {"member_deleted", true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.action) + (c.listenerIsRemoved ? ", heard by the removed member"
                                                                   : ", heard by another member"));
        // Each case uses up a membership, so it starts from a new team rather than sharing one.
        const Team team;
        const Person &listener = c.listenerIsRemoved ? team.removed : team.kept;
        Session session(listener);
        // The context has to be loaded before listening, because the channel name is derived from
        // the active business.
        awaitTask(TeamService::loadContext(team.business));
        // An ordinary data subscription, opened so that there is something to close: the removed
        // member must end with no open keys, the other member must keep this one.
        RealtimeService::subscribe(QStringLiteral("items"), RealtimeService::callback([] {}), "business_id");
        QStringList heard;
        // The spy has to exist before the removal, as it records only signals emitted after it was
        // connected.
        QSignalSpy signedOut(&TeamService::events(), &TeamEvents::signedOutByRemoval);
        TeamService::listenForTeamChanges([&](const QString &action) { heard.append(action); });
        ASSERT_EQ(TeamService::teamChannelName(), QStringLiteral("business_") + team.business);
        ASSERT_TRUE(teamChannelJoined());

        // A plain removal fills the last placeholder with nothing and is announced as
        // "member_removed"; with "?permanent=true" appended the same endpoint deletes the
        // membership and "member_deleted" is announced.
        const QString path = QStringLiteral("/app/businesses/%1/members/%2%3")
                                 .arg(team.business)
                                 .arg(team.removedId)
                                 .arg(c.permanent ? "?permanent=true" : "");
        // The database announces the removal on the team channel.
        ASSERT_EQ(asOwner(team.owner, "DELETE", path).status, 200);

        if (c.listenerIsRemoved) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return signedOut.size() == 1; }, 15000));
            // The removed member's own callback is not run: the sign-out signal takes the place of
            // the action.
            EXPECT_TRUE(heard.isEmpty());
            EXPECT_FALSE(SupabaseAuthService::userId());
            EXPECT_FALSE(TeamService::currentContext());
            EXPECT_FALSE(QSettings().contains(TeamService::activeBusinessKey));
            EXPECT_TRUE(RealtimeService::openChannelKeys().isEmpty());
            EXPECT_TRUE(TeamService::teamChannelName().isEmpty());
        } else {
            // Waiting for the callback first gives the next checks meaning. A count of zero
            // sign-outs read before the broadcast was handled would prove nothing.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.isEmpty(); }, 15000));
            EXPECT_EQ(heard, QStringList{QString::fromLatin1(c.action)});
            EXPECT_EQ(signedOut.size(), 0);
            EXPECT_EQ(SupabaseAuthService::userId(), listener.id);
            EXPECT_EQ(TeamService::activeBusinessId(), team.business);
            // One key is expected although the team channel is joined too, so the count stands for
            // the "items" subscription alone.
            EXPECT_EQ(RealtimeService::openChannelKeys().size(), 1);
        }
    }
}

// The counterpart of the removal test: the same action name arrives, but the membership still
// exists, so the check with the backend must leave the session as it was.
TEST(TeamChannel, AForgedRemovalChangesNothing)
{
    ZENTU_REQUIRE_BACKEND();
    const Team team;
    // In this test the person called "removed" keeps an active membership throughout; nobody sends
    // the DELETE request.
    Session session(team.removed);
    awaitTask(TeamService::loadContext(team.business));
    QStringList heard;
    QSignalSpy signedOut(&TeamService::events(), &TeamEvents::signedOutByRemoval);
    TeamService::listenForTeamChanges([&](const QString &action) { heard.append(action); });
    ASSERT_TRUE(teamChannelJoined());

    // A fellow member (not the owner) claims a removal that never happened.
    TeamPeer fellow(team.kept, team.business);
    ASSERT_TRUE(fellow.waitUntilJoined());
    fellow.send(QStringLiteral("member_deleted"));
    // The action still reaches the callback even though the claim is untrue. That makes it the
    // sign that the hint was handled, after which the unchanged state can be checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.isEmpty(); }, 15000));
    EXPECT_EQ(signedOut.size(), 0);
    EXPECT_EQ(TeamService::activeBusinessId(), team.business);
    EXPECT_EQ(SupabaseAuthService::userId(), team.removed.id);
}

TEST(TeamChannel, APermissionsChangeReloadsTheContext)
{
    ZENTU_REQUIRE_BACKEND();
    const Team team;
    Session session(team.kept);
    awaitTask(TeamService::loadContext(team.business));
    // The starting point: "add_item" opens Items, so finding it closed at the end shows that the
    // context really changed.
    ASSERT_TRUE(TeamService::isSectionVisible(QStringLiteral("Items")));
    QStringList heard;
    TeamService::listenForTeamChanges([&](const QString &action) { heard.append(action); });
    ASSERT_TRUE(teamChannelJoined());

    // The PUT replaces the whole permission list. "add_item" is gone and "create_invoice" is
    // there, which closes Items and opens Billing.
    ASSERT_EQ(asOwner(team.owner, "PUT", QStringLiteral("/app/businesses/%1/members/%2").arg(team.business).arg(team.keptId),
                      R"({"permissions": ["create_invoice"], "hide_sensitive_data": true})")
                  .status,
              200);

    // The context is read right after this wait with no further waiting, so the test depends on
    // the reload being finished by the time the callback runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.isEmpty(); }, 15000));
    EXPECT_EQ(heard, QStringList{"permissions_changed"}) << "announced by the database";
    EXPECT_EQ(TeamService::currentContext()->permissions, QStringList{"create_invoice"});
    EXPECT_TRUE(TeamService::currentContext()->hideSensitiveData);
    EXPECT_TRUE(TeamService::isSectionVisible(QStringLiteral("Billing")));
    EXPECT_FALSE(TeamService::isSectionVisible(QStringLiteral("Items")));
}

// The signed-in member only listens here. What ends up in its list shows which of the other peers'
// broadcasts got through.
TEST(TeamChannel, ANonMemberCanNeitherJoinNorSend)
{
    ZENTU_REQUIRE_BACKEND();
    const Team team;
    Session session(team.kept);
    awaitTask(TeamService::loadContext(team.business));
    QStringList heard;
    TeamService::listenForTeamChanges([&](const QString &action) { heard.append(action); });
    ASSERT_TRUE(teamChannelJoined());

    // A newly created person without any membership, so the refusal comes at joining.
    TeamPeer stranger(Person::create(), team.business);
    EXPECT_TRUE(stranger.waitForRefusal());
    // A member removed since is refused too.
    TeamPeer former(team.removed, team.business);
    // This peer joins while still a member. The later send therefore goes out on a channel that
    // was opened legitimately, which tests the sending right and not just the joining right.
    ASSERT_TRUE(former.waitUntilJoined());
    ASSERT_EQ(asOwner(team.owner, "DELETE",
                      QStringLiteral("/app/businesses/%1/members/%2").arg(team.business).arg(team.removedId))
                  .status,
              200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.isEmpty(); }, 15000));
    EXPECT_EQ(heard, QStringList{"member_removed"}) << "the database's announcement";
    EXPECT_EQ(former.send(QStringLiteral("member_deleted")), RealtimeChannel::SendResult::Error);

    TeamPeer ownerPeer(team.owner, team.business);
    ASSERT_TRUE(ownerPeer.waitUntilJoined());
    // The owner's message also serves as a marker. Had the former member's "member_deleted" been
    // delivered, it would stand between the two expected entries and the exact list comparison
    // would fail.
    ownerPeer.send(QStringLiteral("member_left"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.size() >= 2; }, 15000));
    EXPECT_EQ(heard, (QStringList{"member_removed", "member_left"})) << "only the owner's broadcast arrives";
}

// The user is a member of A and the owner of B, so one switch covers both a change of channel and
// a change of role.
TEST(TeamChannel, TheChannelFollowsEverySwitchOfTheActiveBusiness)
{
    ZENTU_REQUIRE_BACKEND();
    const Person ownerA = Person::create(), user = Person::create(), memberB = Person::create();
    const QString businessA = createBusiness(ownerA, QStringLiteral("Asha Traders"));
    joinBusiness(ownerA, businessA, user, {QStringLiteral("add_item")});
    const QString businessB = createBusiness(user, QStringLiteral("Bharat Stores"));
    joinBusiness(user, businessB, memberB, {QStringLiteral("add_item")});

    Session session(user);
    awaitTask(TeamService::loadContext(businessA));
    QStringList heard;
    TeamService::listenForTeamChanges([&](const QString &action) { heard.append(action); });
    ASSERT_EQ(TeamService::teamChannelName(), QStringLiteral("business_") + businessA);
    ASSERT_TRUE(teamChannelJoined());

    ASSERT_TRUE(awaitTask(TeamService::switchBusiness(businessB)));
    EXPECT_EQ(TeamService::teamChannelName(), QStringLiteral("business_") + businessB);
    // The helper now looks for B's name, so this waits for the new channel and cannot be satisfied
    // by the one for A.
    ASSERT_TRUE(teamChannelJoined());
    EXPECT_EQ(BackendClient::instance().realtime().channels().size(), 1) << "the old channel was left";

    // One outside listener per business, each under an account other than the signed-in user's,
    // shows which channel an announcement really went to.
    TeamPeer peerA(ownerA, businessA), peerB(memberB, businessB);
    ASSERT_TRUE(peerA.waitUntilJoined());
    ASSERT_TRUE(peerB.waitUntilJoined());
    // Announcements go to the channel of the business they concern.
    awaitTask(TeamService::notifyTeamChange(QStringLiteral("permissions_changed")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !peerB.actions.isEmpty(); }, 15000));
    EXPECT_EQ(peerB.actions, QStringList{"permissions_changed"});

    // The two peers send different actions, so a message leaking over from A would be recognizable
    // by name in the list.
    peerA.send(QStringLiteral("permissions_changed"));
    peerB.send(QStringLiteral("member_left"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.isEmpty(); }, 15000));
    EXPECT_EQ(heard, QStringList{"member_left"}) << "nothing from the business left behind";
    // Still empty although this peer has just sent: neither B's announcements nor its own message
    // come back to it.
    EXPECT_TRUE(peerA.actions.isEmpty());

    // Announcing for a business other than the joined one uses a short-lived channel of its own.
    awaitTask(TeamService::notifyTeamChange(QStringLiteral("member_removed"), businessA));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !peerA.actions.isEmpty(); }, 15000));
    EXPECT_EQ(peerA.actions, QStringList{"member_removed"});
    // Announcing for A must not move the user's own channel, which stays with the active business.
    EXPECT_EQ(TeamService::teamChannelName(), QStringLiteral("business_") + businessB);
}
