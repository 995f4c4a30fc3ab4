// Loading, choosing and switching the business context against the local backend, through
// "get_app_context" and, with the function made to fail, through the direct table reads.
#include "AwaitTask.h"
#include "BusinessWorld.h"
#include "TeamTestSupport.h"
#include "TestBackend.h"
#include "services/team/TeamService.h"

#include <QSettings>
#include <gtest/gtest.h>

namespace {

// A missing key and a stored empty text both come back as an empty string. Checks that must tell
// them apart ask QSettings whether it contains the key.
QString stored()
{
    return QSettings().value(TeamService::activeBusinessKey).toString();
}

// A user who first joined A (owned by someone else, as "add_item") and then created B.
struct TwoBusinesses {
    Person ownerA = Person::create();
    Person user = Person::create();
    // "foreign" belongs to a third person, and the user has no membership in it.
    QString businessA, businessB, foreign;
    qint64 membershipA = 0;

    // The order matters: joining A before creating B makes A's membership the older one. The tests
    // rely on that both for the order of the available businesses and for the one the direct reads
    // open.
    TwoBusinesses()
    {
        businessA = createBusiness(ownerA, QStringLiteral("Asha Traders"));
        membershipA = joinBusiness(ownerA, businessA, user, {QStringLiteral("add_item")});
        businessB = createBusiness(user, QStringLiteral("Bharat Stores"));
        foreign = createBusiness(Person::create(), QStringLiteral("Chetan Mart"));
    }
};

} // namespace

// The same sequence of loads runs once with the working function and once for each way it can
// fail. Apart from the business opened for a foreign id, the results must not depend on the path
// taken.
TEST(TeamContextLoad, ThroughTheFunctionAndThroughEachFallback)
{
    ZENTU_REQUIRE_BACKEND();
    const TwoBusinesses w;
    enum class Path { Function, Missing, Broken, NotAnObject };
    const struct {
        const char *name;
        Path path;
    } cases[] = {{"function answers", Path::Function},
                 {"function missing (PGRST202)", Path::Missing},
                 {"function fails (500)", Path::Broken},
                 {"reply is not an object", Path::NotAnObject}};

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new proxy for each case keeps the record of called functions short, so its first entry
        // belongs to this case's first load.
        FunctionOutageProxy proxy;
        const QString function = QStringLiteral("get_app_context");
        // Only the three failing paths get a prepared answer. For Path::Function none is set, and
        // the request is answered by the real function.
        if (c.path == Path::Missing)
            proxy.answer(function, FunctionOutageProxy::missing(function));
        if (c.path == Path::Broken)
            proxy.answer(function, {500, R"({"code":"XX000","message":"internal error"})"});
        if (c.path == Path::NotAnObject)
            proxy.answer(function, {200, "[]"});
        Session session(w.user, proxy.url());
        // A business stored by the previous case would be preferred by a load without an argument
        // and would hide the default choice that is checked next.
        QSettings().remove(TeamService::activeBusinessKey);

        // Nothing preferred: the owned business, though the membership of A is older.
        TeamContext context = awaitTask(TeamService::loadContext());
        // The function is tried first in each case, including those that then go on to the table
        // reads.
        EXPECT_EQ(proxy.calledFunctions.value(0), function);
        EXPECT_EQ(context.activeBusinessId, w.businessB);
        EXPECT_EQ(context.activeBusinessName, QStringLiteral("Bharat Stores"));
        EXPECT_TRUE(context.isOwner());
        EXPECT_EQ(context.effectiveUserId, w.user.id);
        ASSERT_EQ(context.availableBusinesses.size(), 2);
        EXPECT_EQ(context.availableBusinesses.at(0).businessId, w.businessA) << "oldest membership first";
        EXPECT_EQ(stored(), w.businessB);
        // The returned context and the one kept by the service must be equal, as later calls such
        // as effectiveUserId() answer from the kept one.
        EXPECT_EQ(TeamService::currentContext(), context);

        // A preferred business the user belongs to as a member.
        context = awaitTask(TeamService::loadContext(w.businessA));
        EXPECT_EQ(context.activeBusinessId, w.businessA);
        EXPECT_EQ(context.role, QStringLiteral("member"));
        EXPECT_EQ(context.permissions, QStringList{"add_item"});
        EXPECT_EQ(context.effectiveUserId, w.ownerA.id) << "members work on the owner's rows";
        // The context holds the membership id as text while joining returns a number, hence the
        // conversion.
        EXPECT_EQ(context.membershipId, QString::number(w.membershipA));
        EXPECT_EQ(TeamService::effectiveUserId(), w.ownerA.id);
        EXPECT_TRUE(TeamService::isMember());
        EXPECT_EQ(stored(), w.businessA);

        // The stored business is preferred when none is given.
        EXPECT_EQ(awaitTask(TeamService::loadContext()).activeBusinessId, w.businessA);

        // A business the user does not belong to is never opened: the function opens the first
        // owned business, the direct reads the first membership's.
        context = awaitTask(TeamService::loadContext(w.foreign));
        EXPECT_EQ(context.activeBusinessId, c.path == Path::Function ? w.businessB : w.businessA);
        // The foreign business must not merely stay closed; it must not be offered in the list of
        // choices either.
        for (const BusinessAccess &access : context.availableBusinesses)
            EXPECT_NE(access.businessId, w.foreign);
    }
}

