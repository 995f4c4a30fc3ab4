// The report functions read a period of invoices, bills and expenses through the indexes on
// (business_id, created_at): a year of a busy shop is never read by scanning the whole table.
#include "../business/BusinessWorld.h"
#include "PlanProbe.h"
#include "TestBackend.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

TEST(ReportPlans, PeriodsAreReadThroughTheCreatedAtIndexes)
{
    ZENTU_REQUIRE_BACKEND();
    const BusinessWorld w = BusinessWorld::make();
    // In tables this small any index that leads with the business serves as well; with those out
    // of sight the planner must find one that holds the period.
    const QStringList others{"invoices_business_id_idx", "invoices_business_pending_idx", "invoices_business_due_idx",
                             "invoices_business_number_key", "purchase_bills_business_idx",
                             "purchase_bills_business_pending_idx", "purchase_bills_business_number_key",
                             "expenses_business_account_idx"};
    PlanProbe probe;
    const QStringList plans = probe.innerPlans("SELECT get_profit_loss_report($1::timestamptz, $2::timestamptz, $3)",
                                               w.ownerA,
                                               {"2025-04-01T00:00:00+05:30", "2026-03-31T23:59:59+05:30",
                                                w.businessA.toUtf8()},
                                               others);
    const QString all = plans.join('\n');
    for (const char *index : {"invoices_business_idx", "purchase_bills_business_created_idx",
                              "expenses_business_created_idx"}) {
        const QRegularExpression served(
            QStringLiteral("Scan (?:using|on) %1 [^\\n]*\\n\\s+Index Cond: [^\\n]*created_at >=").arg(index));
        EXPECT_TRUE(all.contains(served)) << index << ": " << all.toStdString();
    }
    for (const char *table : {"invoices", "purchase_bills", "expenses"})
        EXPECT_FALSE(all.contains(QStringLiteral("Seq Scan on %1 ").arg(table))) << table;
}

} // namespace
