// The member operations against the local backend: what the owner may do, what is announced on
// the team channel and when, joining by code, leaving, and creating and deleting businesses.
#include "AnswerDroppingProxy.h"
#include "BusinessWorld.h"
#include "TaskFailure.h"
#include "TeamTestSupport.h"
#include "TestBackend.h"
#include "services/team/TeamService.h"
#include "utils/AppException.h"

#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Reads the database directly, so the checks see what was really stored and not what TeamService
// reports. The params fill $1, $2 and so on in order; numeric ids are passed as text.
qint64 count(const QByteArray &sql, const QList<PgParam> &params)
{
    return BusinessWorld::count(sql, params);
}

} // namespace

// A second member listens from before the first change, so the recorded actions show both what was
// announced and what was not.
TEST(TeamMembership, OwnerOperationsAreAnnouncedOnlyAfterTheyHappened)
{
    ZENTU_REQUIRE_BACKEND();
    const Person owner = Person::create(), member = Person::create();
    const QString business = createBusiness(owner, QStringLiteral("Asha Traders"));
    const qint64 memberId = joinBusiness(owner, business, member, {QStringLiteral("add_item")});
    TeamPeer peer(member, business);
    ASSERT_TRUE(peer.waitUntilJoined());

    Session session(owner);
    // The operations below need a loaded context: without one the owner rule refuses them, even
    // for the real owner.
    awaitTask(TeamService::loadContext(business));
    const Person invitee = Person::create();
    const TeamMember invited = awaitTask(TeamService::addTeamMember(
        QStringLiteral("Ravi"), invitee.email, {QStringLiteral("create_invoice")}, true));
    // The id is optional and is dereferenced further down, so the test must stop here if it is
    // missing.
    ASSERT_TRUE(invited.id);
    EXPECT_TRUE(invited.isInvited());
    // A missing code is treated like an empty one, so either of them fails the check.
    EXPECT_FALSE(invited.inviteCode.value_or(QString()).isEmpty());
    EXPECT_EQ(invited.permissions, QStringList{"create_invoice"});

    const QList<TeamMember> members = awaitTask(TeamService::getTeamMembers());
    ASSERT_EQ(members.size(), 2) << "the owner's own membership is not listed";
    EXPECT_EQ(members.at(0).id, invited.id) << "newest first";
    EXPECT_EQ(members.at(1).id, memberId);
    EXPECT_TRUE(members.at(1).hasJoined);

    // Replaces "add_item" with "create_order" and turns off hiding of sensitive data; the query
    // after it checks both in the same row.
    awaitTask(TeamService::updateTeamMember(memberId, {QStringLiteral("create_order")}, false));
    EXPECT_EQ(count("SELECT count(*) FROM business_memberships WHERE id = $1 AND permissions = '{create_order}' "
                    "AND NOT hide_sensitive_data",
                    {QByteArray::number(memberId)}),
              1);
    // A refused change is not announced.
    EXPECT_FALSE(shownFailureOf(TeamService::updateTeamMember(987654321, {}, false)).isEmpty());
    // Removing keeps the row and marks it 'revoked'. Deleting, which follows on the same
    // membership, takes the row away, so the count drops from one to zero.
    awaitTask(TeamService::removeTeamMember(*invited.id));
    EXPECT_EQ(count("SELECT count(*) FROM business_memberships WHERE id = $1 AND status = 'revoked'",
                    {QByteArray::number(*invited.id)}),
              1);
    awaitTask(TeamService::deleteTeamMember(*invited.id));
    EXPECT_EQ(count("SELECT count(*) FROM business_memberships WHERE id = $1", {QByteArray::number(*invited.id)}), 0);

    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.actions.size() >= 3; }, 15000)) << peer.actions.join(',').toStdString();
    // Six calls change or try to change something or read the list, yet three actions arrive. The
    // invitation and the refused update would show up as extra entries if they were announced.
    EXPECT_EQ(peer.actions, (QStringList{"permissions_changed", "member_removed", "member_deleted"}));
}

