// Searches that match most of a big catalogue or directory: the count stops at a bound and says
// "more than", the page comes from a walk of the name order, and paging still reaches every
// match exactly once, in order. Narrow searches keep their exact totals.
#include "../business/BusinessWorld.h"
#include "../items/ItemsClient.h"
#include "PlanProbe.h"
#include "TestBackend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <functional>
#include <optional>
#include <gtest/gtest.h>

namespace {

struct Kind {
    const char *table;
    const char *search;
    const char *rows;   // the reply's key of the page
};
void PrintTo(const Kind &kind, std::ostream *out)
{
    *out << kind.table;
}
const Kind kinds[] = {{"items", "search_items_paginated", "items"},
                      {"customers", "search_customers_paginated", "data"},
                      {"suppliers", "search_suppliers_paginated", "data"}};

// Row n of the seed is "<Word> Pack <n>" (five digits): Salt for n % 10 in 0-4, Tea for 5-8,
// Zinc for 9. In name order every Salt comes first.
constexpr int seeded = 6000;
QString seedWord(int n)
{
    return n % 10 <= 4 ? QStringLiteral("Salt") : n % 10 <= 8 ? QStringLiteral("Tea") : QStringLiteral("Zinc");
}
QString seedName(int n)
{
    return QStringLiteral("%1 Pack %2").arg(seedWord(n)).arg(n, 5, 10, QLatin1Char('0'));
}

class BroadSearch : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        ZENTU_REQUIRE_BACKEND();
        w = BusinessWorld::make();
        owner.emplace(w.ownerA, w.businessA);
        seed(w.businessA, seeded, false);
        // Archived rows and another business's rows match too, and never show.
        seed(w.businessA, 40, true);
        seed(w.businessB, 40, false);
    }

    void seed(const QString &businessId, int count, bool archived) const
    {
        const QByteArray table = GetParam().table;
        const QByteArray columns = table == "items" ? "business_id, name, is_archived"
                                                    : "business_id, name, phone, email, gst_number, is_archived";
        const QByteArray blanks = table == "items" ? "" : "'', '', '', ";
        TestBackend::admin()->exec(
            "INSERT INTO public." + table + " (" + columns + ") SELECT $1::uuid, "
            "(CASE WHEN n % 10 <= 4 THEN 'Salt' WHEN n % 10 <= 8 THEN 'Tea' ELSE 'Zinc' END)"
            " || ' Pack ' || lpad(n::text, 5, '0') || CASE WHEN $3::boolean THEN ' archived' ELSE '' END, " + blanks +
            "$3::boolean FROM generate_series(1, $2::int) AS n",
            {businessId.toUtf8(), QByteArray::number(count), archived ? "true" : "false"});
    }

    QJsonObject search(const QString &query, int limit, int offset) const
    {
        const TestReply reply =
            owner->rpc(GetParam().search, {{"p_query", query}, {"p_limit", limit}, {"p_offset", offset}});
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return reply.json().object();
    }
    QStringList names(const QJsonObject &page) const
    {
        QStringList found;
        for (const QJsonValue &row : page.value(GetParam().rows).toArray())
            found << row.toObject().value("name").toString();
        return found;
    }

    BusinessWorld w;
    std::optional<ItemsClient> owner;
};

