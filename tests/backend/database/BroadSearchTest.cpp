// Searches that match most of a big catalogue or directory: the count stops at a bound and says
// "more than", the page comes from a walk of the name order, or through the words the query is
// in when the matches sort late, and paging still reaches every match exactly once, in order.
// Narrow searches keep their exact totals.
#include "../business/BusinessWorld.h"
#include "../items/ItemsClient.h"
#include "PlanProbe.h"
#include "TestBackend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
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

// Rows that sort after the 5,400 Salt and Tea rows and match past the count's bound: row n of
// this seed is "Zebu Pack Ghee <n>" (even n) or "Zebu Pack Gold <n>" (odd n). The second half
// is written as a bulk load does, with the row triggers off.
constexpr int lateSeeded = 3200;
QString lateName(int n)
{
    return QStringLiteral("Zebu Pack %1 %2").arg(n % 2 ? QStringLiteral("Gold") : QStringLiteral("Ghee")).arg(n, 5, 10, QLatin1Char('0'));
}

class LateBroadSearch : public BroadSearch {
protected:
    void SetUp() override
    {
        BroadSearch::SetUp();
        if (IsSkipped())
            return;
        const QByteArray table = GetParam().table;
        const QByteArray columns = table == "items" ? "business_id, name" : "business_id, name, phone, email, gst_number";
        const QByteArray blanks = table == "items" ? "" : ", '', '', ''";
        const QByteArray insert = "INSERT INTO public." + table + " (" + columns + ") SELECT $1::uuid, 'Zebu Pack '"
                                  " || CASE WHEN n % 2 = 1 THEN 'Gold' ELSE 'Ghee' END || ' ' || lpad(n::text, 5, '0')" + blanks +
                                  " FROM generate_series($2::int, $3::int) AS n";
        auto db = TestBackend::admin();
        db->exec(insert, {w.businessA.toUtf8(), "1", QByteArray::number(lateSeeded / 2)});
        db->transaction([&] {
            db->exec("SET LOCAL session_replication_role = replica");
            db->exec(insert, {w.businessA.toUtf8(), QByteArray::number(lateSeeded / 2 + 1), QByteArray::number(lateSeeded)});
        });
        // Autovacuum analyses a table soon after a load like this one; on a busy machine it may
        // not have yet, and a planner that still takes the table for empty reads it in name order
        // for the rows whose code equals the query. The plans looked at are the analysed ones.
        db->exec("ANALYZE public." + table);
        for (int n = 1; n <= seeded; ++n)
            rows[seedName(n)] = {};
        for (int n = 1; n <= lateSeeded; ++n)
            rows[lateName(n)] = {};
    }

    // Changes a row of business A by name, with full rights, as any writer would.
    void change(const QString &name, const QByteArray &assignments, const QList<PgParam> &params = {}) const
    {
        QList<PgParam> all{w.businessA.toUtf8(), name.toUtf8()};
        all << params;
        TestBackend::admin()->exec("UPDATE public." + QByteArray(GetParam().table) + " SET " + assignments +
                                       " WHERE business_id = $1 AND name = $2",
                                   all);
    }
    // The second searched field: the category of an item, the e-mail of a party.
    QByteArray otherField() const
    {
        return QLatin1String(GetParam().table) == QLatin1String("items") ? "category" : "email";
    }