// Having no business is a valid result and not a failure, with the function as well as without it.
TEST(TeamContextLoad, AUserWithoutBusinessesGetsTheirOwnerContext)
{
    ZENTU_REQUIRE_BACKEND();
    const Person loner = Person::create();
    for (const bool functionMissing : {false, true}) {
        FunctionOutageProxy proxy;
        if (functionMissing)
            proxy.answer(QStringLiteral("get_app_context"), FunctionOutageProxy::missing(QStringLiteral("get_app_context")));
        Session session(loner, proxy.url());
        // A stored id of a business this user does not belong to. It must neither be opened nor
        // survive the load.
        QSettings().setValue(TeamService::activeBusinessKey, QStringLiteral("0b7e6c1d-0000-4000-8000-000000000000"));

        const TeamContext context = awaitTask(TeamService::loadContext());
        EXPECT_EQ(context, TeamContext::owner(loner.id)) << "function missing: " << functionMissing;
        EXPECT_FALSE(TeamService::hasAnyBusiness());
        EXPECT_TRUE(TeamService::activeBusinessId().isEmpty());
        EXPECT_FALSE(QSettings().contains(TeamService::activeBusinessKey)) << "an empty business is not stored";
    }
}

// A load in which both ways fail has to throw and leave the kept context and the stored business
// untouched, so the user can go on working with what was loaded before.
TEST(TeamContextLoad, AFailingDirectLoadKeepsTheContextItHad)
{
    ZENTU_REQUIRE_BACKEND();
    const TwoBusinesses w;
    Session session(w.user);
    const TeamContext before = awaitTask(TeamService::loadContext(w.businessA));

    // The backend cannot be reached: neither the function nor the table reads answer.
    Session unreachable(w.user, QStringLiteral("http://127.0.0.1:9"));
    // No business is passed, so the stored one would be the preferred choice; the load fails
    // before any choice can be made.
    EXPECT_THROW(awaitTask(TeamService::loadContext()), std::exception);
    EXPECT_EQ(TeamService::currentContext(), before);
    EXPECT_EQ(stored(), w.businessA);
}

TEST(TeamContextSwitch, SwitchingLoadsTheChosenBusinessAndIgnoresASecondSwitch)
{
    ZENTU_REQUIRE_BACKEND();
    const TwoBusinesses w;
    Session session(w.user);
    // With nothing preferred this opens the owned business B, so the switch to A that follows is a
    // real change.
    awaitTask(TeamService::loadContext());
    ASSERT_EQ(TeamService::activeBusinessId(), w.businessB);

    EXPECT_TRUE(awaitTask(TeamService::switchBusiness(w.businessA)));
    EXPECT_EQ(TeamService::activeBusinessId(), w.businessA);
    EXPECT_EQ(stored(), w.businessA);
    EXPECT_TRUE(TeamService::isMember());

    // A second switch while the first runs is ignored; the first one lands.
    QCoro::Task<bool> first = TeamService::switchBusiness(w.businessB);
    // A QCoro task starts running when it is called, not when it is awaited. The switch is thus
    // already under way here and the flag is set.
    ASSERT_TRUE(TeamService::isSwitching());
    // The ignored switch reports false instead of throwing or queueing up, so a caller can tell it
    // from a switch that took place.
    EXPECT_FALSE(awaitTask(TeamService::switchBusiness(w.businessA)));
    // The task can be moved but not copied, so it is handed over to the waiting helper. Ending in
    // B rather than A proves that the ignored call had no late effect.
    EXPECT_TRUE(awaitTask(std::move(first)));
    EXPECT_FALSE(TeamService::isSwitching());
    EXPECT_EQ(TeamService::activeBusinessId(), w.businessB);
    EXPECT_EQ(stored(), w.businessB);

    // A switch that fails to load still frees the way for the next one.
    {
        Session unreachable(w.user, QStringLiteral("http://127.0.0.1:9"));
        EXPECT_THROW(awaitTask(TeamService::switchBusiness(w.businessA)), std::exception);
        // The flag must be cleared on the exception path too. If it stayed set, later switches
        // would be ignored like the second one above.
        EXPECT_FALSE(TeamService::isSwitching());
    }
}

