// Row-level rules of the business tables: each person sees and changes only what their role
// and permission keys allow, whatever statement their client sends.
#include "BusinessWorld.h"
#include "TestBackend.h"

#include <gtest/gtest.h>

namespace {

class BusinessRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZENTU_REQUIRE_BACKEND();
        w = BusinessWorld::make();
    }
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
    // Business A as $1 for the statements that name it.
    QList<PgParam> params(const char *sql) const
    {
        return QByteArray(sql).contains("$1") ? QList<PgParam>{w.businessA.toUtf8()} : QList<PgParam>{};
    }
    BusinessWorld w;
};

struct ReadCase {
    const char *actor;
    const char *sql;       // $1 = business A
    int rows;
};

TEST_F(BusinessRules, EachPersonReadsOnlyTheRowsOfTheirBusinesses)
{
    const ReadCase cases[] = {
        {"ownerA", "SELECT id FROM businesses", 1},
        {"ownerB", "SELECT id FROM businesses WHERE id = $1", 0},
        {"itemAdder", "SELECT id FROM businesses WHERE id = $1", 1},
        {"stranger", "SELECT id FROM businesses", 0},
        // The whole team: owner and full-control members; everyone else their own row only.
        {"ownerA", "SELECT id FROM business_memberships WHERE business_id = $1", 5},
        {"fullControl", "SELECT id FROM business_memberships WHERE business_id = $1", 5},
        {"itemAdder", "SELECT id FROM business_memberships WHERE business_id = $1", 1},
        {"itemAdder", "SELECT id FROM business_memberships WHERE invite_code IS NOT NULL AND user_id IS DISTINCT FROM auth.uid()", 0},
        {"ownerB", "SELECT id FROM business_memberships WHERE business_id = $1", 0},
        {"stranger", "SELECT id FROM business_memberships", 0},
        {"cashier", "SELECT id FROM business_profiles WHERE business_id = $1", 1},
        {"ownerB", "SELECT id FROM business_profiles WHERE business_id = $1", 0},
        {"cashier", "SELECT id FROM account_balances WHERE business_id = $1", 12},
        {"ownerB", "SELECT id FROM account_balances WHERE business_id = $1", 0},
        {"stranger", "SELECT id FROM account_balances", 0},
    };
    for (const ReadCase &c : cases) {
        const SqlOutcome outcome = runAs(who(c.actor), c.sql, params(c.sql));
        ASSERT_TRUE(outcome.ok) << c.actor << ": " << c.sql << ": " << outcome.message.toStdString();
        EXPECT_EQ(outcome.rows, c.rows) << c.actor << ": " << c.sql;
    }
}

struct WriteCase {
    const char *actor;
    const char *sql;       // $1 = business A
    bool allowed;          // false: refused with an error, or no row changed
};