    // The names of business A's active rows that match `query` as the search does (any case, in
    // the fields joined by the unit separator), by name; a row whose code equals it first.
    QStringList expectedFor(const QString &query, const QString &leader = {}) const
    {
        QStringList found;
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            const QStringList fields = QLatin1String(GetParam().table) == QLatin1String("items")
                                           ? QStringList{it.key(), it->code, QString(), it->other, QString()}
                                           : QStringList{it.key(), QString(), it->other, QString()};
            if (fields.join(QChar(0x1f)).toLower().contains(query.toLower()) && it.key() != leader)
                found << it.key();
        }
        std::sort(found.begin(), found.end(), [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
        if (!leader.isEmpty())
            found.prepend(leader);
        return found;
    }

    // Every page of `query` as the lists ask for them, checking on the way that "more than" is
    // never more than there are; answers the names in the order they came, and the last page.
    QStringList everyPage(const QString &query, qint64 matches, QJsonObject *last) const
    {
        QStringList walked;
        for (int offset = 0;; offset += 250) {
            *last = search(query, 250, offset);
            const QStringList page = names(*last);
            walked << page;
            const qint64 total = last->value("total_count").toInteger();
            if (last->value("more_than_total").toBool()) {
                EXPECT_LT(total, matches) << query.toStdString() << " at " << offset;
                EXPECT_GE(total, offset + page.size()) << query.toStdString() << " at " << offset;
                if (page.isEmpty())
                    break;
            } else if (offset + 250 >= total) {
                break;
            }
            if (offset > 4 * (seeded + lateSeeded)) {
                ADD_FAILURE() << query.toStdString() << ": paging does not end";
                break;
            }
        }
        return walked;
    }

    struct Row {
        QString code;    // an item's SKU
        QString other;   // the second searched field (otherField)
    };
    QMap<QString, Row> rows;   // business A's active rows by name
};

TEST_P(LateBroadSearch, PagesOfMatchesThatSortLateAreExactAndFollowEveryChange)
{
    const bool items = QLatin1String(GetParam().table) == QLatin1String("items");
    // Changes after the rows went in: each must reach what the searches find.
    change(lateName(1), "is_archived = true");
    rows.remove(lateName(1));
    change(seedName(10), "name = $3", {"Zebu Pack Ghee 99990"});
    rows.remove(seedName(10));
    rows["Zebu Pack Ghee 99990"] = {};
    change(lateName(2), "name = $3", {"Tea Pack 99992"});
    rows.remove(lateName(2));
    rows["Tea Pack 99992"] = {};
    TestBackend::admin()->exec("DELETE FROM public." + QByteArray(GetParam().table) + " WHERE business_id = $1 AND name = $2",
                               {w.businessA.toUtf8(), lateName(5).toUtf8()});
    rows.remove(lateName(5));
    // A row matched through another field: it sorts among the Tea rows, before every Zebu row.
    change(seedName(5), otherField() + " = $3", {"Zebu Spice"});
    rows[seedName(5)].other = QStringLiteral("Zebu Spice");
    // On items a code that equals the query puts its item first.
    QString leader;
    if (items) {
        change(lateName(3001), "sku = 'ZEBU'");
        rows[lateName(3001)].code = QStringLiteral("ZEBU");
        leader = lateName(3001);
    }

    // A query that is one word, inside a word, ending one word and starting the next, and one
    // around a whole word that every row of the seeds holds, most of which do not match.
    struct Case {
        const char *query;
        bool led;   // an item's code equals it
    };
    for (const Case &c : {Case{"zebu", true}, Case{"ebu", false}, Case{"zebu pack", false}, Case{"u pack g", false}}) {
        const QStringList expected = expectedFor(QLatin1String(c.query), c.led ? leader : QString());
        ASSERT_GT(expected.size(), 3000) << c.query;
        const QJsonObject first = search(c.query, 50, 0);
        EXPECT_EQ(first.value("total_count").toInteger(), 3000) << c.query;
        EXPECT_TRUE(first.value("more_than_total").toBool()) << c.query;
        EXPECT_EQ(names(first), expected.mid(0, 50)) << c.query;
        EXPECT_EQ(names(search(c.query, 50, 1500)), expected.mid(1500, 50)) << c.query;

        QJsonObject last;
        EXPECT_EQ(everyPage(c.query, expected.size(), &last), expected) << c.query;
        EXPECT_FALSE(last.value("more_than_total").toBool()) << c.query;
        EXPECT_EQ(last.value("total_count").toInteger(), expected.size()) << c.query;
    }
}

// The first page of matches that sort after thousands of names is found without reading those
// names: only a short look at the first few.
TEST_P(LateBroadSearch, APageOfLateMatchesReadsFewNamesBeforeThem)
{
    const QString table = QLatin1String(GetParam().table);
    PlanProbe probe;
    for (const char *query : {"zebu", "zebu pack"}) {
        const QStringList plans = probe.innerPlansAnalyzed(QByteArray("SELECT ") + GetParam().search + "($1, 50, 0, $2)",
                                                           w.ownerA, {QByteArray(query), w.businessA.toUtf8()});
        EXPECT_LT(rowsReadThrough(plans, table + "_business_name_idx"), 1000) << query << ": " << plans.join('\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, LateBroadSearch, ::testing::ValuesIn(kinds),
                         [](const auto &info) { return std::string(info.param.table); });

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
