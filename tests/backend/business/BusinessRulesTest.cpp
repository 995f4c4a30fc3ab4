// Row-level rules of the business tables: each person sees and changes only what their role
// and permission keys allow, whatever statement their client sends.
#include "BusinessWorld.h"
#include "TestBackend.h"
#include "TestHttp.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Each test gets a world of its own, so those that rename or delete a business can't disturb the
// others, whatever order they run in.
class BusinessRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZENTU_REQUIRE_BACKEND();
        w = BusinessWorld::make();
    }
    // The case tables name people by text because their ids exist only once the world is made. A
    // name not listed here counts as the stranger, so a new actor needs a line of its own.
    QString who(const std::string &name) const
    {
        if (name == "ownerA") return w.ownerA;
        if (name == "ownerB") return w.ownerB;
        if (name == "fullControl") return w.fullControl;
        if (name == "itemAdder") return w.itemAdder;
        if (name == "commerce") return w.commerce;
        if (name == "cashier") return w.cashier;
        return w.stranger;
    }
    // A request of the REST interface as that person, answering the rows it read or changed.
    TestReply rest(const QString &userId, const QByteArray &method, const QString &path, const QByteArray &body = {}) const
    {
        TestHttp http(TestBackend::tokenFor(userId));
        // "return=representation" makes PostgREST answer with the rows a write touched. Without it
        // a successful change would come back with no body, and the write test couldn't tell it
        // from one that matched nothing.
        http.header("Prefer", "return=representation").header("Content-Type", "application/json");
        return http.request(method, "/rest/v1/" + QString(path).replace("{A}", w.businessA), body);
    }
    BusinessWorld w;
};

// One read: the person asking, the query, and how many rows the answer must hold.
struct ReadCase {
    const char *actor;
    const char *path;      // {A} = business A
    int rows;
};

TEST_F(BusinessRules, EachPersonReadsOnlyTheRowsOfTheirBusinesses)
{
    // The team of A has five memberships: the owner and four members. Owners and full-control
    // members see all 5, while an item adder sees 1, their own. The balances are 12 for the first
    // two and none for a cashier.
    const ReadCase cases[] = {
        {"ownerA", "businesses?select=id", 1},
        {"ownerB", "businesses?select=id&id=eq.{A}", 0},
        {"itemAdder", "businesses?select=id,name&id=eq.{A}", 1},
        {"stranger", "businesses?select=id", 0},
        // The whole team: owner and full-control members; everyone else their own row only.
        {"ownerA", "business_memberships?select=id&business_id=eq.{A}", 5},
        {"fullControl", "business_memberships?select=id&business_id=eq.{A}", 5},
        {"itemAdder", "business_memberships?select=id&business_id=eq.{A}", 1},
        {"itemAdder", "business_memberships?select=id,status,permissions&status=eq.active", 1},
        {"ownerB", "business_memberships?select=id&business_id=eq.{A}", 0},
        {"stranger", "business_memberships?select=id", 0},
        {"cashier", "business_profiles?select=id&business_id=eq.{A}", 1},
        {"ownerB", "business_profiles?select=id&business_id=eq.{A}", 0},
        // The ledger's balances are the owner's and full-control members'.
        {"fullControl", "account_balances?select=id&business_id=eq.{A}", 12},
        {"cashier", "account_balances?select=id&business_id=eq.{A}", 0},
        {"ownerB", "account_balances?select=id&business_id=eq.{A}", 0},
        {"stranger", "account_balances?select=id", 0},
        // Embedding follows the same rules.
        {"ownerB", "businesses?select=id,business_profiles(id)&id=eq.{A}", 0},
    };
    for (const ReadCase &c : cases) {
        const TestReply reply = rest(who(c.actor), "GET", c.path);
        // A read without the right is no error: the rules filter the rows, so even the stranger
        // gets status 200 with an empty list. Another status means a broken query, which stops the
        // test.
        ASSERT_EQ(reply.status, 200) << c.actor << ": " << c.path << ": " << reply.body.toStdString();
        EXPECT_EQ(reply.json().array().size(), c.rows) << c.actor << ": " << c.path;
    }
}

struct WriteCase {
    const char *actor;
    const char *method;
    const char *path;      // {A} = business A
    const char *body;      // {A} = business A, {me} = the actor
    bool allowed;          // false: refused, or no row changed
};

