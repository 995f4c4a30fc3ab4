// The paged searches are served by indexes: contains-searches by the trigram indexes, one- and
// two-character searches by the word-start indexes, the unfiltered list by the name-ordered
// index. A search whose condition no index can serve would read the whole table.
#include "../business/BusinessWorld.h"
#include "../items/ItemsClient.h"
#include "PlanProbe.h"
#include "TestBackend.h"

#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

TEST(SearchPlans, EachSearchIsServedByItsIndexes)
{
    ZENTU_REQUIRE_BACKEND();
    const BusinessWorld w = BusinessWorld::make();
    ItemsClient(w.ownerA, w.businessA).addOk(itemPayload("Masala Tea", {{"sku", "MT-1"}}));
    for (const char *table : {"customers", "suppliers"})
        runAs(w.ownerA, QByteArray("INSERT INTO ") + table + " (business_id, name) VALUES ($1, 'Tea Traders')",
              {w.businessA.toUtf8()});

    // Each index the search must use, with the operator its condition there must hold: the
    // business alone would let an index lead the scan without serving the search.
    struct Use {
        const char *index;
        const char *condition;
    };
    struct Case {
        const char *function;
        const char *table;
        const char *query;
        QList<Use> uses;
    };
    const Case cases[] = {
        {"search_items_paginated", "items", "tea", {{"items_search_trgm_idx", "~~"}}},
        {"search_items_paginated", "items", "mt-1", {{"items_search_trgm_idx", "~~"}, {"ux_items_business_sku", "lower(sku) ="}}},
        {"search_items_paginated", "items", "te", {{"items_search_starts_idx", "@>"}}},
        {"search_items_paginated", "items", "", {{"items_business_name_idx", "is_archived = false"},
                                                 {"items_active_business_idx", "business_id ="}}},
        {"search_customers_paginated", "customers", "tea", {{"customers_search_trgm_idx", "~~"}}},
        {"search_customers_paginated", "customers", "t", {{"customers_search_starts_idx", "@>"}}},
        {"search_customers_paginated", "customers", "", {{"customers_business_name_idx", "is_archived = false"},
                                                         {"customers_active_business_idx", "business_id ="}}},
        {"search_suppliers_paginated", "suppliers", "tea", {{"suppliers_search_trgm_idx", "~~"}}},
        {"search_suppliers_paginated", "suppliers", "te", {{"suppliers_search_starts_idx", "@>"}}},
        {"search_suppliers_paginated", "suppliers", "", {{"suppliers_business_name_idx", "is_archived = false"},
                                                         {"suppliers_active_business_idx", "business_id ="}}},
    };
    PlanProbe probe;
    for (const Case &c : cases) {
        // In tables this small the planner rightly reads a business's few rows through any index
        // that leads with the business; with the others out of sight it must use the one that
        // serves the search.
        const QString table = QLatin1String(c.table);
        QStringList hidden;
        for (const char *index : {"_business_name_idx", "_active_business_idx", "_search_trgm_idx", "_search_starts_idx"})
            if (std::none_of(c.uses.begin(), c.uses.end(), [&](const Use &use) { return table + index == use.index; }))
                hidden << table + index;
        const QStringList plans = probe.innerPlans(QByteArray("SELECT ") + c.function + "($1, 10, 0, $2)", w.ownerA,
                                                   {QByteArray(c.query), w.businessA.toUtf8()}, hidden);
        const QString all = plans.join('\n');
        for (const Use &use : c.uses) {
            const QRegularExpression served(QStringLiteral("Scan (?:using|on) %1 [^\\n]*\\n\\s+Index Cond: [^\\n]*%2")
                                                .arg(use.index, QRegularExpression::escape(use.condition)));
            EXPECT_TRUE(all.contains(served)) << c.function << " '" << c.query << "' by " << use.index << ": "
                                              << all.toStdString();
        }
        EXPECT_FALSE(all.contains("Seq Scan on " + table)) << c.function << " '" << c.query << "': " << all.toStdString();
    }
}

} // namespace