// A business created, or a member invited, whose answer was lost as the connection broke is sent
// again by the network layer itself, and made once.
TEST(TeamMembership, ABusinessOrInvitationWhoseAnswerWasLostIsMadeOnce)
{
    ZENTU_REQUIRE_BACKEND();
    const Person owner = Person::create(), invitee = Person::create();
    Session session(owner);
    // Counts the requests that begin with this method and path. Creating a business and inviting a
    // member both match it, so the counter runs on across the two halves of the test.
    AnswerDroppingProxy network(QUrl(TestBackend::url()), "POST /api/v1/app/businesses");
    // Sends the REST calls through the proxy. If they went straight to the backend, no answer
    // would be dropped and the counter would stay at zero.
    qputenv("ZENTU_API_URL", (network.url() + QStringLiteral("/api/v1")).toUtf8());

    // The connection is cut after the request was passed on but before its answer comes back, so
    // the client cannot know whether the business was made.
    network.dropNextAnswers(1, AnswerDroppingProxy::Cut::BeforeTheAnswer);
    const QString business =
        awaitTask(TeamService::createBusiness(QStringLiteral("Asha Traders"))).value("business_id").toString();
    EXPECT_EQ(network.markedRequests(), 2) << "sent again by the network layer";
    EXPECT_EQ(count("SELECT count(*) FROM businesses WHERE owner_id = $1", {owner.id.toUtf8()}), 1);
    // The id in the answer to the repeated request must be that of the one existing row, not just
    // any id.
    ASSERT_EQ(count("SELECT count(*) FROM businesses WHERE id = $1 AND owner_id = $2",
                    {business.toUtf8(), owner.id.toUtf8()}),
              1);

    awaitTask(TeamService::loadContext(business));
    network.dropNextAnswers(1, AnswerDroppingProxy::Cut::BeforeTheAnswer);
    const TeamMember invited = awaitTask(
        TeamService::addTeamMember(QStringLiteral("Ravi"), invitee.email, {QStringLiteral("create_invoice")}, true));
    // The count is cumulative: two requests for the business plus two for the invitation, each
    // pair being the lost one and its repetition.
    EXPECT_EQ(network.markedRequests(), 4) << "sent again by the network layer";
    EXPECT_FALSE(invited.inviteCode.value_or(QString()).isEmpty());
    // The owner has a membership as well, with another role. Restricting the query to 'member'
    // leaves the invitation alone to be counted.
    EXPECT_EQ(count("SELECT count(*) FROM business_memberships WHERE business_id = $1 AND role = 'member'",
                    {business.toUtf8()}),
              1);
}

TEST(TeamMembership, OnlyTheOwnerManagesMembersAndOnlyWithABusiness)
{
    ZENTU_REQUIRE_BACKEND();
    const Person owner = Person::create(), member = Person::create();
    const QString business = createBusiness(owner, QStringLiteral("Asha Traders"));
    // The member holds "full_control" on purpose: even that key does not stand in for ownership
    // when members are managed.
    const qint64 memberId = joinBusiness(owner, business, member, {QStringLiteral("full_control")});

    {
        Session session(member);
        awaitTask(TeamService::loadContext(business));
        EXPECT_EQ(shownFailureOf(TeamService::addTeamMember("X", "x@example.test", {}, true)),
                  QStringLiteral("Only the business owner can add members"));
        EXPECT_EQ(shownFailureOf(TeamService::updateTeamMember(memberId, {}, true)),
                  QStringLiteral("Only the business owner can update members"));
        EXPECT_EQ(shownFailureOf(TeamService::removeTeamMember(memberId)),
                  QStringLiteral("Only the business owner can remove members"));
        EXPECT_EQ(shownFailureOf(TeamService::deleteTeamMember(memberId)),
                  QStringLiteral("Only the business owner can delete members"));
        EXPECT_EQ(shownFailureOf(TeamService::deleteBusiness(business)),
                  QStringLiteral("Only the business owner can delete a business"));
        // The membership is still active with its original permissions, so none of the refused
        // calls took partial effect.
        EXPECT_EQ(count("SELECT count(*) FROM business_memberships WHERE id = $1 AND status = 'active' "
                        "AND permissions = '{full_control}'",
                        {QByteArray::number(memberId)}),
                  1);
    }
    {
        // Signed in without a loaded context: nobody is known to own anything, so the owner
        // rule refuses before anything is sent.
        Session session(owner);
        // Reading the list without a context yields an empty list, while the changing calls below
        // fail with a message.
        EXPECT_TRUE(awaitTask(TeamService::getTeamMembers()).isEmpty());
        EXPECT_EQ(shownFailureOf(TeamService::addTeamMember("X", "x@example.test", {}, true)),
                  QStringLiteral("Only the business owner can add members"));
        EXPECT_EQ(shownFailureOf(TeamService::removeTeamMember(memberId)),
                  QStringLiteral("Only the business owner can remove members"));
        EXPECT_EQ(shownFailureOf(TeamService::deleteBusiness(business)),
                  QStringLiteral("Only the business owner can delete a business"));
        EXPECT_EQ(count("SELECT count(*) FROM businesses WHERE id = $1", {business.toUtf8()}), 1);
    }
}