TEST_F(BusinessRules, WritesNeedTheRightTheApplicationChecks)
{
    // The rows run in order on one world and their changes stay. The cashier's delete comes after
    // two tax templates were added, so an empty answer there means that the rules held it back,
    // not that there was nothing to delete.
    const WriteCase cases[] = {
        // Business profile and tax switch: settings and taxes (owner, full control).
        {"ownerA", "PATCH", "business_profiles?business_id=eq.{A}", R"({"phone": "98450 00001"})", true},
        {"fullControl", "PATCH", "business_profiles?business_id=eq.{A}", R"({"tax_system_enabled": true})", true},
        {"itemAdder", "PATCH", "business_profiles?business_id=eq.{A}", R"({"tax_system_enabled": true})", false},
        {"ownerB", "PATCH", "business_profiles?business_id=eq.{A}", R"({"phone": "x"})", false},
        // Tax templates.
        {"ownerA", "POST", "tax_rates", R"({"business_id": "{A}", "name": "GST 5%", "total_rate": 5})", true},
        {"fullControl", "POST", "tax_rates", R"({"business_id": "{A}", "name": "GST 12%", "total_rate": 12})", true},
        {"itemAdder", "POST", "tax_rates", R"({"business_id": "{A}", "name": "GST 18%", "total_rate": 18})", false},
        {"ownerB", "POST", "tax_rates", R"({"business_id": "{A}", "name": "GST 18%", "total_rate": 18})", false},
        {"cashier", "DELETE", "tax_rates?business_id=eq.{A}", "", false},
        // The storefront copy on the business row: online store (mini_commerce) and settings.
        {"commerce", "PATCH", "businesses?id=eq.{A}", R"({"store_theme": "modern", "storefront_enabled": true})", true},
        {"fullControl", "PATCH", "businesses?id=eq.{A}", R"({"owner_name": "Asha"})", true},
        {"itemAdder", "PATCH", "businesses?id=eq.{A}", R"({"store_theme": "fresh"})", false},
        {"stranger", "PATCH", "businesses?id=eq.{A}", R"({"name": "Mine now"})", false},
        // Nobody takes a business over, not even its settings editors.
        {"fullControl", "PATCH", "businesses?id=eq.{A}", R"({"owner_id": "{me}"})", false},
        {"commerce", "PATCH", "businesses?id=eq.{A}", R"({"created_by_user_id": "{me}"})", false},
        {"ownerA", "PATCH", "businesses?id=eq.{A}", R"({"owner_user_id": "7c9e6679-7425-40de-944b-e07fc1f90ae7"})", false},
        // Memberships change only through the REST service and the functions.
        {"itemAdder", "PATCH", "business_memberships?user_id=eq.{me}", R"({"permissions": ["full_control"]})", false},
        {"ownerA", "PATCH", "business_memberships?business_id=eq.{A}&role=eq.member", R"({"status": "revoked"})", false},
        {"stranger", "POST", "business_memberships",
         R"({"business_id": "{A}", "user_id": "{me}", "role": "member", "status": "active"})", false},
        {"ownerA", "DELETE", "business_memberships?business_id=eq.{A}&role=eq.member", "", false},
        // Balances change only through the ledger's functions.
        {"ownerA", "PATCH", "account_balances?business_id=eq.{A}", R"({"balance": 1000000})", false},
        {"fullControl", "POST", "account_balances", R"({"business_id": "{A}", "account_type": "cash"})", false},
        // A business is deleted through delete_business, never by a plain delete.
        {"ownerA", "DELETE", "businesses?id=eq.{A}", "", false},
        // Rows of a business never move to another one.
        {"ownerA", "PATCH", "business_profiles?business_id=eq.{A}",
         R"({"business_id": "7c9e6679-7425-40de-944b-e07fc1f90ae7"})", false},
    };
    for (const WriteCase &c : cases) {
        const QString actor = who(c.actor);
        // The placeholders are filled in for each row, because the ids differ from one world to
        // the next.
        const QByteArray body = QByteArray(c.body).replace("{A}", w.businessA.toUtf8()).replace("{me}", actor.toUtf8());
        const TestReply reply = rest(actor, c.method, c.path, body);
        // A write can be held back in two ways: with an error status, or with a success that
        // touched no row. A 201 with the new row counts as changed; a 403, or a 200 with an empty
        // list, does not.
        const bool changed = reply.status / 100 == 2 && !reply.json().array().isEmpty();
        EXPECT_EQ(changed, c.allowed) << c.actor << ": " << c.method << " " << c.path << " " << c.body << " -> "
                                      << reply.status << " " << reply.body.toStdString();
    }
    // The replies alone don't prove that nothing happened, so the tables are read once more:
    // business A has its owner, its five active memberships, and balances that are all still zero.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM businesses WHERE id = $1 AND owner_id = $2",
                                   {w.businessA.toUtf8(), w.ownerA.toUtf8()}), 1);
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM business_memberships WHERE business_id = $1 AND status = 'active'",
                                   {w.businessA.toUtf8()}), 5);
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM account_balances WHERE business_id = $1 AND balance <> 0",
                                   {w.businessA.toUtf8()}), 0);
}

