// The report functions read a period of invoices, bills and expenses through the indexes on
// (business_id, created_at): a year of a busy shop is never read by scanning the whole table.
// The figures views a report reads answer one business from that business's rows alone.
#include "../business/BusinessWorld.h"
#include "PlanProbe.h"
#include "TestBackend.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

const char *const figureTables[] = {"items", "invoices", "stock_adjustments", "invoice_lines"};

// `count` rows of each table behind a figures view read a business at a time, written as the
// document functions leave them (their triggers off: each only checks or stamps what is given).
void seedFigureRows(const QString &businessId, int count)
{
    auto db = TestBackend::admin();
    const QList<PgParam> params{businessId.toUtf8(), QByteArray::number(count)};
    db->transaction([&] {
        db->exec("SET LOCAL session_replication_role = replica");
        db->exec("INSERT INTO items (business_id, name, purchase_price) SELECT $1, 'Plan item ' || g, g"
                 "  FROM generate_series(1, $2::int) AS g", params);
        db->exec("INSERT INTO invoices (business_id, invoice_number, created_at, total_cost, total_profit)"
                 " SELECT $1, 'P-' || g, now() - g * interval '1 minute', g, 1 FROM generate_series(1, $2::int) AS g", params);
        db->exec("INSERT INTO stock_adjustments (business_id, item_id, adjustment_type, quantity, unit_cost, total_cost)"
                 " SELECT business_id, id, 'increase', 1, 1, 1 FROM items WHERE business_id = $1", {businessId.toUtf8()});
        db->exec("INSERT INTO invoice_lines (business_id, invoice_id, quantity, cost_total, profit_amount)"
                 " SELECT business_id, id, 1, 1, 1 FROM invoices WHERE business_id = $1", {businessId.toUtf8()});
    });
}

// An owner of two shops reads one shop's rows through each figures view read a business at a
// time, as a report reads its period: each row's figures are looked up once, never among those
// of every shop whose figures the owner may see (on a shared server a report would grow with
// other books), nor by reading the whole shop again for each row. Both are asked of the plan
// made right after the rows went in, before their counts are gathered (as a report read at once
// after an import would be), and of one made on gathered counts that may join only by hashing
// or merging, as a long report's read is. (Batches are read an item or an invoice at a time.)
TEST(ReportPlans, AFiguresViewLooksUpEachRowsFiguresOnce)
{
    ZENTU_REQUIRE_BACKEND();
    const BusinessWorld w = BusinessWorld::make();
    const QString other = BusinessWorld::createBusiness(w.ownerA, QStringLiteral("Second Shop"));
    constexpr int read = 300;
    seedFigureRows(other, 10 * read);
    auto db = TestBackend::admin();
    for (const char *table : figureTables)
        db->exec(QByteArray("ANALYZE ") + table);
    seedFigureRows(w.businessA, read);

    PlanProbe probe;
    const auto expectRowsTakenOnce = [&](const QStringList &settings, const char *when) {
        for (const char *table : figureTables) {
            const QByteArray sql = QByteArray("SELECT * FROM public.") + table + "_with_figures WHERE business_id = $1";
            const QJsonObject plan = probe.explainAnalyzed(sql, w.ownerA, {w.businessA.toUtf8()}, settings);
            EXPECT_EQ(plan.value("Actual Rows").toInteger(), read) << table << " " << when;
            // Once for the rows, once for their figures.
            EXPECT_LE(rowsTakenFrom(plan, QLatin1String(table)), 2 * read)
                << table << " " << when << ": " << QJsonDocument(plan).toJson().toStdString();
        }
    };
    expectRowsTakenOnce({"enable_seqscan = off"}, "before the counts");
    for (const char *table : figureTables)
        db->exec(QByteArray("ANALYZE ") + table);
    expectRowsTakenOnce({"enable_seqscan = off", "enable_nestloop = off"}, "on the counts");
}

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