TEST_P(BroadSearch, CountsStopAtABoundAndPagingReachesEveryMatchOnceInOrder)
{
    const bool items = QLatin1String(GetParam().table) == QLatin1String("items");
    // On items a code that equals the query puts its item first: one Tea item has the SKU "T",
    // one Salt item the barcode "PACK".
    if (items) {
        auto db = TestBackend::admin();
        db->exec("UPDATE public.items SET sku = 'T' WHERE business_id = $1 AND name = $2",
                 {w.businessA.toUtf8(), seedName(5997).toUtf8()});
        db->exec("UPDATE public.items SET barcode_value = 'PACK' WHERE business_id = $1 AND name = $2",
                 {w.businessA.toUtf8(), seedName(3003).toUtf8()});
    }

    struct Case {
        const char *query;
        std::function<bool(int)> matches;   // by row number
        qint64 firstTotal;
        bool firstMoreThan;
        int leader;   // the row a code puts first, or 0
    };
    const auto word = [](const char *w) { return [w](int n) { return seedWord(n) == QLatin1String(w); }; };
    const auto every = [](int) { return true; };
    const Case cases[] = {
        // One letter most names start with: a short walk tells "more than 1000".
        {"s", word("Salt"), 1000, true, 0},
        // One letter the first names in order do not start with: the word-start index counts past 1000.
        {"t", word("Tea"), 1000, true, items ? 5997 : 0},
        // Three letters every row holds: the trigram index counts past 3000.
        {"pack", every, 3000, true, items ? 3003 : 0},
        // Narrow enough to count exactly.
        {"tea", word("Tea"), 2400, false, 0},
        // The first names all start a word with "00", yet fewer than 1001 of the first 2002 do:
        // the word-start index counts them exactly.
        {"00", [](int n) { return n < 1000; }, 999, false, 0},
        // Exactly as many as the bound are still counted.
        {"01", [](int n) { return n >= 1000 && n < 2000; }, 1000, false, 0},
        {"z", word("Zinc"), 600, false, 0},
        {"ZINC", word("Zinc"), 600, false, 0},
        {"xq", [](int) { return false; }, 0, false, 0},
    };
    for (const Case &c : cases) {
        QStringList expected;
        for (int n = 1; n <= seeded; ++n)
            if (c.matches(n) && n != c.leader)
                expected << seedName(n);
        std::sort(expected.begin(), expected.end(),
                  [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
        if (c.leader)
            expected.prepend(seedName(c.leader));

        const QJsonObject first = search(c.query, 50, 0);
        EXPECT_EQ(first.value("total_count").toInteger(), c.firstTotal) << c.query;
        EXPECT_EQ(first.value("more_than_total").toBool(), c.firstMoreThan) << c.query;
        EXPECT_EQ(names(first), expected.mid(0, 50)) << c.query;

        // Pages as the lists ask for them: on while "more than" or short of the total.
        QStringList walked;
        QJsonObject page;
        for (int offset = 0;; offset += 250) {
            page = search(c.query, 250, offset);
            const QStringList rows = names(page);
            walked << rows;
            const qint64 total = page.value("total_count").toInteger();
            if (page.value("more_than_total").toBool()) {
                // "More than" is never more than there are.
                EXPECT_LT(total, expected.size()) << c.query << " at " << offset;
                EXPECT_GE(total, offset + rows.size()) << c.query << " at " << offset;
                if (rows.isEmpty())
                    break;
            } else if (offset + 250 >= total) {
                break;
            }
            ASSERT_LT(offset, 2 * seeded) << c.query << ": paging does not end";
        }
        EXPECT_EQ(walked, expected) << c.query;
        // The last page reached the last match, so its total is exact.
        EXPECT_FALSE(page.value("more_than_total").toBool()) << c.query;
        EXPECT_EQ(page.value("total_count").toInteger(), expected.size()) << c.query;
        // Past the end nothing comes.
        EXPECT_TRUE(names(search(c.query, 50, int(expected.size()) + 50)).isEmpty()) << c.query;
    }
}

// A broad page is walked from the name-ordered index and never sorted: a sort would read every
// match first, the very cost of a broad search. No statement reads the whole table.
TEST_P(BroadSearch, BroadPagesWalkTheNameOrderedIndexUnsorted)
{
    const QString table = QLatin1String(GetParam().table);
    PlanProbe probe;
    for (const char *query : {"s", "t", "pack"}) {
        const QStringList plans = probe.innerPlans(QByteArray("SELECT ") + GetParam().search + "($1, 50, 100, $2)",
                                                   w.ownerA, {QByteArray(query), w.businessA.toUtf8()});
        const QString all = plans.join('\n');
        EXPECT_FALSE(all.contains("Seq Scan on " + table)) << query << ": " << all.toStdString();
        int walks = 0;
        for (const QString &plan : plans)
            if (plan.contains("Index Scan using " + table + "_business_name_idx")) {
                ++walks;
                EXPECT_FALSE(plan.contains("Sort")) << query << ": " << plan.toStdString();
            }
        EXPECT_GE(walks, 1) << query << ": " << all.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, BroadSearch, ::testing::ValuesIn(kinds),
                         [](const auto &info) { return std::string(info.param.table); });

// A walk checks each row against the query with one regular expression over the joined fields,
// where the word-start index splits every field into words: the two must agree on every query
// of one or two characters, whatever blanks, signs, letters outside ASCII and separators a text
// holds.
TEST(BroadSearchCheck, TheWalksRowCheckAgreesWithTheWordStarts)
{
    ZENTU_REQUIRE_BACKEND();
    auto db = TestBackend::admin();
    // The walk's check of two fields "p.a" and "p.b" holding the given texts.
    db->exec(R"SQL(
      CREATE FUNCTION pg_temp.walk_check(p_texts text[], p_query text) RETURNS boolean LANGUAGE plpgsql AS $$
      DECLARE
        hit boolean;
      BEGIN
        EXECUTE format('SELECT %s FROM (SELECT $4 AS a, $5 AS b) AS p',
                       public.search_walk_condition(ARRAY['p.a', 'p.b'], p_query))
          INTO hit USING NULL::uuid, p_query, public.search_contains_pattern(p_query), p_texts[1], p_texts[2];
        RETURN hit;
      END
      $$
    )SQL");
    const PgResult disagreements = db->exec(R"SQL(
      WITH texts(a, b) AS (VALUES
        ('Tata-Salt #12', ''), ('  lead blank', 'x'), ('a', 'b'), ('x.ab', 'ab'), ('x ab', 'Ab-c'),
        ('#1 thing', '+91 98450'), ('$%^ q', 'mid#9x'), ('É clair', 'über'), (E'tab\tta', E'new\nline'),
        ('a_b', '100% cotton'), ('x-#1', '-'), ('--', 'a--b'), ('(c)', 'ŞEKER'), ('iPhone', 'नमस्ते दुनिया'),
        ('x\y', '[ab]'), ('', ''), ('ends with ', ' starts'), ('a.b.c', 'orders@ram.example')),
      queries(q) AS (
        SELECT DISTINCT lower(substr(t, i, l))
          FROM texts, unnest(ARRAY[a, b, a || ' ' || b]) AS t, generate_series(1, 30) AS i, (VALUES (1), (2)) AS s(l)
         WHERE substr(t, i, l) <> '' AND btrim(lower(substr(t, i, l))) = lower(substr(t, i, l))
        UNION SELECT E'\x1f' UNION SELECT E'a\x1f' UNION SELECT E'\t')
      SELECT q, a, b FROM queries, texts
       WHERE (public.search_word_starts(ARRAY[a, b]) @> ARRAY[q])
             IS DISTINCT FROM
             pg_temp.walk_check(ARRAY[a, b], q)
    )SQL");
    for (int row = 0; row < disagreements.rows(); ++row)
        ADD_FAILURE() << "query '" << disagreements.text(row, 0).toStdString() << "' on '"
                      << disagreements.text(row, 1).toStdString() << "' / '" << disagreements.text(row, 2).toStdString()
                      << "'";
}

} // namespace