TEST_F(BusinessRules, WritesNeedTheRightTheApplicationChecks)
{
    const WriteCase cases[] = {
        // Business profile and tax switch: settings and taxes (owner, full control).
        {"ownerA", "UPDATE business_profiles SET phone = '98450 00001' WHERE business_id = $1", true},
        {"fullControl", "UPDATE business_profiles SET tax_system_enabled = true WHERE business_id = $1", true},
        {"itemAdder", "UPDATE business_profiles SET tax_system_enabled = true WHERE business_id = $1", false},
        {"ownerB", "UPDATE business_profiles SET phone = 'x' WHERE business_id = $1", false},
        // Tax templates.
        {"ownerA", "INSERT INTO tax_rates (business_id, name, total_rate) VALUES ($1, 'GST 5%', 5)", true},
        {"fullControl", "INSERT INTO tax_rates (business_id, name, total_rate) VALUES ($1, 'GST 12%', 12)", true},
        {"itemAdder", "INSERT INTO tax_rates (business_id, name, total_rate) VALUES ($1, 'GST 18%', 18)", false},
        {"ownerB", "INSERT INTO tax_rates (business_id, name, total_rate) VALUES ($1, 'GST 18%', 18)", false},
        {"cashier", "DELETE FROM tax_rates WHERE business_id = $1", false},
        // The storefront copy on the business row: online store (mini_commerce) and settings.
        {"commerce", "UPDATE businesses SET store_theme = 'modern', storefront_enabled = true WHERE id = $1", true},
        {"fullControl", "UPDATE businesses SET owner_name = 'Asha' WHERE id = $1", true},
        {"itemAdder", "UPDATE businesses SET store_theme = 'fresh' WHERE id = $1", false},
        {"stranger", "UPDATE businesses SET name = 'Mine now' WHERE id = $1", false},
        // Nobody takes a business over, not even its settings editors.
        {"fullControl", "UPDATE businesses SET owner_id = auth.uid() WHERE id = $1", false},
        {"commerce", "UPDATE businesses SET created_by_user_id = auth.uid() WHERE id = $1", false},
        {"ownerA", "UPDATE businesses SET owner_user_id = gen_random_uuid() WHERE id = $1", false},
        // Memberships change only through the REST service and the functions.
        {"itemAdder", "UPDATE business_memberships SET permissions = '{full_control}' WHERE user_id = auth.uid()", false},
        {"ownerA", "UPDATE business_memberships SET status = 'revoked' WHERE business_id = $1 AND role = 'member'", false},
        {"stranger", "INSERT INTO business_memberships (business_id, user_id, role, status) VALUES ($1, auth.uid(), 'member', 'active')", false},
        {"ownerA", "DELETE FROM business_memberships WHERE business_id = $1 AND role = 'member'", false},
        // Balances change only through the ledger's functions.
        {"ownerA", "UPDATE account_balances SET balance = 1000000 WHERE business_id = $1", false},
        {"fullControl", "INSERT INTO account_balances (business_id, account_type) VALUES ($1, 'cash')", false},
        // A business is deleted through delete_business, never by a plain delete.
        {"ownerA", "DELETE FROM businesses WHERE id = $1", false},
        // Rows of a business never move to another one.
        {"ownerA", "UPDATE business_profiles SET business_id = gen_random_uuid() WHERE business_id = $1", false},
    };
    for (const WriteCase &c : cases) {
        const SqlOutcome outcome = runAs(who(c.actor), c.sql, params(c.sql));
        const bool changed = outcome.ok && outcome.affected > 0;
        EXPECT_EQ(changed, c.allowed) << c.actor << ": " << c.sql << " -> "
                                      << (outcome.ok ? "ok" : outcome.message.toStdString());
    }
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM businesses WHERE id = $1 AND owner_id = $2",
                                   {w.businessA.toUtf8(), w.ownerA.toUtf8()}), 1);
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM business_memberships WHERE business_id = $1 AND status = 'active'",
                                   {w.businessA.toUtf8()}), 5);
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM account_balances WHERE business_id = $1 AND balance <> 0",
                                   {w.businessA.toUtf8()}), 0);
}

TEST_F(BusinessRules, RowsCarryTheOwnerAsUserWhateverTheClientStamps)
{
    const SqlOutcome added = runAs(w.fullControl,
                                   "INSERT INTO tax_rates (business_id, user_id, name) VALUES ($1, auth.uid(), 'VAT 5%') "
                                   "RETURNING user_id::text",
                                   {w.businessA.toUtf8()});
    ASSERT_TRUE(added.ok) << added.message.toStdString();
    EXPECT_EQ(QString::fromUtf8(added.first), w.ownerA);
}

TEST_F(BusinessRules, AProfileWithoutABusinessIsRefused)
{
    const SqlOutcome outcome = runAs(w.ownerA, "INSERT INTO business_profiles (business_name) VALUES ('Orphan')");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, "No active business selected");
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM business_profiles WHERE business_name = 'Orphan'"), 0);
}

TEST_F(BusinessRules, OneProfileRowPerBusiness)
{
    const SqlOutcome outcome = runAs(w.ownerA, "INSERT INTO business_profiles (business_id) VALUES ($1)",
                                     {w.businessA.toUtf8()});
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.sqlState, "23505");
}

TEST_F(BusinessRules, ATaxTemplateOfInvalidShapeIsRefused)
{
    for (const char *sql : {"INSERT INTO tax_rates (business_id, tax_category) VALUES ($1, 'sales')",
                            "INSERT INTO tax_rates (business_id, total_rate) VALUES ($1, -5)"}) {
        const SqlOutcome outcome = runAs(w.ownerA, sql, {w.businessA.toUtf8()});
        EXPECT_FALSE(outcome.ok) << sql;
        EXPECT_EQ(outcome.sqlState, "23514") << sql;
    }
}

