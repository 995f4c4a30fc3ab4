// A new number is checked against the document numbers of the business through the table's
// unique index of numbers, also in the plan a session keeps for any number: otherwise every
// document of the business is read while its numbering row is held, and more with each one.
#include "../business/BusinessWorld.h"
#include "PlanProbe.h"
#include "TestBackend.h"

#include <gtest/gtest.h>

namespace {

TEST(NumberPlans, ANumberIsLookedUpThroughTheUniqueIndexOfNumbers)
{
    ZENTU_REQUIRE_BACKEND();
    const BusinessWorld w = BusinessWorld::make();
    struct Case {
        const char *table, *column, *counter, *index;
    };
    const Case cases[] = {
        {"invoices", "invoice_number", "gst_invoice_current_number", "invoices_business_number_key"},
        {"purchase_bills", "bill_number", "purchase_bill_current_number", "purchase_bills_business_number_key"},
        {"quotations", "quotation_number", "quotation_current_number", "ux_quotations_business_number"},
    };
    PlanProbe probe;
    // The plan kept for any number, which cannot know the number it will be given.
    probe.connection().exec("SET plan_cache_mode = force_generic_plan");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        // The table's other indexes are out of sight: with the few rows the test database holds,
        // the planner may rightly prefer one of them, and what matters is that the plan can use
        // the index of numbers at all (without it, it reads the table).
        QStringList others;
        const PgResult indexes = probe.connection().exec(
            "SELECT indexrelid::regclass::text FROM pg_index WHERE indrelid = $1::regclass AND indexrelid <> $2::regclass",
            {"public." + QByteArray(c.table), QByteArray(c.index)});
        for (int row = 0; row < indexes.rows(); ++row)
            others << indexes.text(row, 0);
        const QStringList plans = probe.innerPlans(
            "SELECT public.document_issue_number($1::uuid, NULL, $2, $3, $4, 'DOC/', 1)", {},
            {w.businessA.toUtf8(), QByteArray(c.table), QByteArray(c.column), QByteArray(c.counter)}, others);
        const QString all = plans.join('\n');
        EXPECT_TRUE(all.contains(QStringLiteral("Scan using %1 on %2").arg(c.index, c.table))) << all.toStdString();
    }
}

// The tables and counters are named in the statements, so any other name, a missing one or a
// counter of another table is refused before anything is looked up or counted.
TEST(NumberPlans, ANumberingOutsideTheKnownTablesAndCountersIsRefused)
{
    ZENTU_REQUIRE_BACKEND();
    const BusinessWorld w = BusinessWorld::make();
    auto db = TestBackend::admin();
    struct Case {
        PgParam table, column, counter;
    };
    const Case cases[] = {
        {"invoices", "invoice_number", std::nullopt},
        {std::nullopt, "invoice_number", "gst_invoice_current_number"},
        {"invoices", std::nullopt, "gst_invoice_current_number"},
        {"invoices", "invoice_number", "quotation_current_number"},
        {"purchase_bills", "invoice_number", "purchase_bill_current_number"},
        {"items", "name", "gst_invoice_current_number"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1.%2 (%3)")
                         .arg(QString::fromUtf8(c.table.value_or("NULL")), QString::fromUtf8(c.column.value_or("NULL")),
                              QString::fromUtf8(c.counter.value_or("NULL")))
                         .toStdString());
        std::string state = "issued";
        try {
            db->exec("SELECT public.document_issue_number($1::uuid, NULL, $2, $3, $4, 'DOC/', 1)",
                     {w.businessA.toUtf8(), c.table, c.column, c.counter});
        } catch (const PgError &error) {
            state = error.sqlState.toStdString();
        }
        EXPECT_EQ(state, "22023");
    }
}

} // namespace