TEST_F(BusinessRules, RowsCarryTheOwnerAsUserWhateverTheClientStamps)
{
    // The full-control member stamps the row with their own id through auth.uid(), and the row
    // returned by the insert must carry owner A instead. The value is replaced, not refused.
    const SqlOutcome added = runAs(w.fullControl,
                                   "INSERT INTO tax_rates (business_id, user_id, name) VALUES ($1, auth.uid(), 'VAT 5%') "
                                   "RETURNING user_id::text",
                                   {w.businessA.toUtf8()});
    ASSERT_TRUE(added.ok) << added.message.toStdString();
    EXPECT_EQ(QString::fromUtf8(added.first), w.ownerA);
}

TEST_F(BusinessRules, AProfileWithoutABusinessIsRefused)
{
    // The insert names no business, and even an owner who has one is refused instead of having it
    // filled in for them.
    const SqlOutcome outcome = runAs(w.ownerA, "INSERT INTO business_profiles (business_name) VALUES ('Orphan')");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, "No active business selected");
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM business_profiles WHERE business_name = 'Orphan'"), 0);
}

TEST_F(BusinessRules, OneProfileRowPerBusiness)
{
    // Business A got its profile when it was made, so this would be the second one.
    const SqlOutcome outcome = runAs(w.ownerA, "INSERT INTO business_profiles (business_id) VALUES ($1)",
                                     {w.businessA.toUtf8()});
    EXPECT_FALSE(outcome.ok);
    // 23505 is PostgreSQL's code for a unique violation: the table itself forbids the second row,
    // not a permission rule.
    EXPECT_EQ(outcome.sqlState, "23505");
}

// The business has one name: renaming it in the profile renames the business row that lists
// and the sidebar read, for the owner and for a "full_control" member alike; a blank name or
// one longer than the business row holds leaves the row as it was.
TEST_F(BusinessRules, TheProfileNameIsTheBusinessName)
{
    const QByteArray a = w.businessA.toUtf8();
    // Returns 1 when the business row took the new name in both of its name columns, and 0 when it
    // did not. The update of the profile itself must succeed in every case, also for a name the
    // business row doesn't take.
    const auto rename = [&](const QString &actor, const QByteArray &name) {
        const SqlOutcome outcome =
            runAs(actor, "UPDATE business_profiles SET business_name = $2 WHERE business_id = $1", {a, name});
        EXPECT_TRUE(outcome.ok) << outcome.message.toStdString();
        return BusinessWorld::count("SELECT count(*) FROM businesses WHERE id = $1 AND name = $2 AND business_name = $2",
                                    {a, name.trimmed()});
    };
    EXPECT_EQ(rename(w.ownerA, "Sharma Traders & Sons"), 1);
    // The padded name is searched for in its trimmed form, so the 1 shows that the spaces are
    // dropped on the way to the business row.
    EXPECT_EQ(rename(w.fullControl, "  Sharma Wholesale  "), 1);
    EXPECT_EQ(rename(w.ownerA, ""), 0);
    EXPECT_EQ(rename(w.ownerA, QByteArray(201, 'x')), 0);
    // The last two renames left the row alone, so it still has the name given by the full-control
    // member.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM businesses WHERE id = $1 AND name = 'Sharma Wholesale'", {a}), 1);
    // A rename must stay within its own business.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM businesses WHERE id = $1 AND name = 'Sharma Wholesale'",
                                   {w.businessB.toUtf8()}),
              0);
}