// The stored business decides what the next load opens, so a refused code must leave no trace
// there.
TEST(TeamMembership, JoiningByCodeStoresOnlyAClaimedBusiness)
{
    ZENTU_REQUIRE_BACKEND();
    const Person owner = Person::create(), joiner = Person::create();
    const QString business = createBusiness(owner, QStringLiteral("Asha Traders"));
    // Creates the invitation without accepting it; the joiner becomes a member only through the
    // code below.
    const QString code = BusinessWorld::invite(owner.id, business, joiner.email, {QStringLiteral("add_item")});
    Session session(joiner);

    // A wrong code is an ordinary answer with "success" false and a reason. It does not throw, so
    // callers have to look at the fields.
    const QJsonObject refused = awaitTask(TeamService::joinTeamByCode(QStringLiteral("NOPE-0000")));
    EXPECT_FALSE(refused.value("success").toBool());
    EXPECT_EQ(refused.value("reason").toString(), QStringLiteral("invalid_code"));
    EXPECT_FALSE(QSettings().contains(TeamService::activeBusinessKey));

    // The code is passed in lower case and must still be accepted.
    const QJsonObject joined = awaitTask(TeamService::joinTeamByCode(code.toLower()));
    EXPECT_TRUE(joined.value("success").toBool());
    // Joining itself stores the business, before any context is loaded. The load after it takes no
    // argument and finds its way to this business through the stored id.
    EXPECT_EQ(QSettings().value(TeamService::activeBusinessKey).toString(), business);
    EXPECT_EQ(awaitTask(TeamService::loadContext()).activeBusinessId, business);
    EXPECT_TRUE(TeamService::isMember());
}

// Two outcomes of the first call are told apart: a refusal is final and is shown to the user,
// whereas a missing function leads on to "leave_team".
TEST(TeamMembership, LeavingFallsBackOnlyWhenTheFunctionIsMissing)
{
    ZENTU_REQUIRE_BACKEND();
    const Person owner = Person::create(), member = Person::create();
    const QString business = createBusiness(owner, QStringLiteral("Asha Traders"));
    const QString other = createBusiness(Person::create(), QStringLiteral("Other Shop"));
    joinBusiness(owner, business, member, {QStringLiteral("add_item")});

    // The owner cannot leave: the refusal is the answer, "leave_team" is never tried and nothing
    // is announced.
    {
        // No answer is prepared here; the proxy serves only to record which functions are called.
        FunctionOutageProxy proxy;
        Session session(owner, proxy.url());
        awaitTask(TeamService::loadContext(business));
        EXPECT_EQ(shownFailureOf(TeamService::leaveTeam()),
                  QStringLiteral("The owner cannot leave their own business"));
        EXPECT_FALSE(proxy.calledFunctions.contains(QStringLiteral("leave_team"))) << proxy.calledFunctions.join(',').toStdString();
        EXPECT_EQ(TeamService::activeBusinessId(), business);
    }
    // A backend without "leave_active_business": "leave_team" leaves, the context reloads.
    {
        FunctionOutageProxy proxy;
        // Only this one function is reported missing. Loading the context and "leave_team" still
        // reach the backend.
        proxy.answer(QStringLiteral("leave_active_business"),
                     FunctionOutageProxy::missing(QStringLiteral("leave_active_business")));
        Session session(member, proxy.url());
        awaitTask(TeamService::loadContext(business));
        ASSERT_TRUE(TeamService::isMember());
        awaitTask(TeamService::leaveTeam());
        EXPECT_TRUE(proxy.calledFunctions.contains(QStringLiteral("leave_team")));
        // This was the member's only business, so the reloaded context has none left.
        EXPECT_FALSE(TeamService::hasAnyBusiness());
        // Asks only for an active membership, so the check holds whether leaving marks the row or
        // removes it.
        EXPECT_EQ(count("SELECT count(*) FROM business_memberships WHERE business_id = $1 AND user_id = $2 "
                        "AND status = 'active'",
                        {business.toUtf8(), member.id.toUtf8()}),
                  0);
    }
    EXPECT_FALSE(other.isEmpty());
}