TEST(TeamContextSwitch, ClearingForgetsTheContextAndTheStoredBusiness)
{
    ZENTU_REQUIRE_BACKEND();
    const TwoBusinesses w;
    Session session(w.user);
    // Starting as a member of A matters: the owner answers after clearing then differ from those
    // given before it.
    awaitTask(TeamService::loadContext(w.businessA));
    ASSERT_TRUE(TeamService::isMember());

    TeamService::clearPersistedState();
    EXPECT_FALSE(TeamService::currentContext());
    EXPECT_FALSE(QSettings().contains(TeamService::activeBusinessKey));
    // Without a context every question is answered as for an owner without a business.
    EXPECT_TRUE(TeamService::isOwner());
    EXPECT_FALSE(TeamService::isMember());
    EXPECT_FALSE(TeamService::hasAnyBusiness());
    EXPECT_TRUE(TeamService::activeBusinessId().isEmpty());
    // Only the team state is forgotten. The user is still signed in, and their own id becomes the
    // effective one in place of A's owner.
    EXPECT_EQ(TeamService::effectiveUserId(), w.user.id);
    // Without a context this key is granted, whereas the owner row in the rules table below
    // expects false for it once a context is loaded.
    EXPECT_TRUE(TeamService::hasPermission(QStringLiteral("full_control")));
    EXPECT_TRUE(TeamService::isSectionVisible(QStringLiteral("Team")));
}

// What each role and set of permission keys opens, with contexts loaded from the backend.
TEST(TeamContextRules, SectionsAndPaymentRulesByRoleAndKeys)
{
    ZENTU_REQUIRE_BACKEND();
    // The visible sections are collected in this order and compared as lists, so the expected
    // lists in the table have to follow it: Orders before Quotations, for example.
    const QStringList sections{"Home", "Dashboard", "Items", "Orders", "Quotations", "Billing", "Receive Payment",
                               "Customers & Suppliers", "Taxes", "Ledger", "Expenses", "Reports", "Settings",
                               "DizuRovuraza", "Team", "About"};
    // Team and Dashboard stay closed even to a member with "full_control", so the list for that
    // row is everything except those two.
    const QStringList allButOwnerOnly = [&] {
        QStringList list = sections;
        list.removeAll("Team");
        list.removeAll("Dashboard");
        return list;
    }();
    const struct {
        const char *name;
        bool owner;
        QStringList permissions;
        QStringList visible;
        // The expected answers, filled by position in the rows. fullControl is what
        // hasPermission("full_control") returns, which is false for the owner; the owner's access
        // does not depend on that key.
        bool fullControl, allUnpaid, assigned, manageInvoices;
    } cases[] = {
        {"owner", true, {}, sections, false, true, true, true},
        {"full_control", false, {"full_control"}, allButOwnerOnly, true, true, true, true},
        {"add_item", false, {"add_item"}, {"Home", "Items"}, false, false, false, false},
        {"receive_payment alone", false, {"receive_payment"}, {"Home"}, false, false, false, false},
        {"assigned collections", false, {"receive_payment", "view_assigned_collections"},
         {"Home", "Receive Payment"}, false, false, true, false},
        {"all unpaid invoices", false, {"receive_payment", "view_all_unpaid_invoices"},
         {"Home", "Receive Payment"}, false, true, false, false},
        {"unpaid invoices without receive_payment", false, {"view_all_unpaid_invoices"}, {"Home"}, false, false,
         false, false},
        {"quotations and orders", false, {"create_quotation", "create_order"}, {"Home", "Orders", "Quotations"},
         false, false, false, false},
        {"invoices", false, {"create_invoice"}, {"Home", "Billing"}, false, false, false, true},
        {"storefront", false, {"mini_commerce"}, {"Home", "DizuRovuraza"}, false, false, false, false},
    };

    // The rows share one owner and one business, but each member row invites a new person, so
    // permissions from one row cannot add to those of the next.
    const Person owner = Person::create();
    const QString business = createBusiness(owner, QStringLiteral("Asha Traders"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Person person = owner;
        if (!c.owner) {
            person = Person::create();
            joinBusiness(owner, business, person, c.permissions);
        }
        Session session(person);
        awaitTask(TeamService::loadContext(business));
        ASSERT_EQ(TeamService::activeBusinessId(), business);
        EXPECT_EQ(TeamService::isOwner(), c.owner);
        QStringList visible;
        for (const QString &section : sections)
            if (TeamService::isSectionVisible(section))
                visible.append(section);
        EXPECT_EQ(visible, c.visible);
        EXPECT_EQ(TeamService::hasPermission("full_control"), c.fullControl);
        EXPECT_EQ(TeamService::canViewAllUnpaidInvoices(), c.allUnpaid);
        EXPECT_EQ(TeamService::canViewAssignedCollections(), c.assigned);
        // Access to payments needs one of the two viewing rights to take effect. "receive_payment"
        // alone gives neither, and "view_all_unpaid_invoices" without "receive_payment" gives
        // nothing, so both of those rows expect false.
        EXPECT_EQ(TeamService::canAccessReceivePayments(), c.allUnpaid || c.assigned);
        EXPECT_EQ(TeamService::canManageInvoices(), c.manageInvoices);
        for (const QString &key : c.permissions)
            EXPECT_TRUE(TeamService::hasPermission(key)) << key.toStdString();
        // A key can be held in three ways: as owner, through "full_control", or by being listed.
        // The row with "create_order" is true by its own key, the "add_item" row is false.
        EXPECT_EQ(TeamService::hasPermission("create_order"),
                  c.owner || c.fullControl || c.permissions.contains("create_order"));
    }
}