TEST_F(BusinessRules, ATaxTemplateOfInvalidShapeIsRefused)
{
    // The owner is allowed to add templates, so these two can only fail for their content: a
    // category that isn't accepted and a rate below zero.
    for (const char *sql : {"INSERT INTO tax_rates (business_id, tax_category) VALUES ($1, 'sales')",
                            "INSERT INTO tax_rates (business_id, total_rate) VALUES ($1, -5)"}) {
        const SqlOutcome outcome = runAs(w.ownerA, sql, {w.businessA.toUtf8()});
        EXPECT_FALSE(outcome.ok) << sql;
        // 23514 is PostgreSQL's code for a failed check constraint.
        EXPECT_EQ(outcome.sqlState, "23514") << sql;
    }
}

TEST_F(BusinessRules, OnlyTheOwnerDeletesABusinessAndEverythingOfItGoes)
{
    const QByteArray a = w.businessA.toUtf8();
    // Added so that the tax_rates check after the deletion has a row that could be left behind.
    runAs(w.ownerA, "INSERT INTO tax_rates (business_id, name) VALUES ($1, 'GST 18%')", {a});

    struct Refusal { QString actor; const char *message; };
    // The full-control member can see the business and is told what is missing. The other two get
    // the same answer as for an id that doesn't exist, so the refusal doesn't tell them that the
    // business is there.
    for (const Refusal &r : {Refusal{w.fullControl, "Only the business owner can delete a business"},
                             Refusal{w.ownerB, "Business not found"},
                             Refusal{w.stranger, "Business not found"}}) {
        const SqlOutcome outcome = runAs(r.actor, "SELECT delete_business($1)", {a});
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.message, r.message);
    }
    // Checked before the owner's turn, since afterwards a deletion by one of the others would no
    // longer show.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM businesses WHERE id = $1", {a}), 1);
    // The empty user id makes this a call without a signed-in user.
    EXPECT_FALSE(runAs({}, "SELECT delete_business($1)", {a}).ok);

    const SqlOutcome deleted = runAs(w.ownerA, "SELECT delete_business($1)::text", {a});
    ASSERT_TRUE(deleted.ok) << deleted.message.toStdString();
    for (const char *table : {"business_memberships", "business_profiles", "tax_rates", "account_balances"})
        EXPECT_EQ(BusinessWorld::count(QByteArray("SELECT count(*) FROM ") + table + " WHERE business_id = $1", {a}), 0)
            << table;
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM businesses WHERE id = $1", {a}), 0);
    // The members' accounts and the other business stay.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM auth.users WHERE id = $1", {w.fullControl.toUtf8()}), 1);
    // Business B keeps its full set of twelve, so the deletion was limited to the one id.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM account_balances WHERE business_id = $1", {w.businessB.toUtf8()}), 12);
}

TEST_F(BusinessRules, AnonymousCallersReachNothing)
{
    for (const char *sql : {"SELECT id FROM businesses", "SELECT id FROM business_profiles",
                            "SELECT id FROM tax_rates", "SELECT id FROM account_balances"}) {
        const SqlOutcome outcome = runAs({}, sql);
        // Two outcomes are fine: the query is refused outright, or it runs and finds no rows.
        EXPECT_TRUE(!outcome.ok || outcome.rows == 0) << sql;
    }
    auto db = TestBackend::admin();
    db->exec("BEGIN");
    // The third argument makes the role last only for this transaction, so the final ROLLBACK
    // gives the connection its own role back. That is why BEGIN has to come first.
    db->exec("SELECT set_config('role', 'anon', true)");
    for (const char *call : {"SELECT get_app_context()", "SELECT claim_business_invite_code('ZEN-AAAAAA')",
                             "SELECT init_user_account_balances()"}) {
        // After an error PostgreSQL rejects every further command until a rollback. Without the
        // savepoint the second and third call would throw for that reason alone and prove nothing
        // about their rights.
        db->exec("SAVEPOINT s");
        EXPECT_THROW(db->exec(call), PgError) << call;
        db->exec("ROLLBACK TO SAVEPOINT s");
    }
    db->exec("ROLLBACK");
}

} // namespace