// With two memberships the test can tell leaving one business from leaving them all.
TEST(TeamMembership, AMemberLeavesTheActiveBusinessOnly)
{
    ZENTU_REQUIRE_BACKEND();
    const Person ownerA = Person::create(), ownerB = Person::create(), member = Person::create();
    const QString businessA = createBusiness(ownerA, QStringLiteral("Asha Traders"));
    const QString businessB = createBusiness(ownerB, QStringLiteral("Bharat Stores"));
    joinBusiness(ownerA, businessA, member, {QStringLiteral("add_item")});
    joinBusiness(ownerB, businessB, member, {QStringLiteral("add_item")});

    // The owner of B listens from outside, joined before the member leaves, so that the
    // announcement finds a listener.
    TeamPeer ownerPeer(ownerB, businessB);
    ASSERT_TRUE(ownerPeer.waitUntilJoined());
    Session session(member);
    // B is chosen explicitly because leaveTeam() takes no business and acts on the active one.
    awaitTask(TeamService::loadContext(businessB));
    awaitTask(TeamService::leaveTeam());
    // The leaver may no longer send on the team channel; the database tells the owner.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ownerPeer.actions.isEmpty(); }, 15000));
    EXPECT_EQ(ownerPeer.actions, QStringList{"member_left"});
    // Leaving has already reloaded the context: the remaining business A is now active without a
    // call to loadContext() here.
    const TeamContext context = *TeamService::currentContext();
    EXPECT_EQ(context.activeBusinessId, businessA);
    ASSERT_EQ(context.availableBusinesses.size(), 1);
    // Counted over all of the member's businesses: of the two active memberships, the one in A
    // remains.
    EXPECT_EQ(count("SELECT count(*) FROM business_memberships WHERE user_id = $1 AND status = 'active'",
                    {member.id.toUtf8()}),
              1);
}

TEST(TeamMembership, CreatingAndDeletingABusiness)
{
    ZENTU_REQUIRE_BACKEND();
    const Person owner = Person::create();
    Session session(owner);

    // A name of nothing but spaces counts as missing. The refusal must come without side effects,
    // so there is still no context afterwards.
    EXPECT_EQ(shownFailureOf(TeamService::createBusiness(QStringLiteral("   "))),
              QStringLiteral("Business name is required"));
    EXPECT_FALSE(TeamService::currentContext());

    const QJsonObject created = awaitTask(TeamService::createBusiness(QStringLiteral("Chai Point")));
    const QString business = created.value("business_id").toString();
    ASSERT_FALSE(business.isEmpty());
    // Creating also opens the business: context and stored id are in place without a separate
    // load.
    EXPECT_EQ(TeamService::activeBusinessId(), business);
    EXPECT_EQ(TeamService::currentContext()->activeBusinessName, QStringLiteral("Chai Point"));
    EXPECT_TRUE(TeamService::isOwner());
    EXPECT_EQ(QSettings().value(TeamService::activeBusinessKey).toString(), business);

    // Deleting is allowed here because creating the business has left the user with an owner
    // context for it.
    awaitTask(TeamService::deleteBusiness(business));
    EXPECT_EQ(count("SELECT count(*) FROM businesses WHERE id = $1", {business.toUtf8()}), 0);
}

// The business exists once the creating call has answered, so a failing load afterwards must not
// be reported as a failed creation.
TEST(TeamMembership, ACreatedBusinessOpensEvenWhenItsContextCannotBeLoaded)
{
    ZENTU_REQUIRE_BACKEND();
    const Person owner = Person::create();
    // The context reads go to an unreachable backend; the REST service still answers.
    Session session(owner, QStringLiteral("http://127.0.0.1:9"));
    const QJsonObject created = awaitTask(TeamService::createBusiness(QStringLiteral("Chai Point")));
    const QString business = created.value("business_id").toString();
    ASSERT_FALSE(business.isEmpty());
    // The reads cannot have supplied this context. Its id, name and user have to come from the
    // creation itself, and the list holds just the new business, with the user as its owner.
    const TeamContext context = *TeamService::currentContext();
    EXPECT_EQ(context.activeBusinessId, business);
    EXPECT_EQ(context.activeBusinessName, QStringLiteral("Chai Point"));
    EXPECT_EQ(context.effectiveUserId, owner.id);
    ASSERT_EQ(context.availableBusinesses.size(), 1);
    EXPECT_TRUE(context.availableBusinesses.first().isOwner());
}