TEST_F(BusinessRules, OnlyTheOwnerDeletesABusinessAndEverythingOfItGoes)
{
    const QByteArray a = w.businessA.toUtf8();
    runAs(w.ownerA, "INSERT INTO tax_rates (business_id, name) VALUES ($1, 'GST 18%')", {a});

    struct Refusal { QString actor; const char *message; };
    for (const Refusal &r : {Refusal{w.fullControl, "Only the business owner can delete a business"},
                             Refusal{w.ownerB, "Business not found"},
                             Refusal{w.stranger, "Business not found"}}) {
        const SqlOutcome outcome = runAs(r.actor, "SELECT delete_business($1)", {a});
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.message, r.message);
    }
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM businesses WHERE id = $1", {a}), 1);
    EXPECT_FALSE(runAs({}, "SELECT delete_business($1)", {a}).ok);

    const SqlOutcome deleted = runAs(w.ownerA, "SELECT delete_business($1)::text", {a});
    ASSERT_TRUE(deleted.ok) << deleted.message.toStdString();
    for (const char *table : {"business_memberships", "business_profiles", "tax_rates", "account_balances"})
        EXPECT_EQ(BusinessWorld::count(QByteArray("SELECT count(*) FROM ") + table + " WHERE business_id = $1", {a}), 0)
            << table;
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM businesses WHERE id = $1", {a}), 0);
    // The members' accounts and the other business stay.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM auth.users WHERE id = $1", {w.fullControl.toUtf8()}), 1);
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM account_balances WHERE business_id = $1", {w.businessB.toUtf8()}), 12);
}

TEST_F(BusinessRules, AnonymousCallersReachNothing)
{
    for (const char *sql : {"SELECT id FROM businesses", "SELECT id FROM business_profiles",
                            "SELECT id FROM tax_rates", "SELECT id FROM account_balances"}) {
        const SqlOutcome outcome = runAs({}, sql);
        EXPECT_TRUE(!outcome.ok || outcome.rows == 0) << sql;
    }
    auto db = TestBackend::admin();
    db->exec("BEGIN");
    db->exec("SELECT set_config('role', 'anon', true)");
    for (const char *call : {"SELECT get_app_context()", "SELECT claim_business_invite_code('ZEN-AAAAAA')",
                             "SELECT init_user_account_balances()"}) {
        db->exec("SAVEPOINT s");
        EXPECT_THROW(db->exec(call), PgError) << call;
        db->exec("ROLLBACK TO SAVEPOINT s");
    }
    db->exec("ROLLBACK");
}

} // namespace

namespace {

TEST(TaxTemplateGuard, ATemplateThatItemsUseStays)
{
    ZENTU_REQUIRE_BACKEND();
    const QString owner = BusinessWorld::newUser();
    const QByteArray business = BusinessWorld::createBusiness(owner, "Farm Fresh").toUtf8();
    auto db = TestBackend::admin();
    if (db->exec("SELECT to_regclass('public.items') IS NULL").text(0, 0) != "t")
        GTEST_SKIP() << "the items subsystem's own tests cover this once its table exists";
    // A stand-in items table, inside a transaction that is rolled back.
    db->exec("BEGIN");
    db->exec("CREATE TABLE public.items (id bigint, business_id uuid, tax_rate_id bigint)");
    const QByteArray used = db->exec("INSERT INTO tax_rates (business_id, name) VALUES ($1, 'GST 18%') RETURNING id",
                                     {business}).value(0, 0);
    const QByteArray unused = db->exec("INSERT INTO tax_rates (business_id, name) VALUES ($1, 'GST 5%') RETURNING id",
                                       {business}).value(0, 0);
    db->exec("INSERT INTO public.items VALUES (1, $1, $2)", {business, used});
    db->exec("SELECT set_config('role', 'authenticated', true), set_config('request.jwt.claims', $1, true)",
             {"{\"role\":\"authenticated\",\"sub\":\"" + owner.toUtf8() + "\"}"});
    db->exec("SAVEPOINT s");
    try {
        db->exec("DELETE FROM tax_rates WHERE id = $1", {used});
        ADD_FAILURE() << "a template in use was deleted";
    } catch (const PgError &error) {
        EXPECT_EQ(error.message, "This tax rate cannot be deleted because active items still use it.");
    }
    db->exec("ROLLBACK TO SAVEPOINT s");
    EXPECT_EQ(db->exec("DELETE FROM tax_rates WHERE id = $1", {unused}).affectedRows(), 1);
    // Deleting the whole business takes its templates and items together.
    EXPECT_NO_THROW(db->exec("SELECT delete_business($1)", {business}));
    db->exec("ROLLBACK");
}

} // namespace
