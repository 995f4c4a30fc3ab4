// Row policies are set tests that run once per statement: no policy calls a function with the
// row's values, or runs a sub-query again, for each row a statement reads or writes.
#include "../business/BusinessWorld.h"
#include "Catalogue.h"
#include "PlanProbe.h"
#include "TestBackend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Every policy of every table, each expression (USING and WITH CHECK) planned as the condition
// of a read of its table: whatever the policy's command, its test must not be per row. "IS TRUE"
// keeps the planner from turning the test into a join, as it never does with a policy.
TEST(PolicyPlans, NoPolicyTestsRowByRow)
{
    ZENTU_REQUIRE_BACKEND();
    PlanProbe probe;
    const QStringList functions = ownFunctionNames(probe.connection());
    const PgResult policies = probe.connection().exec(
        "SELECT format('%I.%I', schemaname, tablename), policyname, qual, with_check FROM pg_policies "
        " WHERE schemaname IN ('public', 'storage') AND schemaname || '.' || tablename = ANY ($1::text[]) ORDER BY 1, 2",
        {applicationTablesArray()});
    ASSERT_GT(policies.rows(), 0);
    for (int i = 0; i < policies.rows(); ++i) {
        for (const int column : {2, 3}) {
            if (policies.isNull(i, column))
                continue;
            const QByteArray sql = "SELECT 1 FROM " + policies.value(i, 0) + " WHERE (" + policies.value(i, column) + ") IS TRUE";
            const QStringList found = perRowWork(probe.explain(sql), functions);
            EXPECT_TRUE(found.isEmpty())
                << policies.text(i, 0).toStdString() << " " << policies.text(i, 1).toStdString() << ": "
                << policies.text(i, column).toStdString() << "\n" << found.join('\n').toStdString();
        }
    }
}

// What a member's client really runs: a read of each table it may read, under row-level
// security as that member. The policy is a hashed sub-plan (or an init plan), never a call per row.
TEST(PolicyPlans, AMembersReadOfEachTableTestsItsPolicyOncePerStatement)
{
    ZENTU_REQUIRE_BACKEND();
    const BusinessWorld w = BusinessWorld::make();
    PlanProbe probe;
    const QStringList functions = ownFunctionNames(probe.connection());
    const PgResult tables = probe.connection().exec(
        "SELECT c.oid::regclass::text, "
        "       (SELECT string_agg(quote_ident(a.attname), ', ' ORDER BY a.attnum) FROM pg_attribute a "
        "         WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
        "           AND has_column_privilege('authenticated', c.oid, a.attnum, 'SELECT')) "
        "  FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        " WHERE n.nspname IN ('public', 'storage') AND n.nspname || '.' || c.relname = ANY ($1::text[]) "
        "   AND c.relkind IN ('r', 'p') AND c.relrowsecurity AND has_any_column_privilege('authenticated', c.oid, 'SELECT') "
        "   AND EXISTS (SELECT 1 FROM pg_policies p WHERE p.schemaname = n.nspname AND p.tablename = c.relname "
        "                                            AND p.cmd IN ('SELECT', 'ALL')) ORDER BY 1",
        {applicationTablesArray()});
    ASSERT_GT(tables.rows(), 0);
    for (int i = 0; i < tables.rows(); ++i) {
        // The columns a member may read: the figure columns of some tables are not among them.
        const QJsonObject plan = probe.explain("SELECT " + tables.value(i, 1) + " FROM " + tables.value(i, 0), w.itemAdder);
        const QStringList found = perRowWork(plan, functions);
        EXPECT_TRUE(found.isEmpty()) << tables.text(i, 0).toStdString() << ": " << found.join('\n').toStdString();
    }

    // The items list as the application pages it.
    const QByteArray list = "SELECT * FROM public.items_with_figures WHERE business_id = '" + w.businessA.toUtf8()
                            + "' AND NOT is_archived ORDER BY lower(name), id LIMIT 50";
    const QJsonObject plan = probe.explain(list, w.itemAdder);
    EXPECT_TRUE(perRowWork(plan, functions).isEmpty()) << perRowWork(plan, functions).join('\n').toStdString();
    EXPECT_TRUE(QJsonDocument(plan).toJson().contains("hashed SubPlan")) << QJsonDocument(plan).toJson().toStdString();
}

} // namespace
