// The paged searches of the directory and the document editors: pages in name order without
// archived rows, exact totals, the four searched fields, and a query taken literally.
#include "PartiesFixture.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// One run of the suite: a party table and the function that searches it. Every test reads both
// through GetParam(), so customers and suppliers must behave alike.
struct Kind {
    const char *table;
    const char *search;
};
// GoogleTest finds this by argument type when it prints a parameter; without it, a failure would
// show the struct's raw bytes.
void PrintTo(const Kind &kind, std::ostream *out)
{
    *out << kind.table;
}
const Kind kinds[] = {{"customers", "search_customers_paginated"}, {"suppliers", "search_suppliers_paginated"}};

class PartiesSearch : public PartiesFixture<::testing::TestWithParam<Kind>> {
protected:
    // Searches as the owner unless another client is passed, which is only borrowed for the call.
    // It expects status 200, so tests of a refusal call rpc() directly.
    QJsonObject search(const QString &query, int limit, int offset, PartiesClient *as = nullptr) const
    {
        const TestReply reply = (as ? *as : *owner)
                                    .rpc(GetParam().search, {{"p_query", query}, {"p_limit", limit}, {"p_offset", offset}});
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return reply.json().object();
    }
    // Keeps the order of the page, so comparing the list also checks the sorting.
    static QStringList names(const QJsonObject &page)
    {
        QStringList found;
        for (const QJsonValue &row : page.value("data").toArray())
            found << row.toObject().value("name").toString();
        return found;
    }

};

TEST_P(PartiesSearch, PagesWalkEveryActivePartyOnceWithTheExactTotal)
{
    // 120 active parties and 7 archived ones whose names sort among them.
    PartyFixtures::bulkParties(GetParam().table, w.businessA, "Party", 120, 7);
    // These carry the same names as A's first three parties, so a search that mixed businesses
    // would return 123 in total and repeat names.
    PartyFixtures::bulkParties(GetParam().table, w.businessB, "Party", 3);

    QStringList seen;
    // Pages of 50 over 120 rows give 50, 50 and 20.
    for (int offset : {0, 50, 100}) {
        const QJsonObject page = search("", 50, offset);
        EXPECT_EQ(page.value("total_count").toInteger(), 120) << offset;
        for (const QJsonValue &row : page.value("data").toArray()) {
            EXPECT_FALSE(row.toObject().value("is_archived").toBool());
            EXPECT_EQ(row.toObject().value("business_id").toString(), w.businessA);
        }
        seen << names(page);
    }
    EXPECT_EQ(seen.size(), 120);
    // The size alone would miss a row shown twice in place of a skipped one: 120 entries would
    // then hold only 119 different names.
    EXPECT_EQ(QSet<QString>(seen.begin(), seen.end()).size(), 120);
    EXPECT_EQ(seen.first(), "Party 001");
    EXPECT_EQ(seen.last(), "Party 120");
    // Offset 150 lies past the end: the page is empty, yet the total stays 120, so it cannot be
    // derived from the rows returned.
    EXPECT_TRUE(search("", 50, 150).value("data").toArray().isEmpty());
    EXPECT_EQ(search("", 50, 150).value("total_count").toInteger(), 120);
}

TEST_P(PartiesSearch, MatchesNamePhoneEmailAndGstInAnyCaseButNotTheAddress)
{
    const QString table = GetParam().table;
    // Each of the first four rows holds "ram" in a different searched field. "Wu" has it only in
    // the address and state, and the last row matches by name but is archived, so neither may
    // appear.
    owner->addOk(table, {{"name", "Ramesh Traders"}, {"state", "Kerala"}});
    owner->addOk(table, {{"name", "Zed"}, {"gst_number", "27ABRAMX1Z5"}});
    owner->addOk(table, {{"name", "Yak"}, {"email", "ORDERS@Ram.example"}});
    owner->addOk(table, {{"name", "Xu"}, {"phone", "+91 99RAM"}});
    owner->addOk(table, {{"name", "Wu"}, {"address", "Ram Nagar"}, {"state", "Ramland"}});
    owner->addOk(table, {{"name", "Ram archived"}, {"is_archived", true}});

    // Padding and mixed case are deliberate: the query must be trimmed and compared without regard
    // to case.
    const QJsonObject page = search("  rAm ", 50, 0);
    EXPECT_EQ(names(page), (QStringList{"Ramesh Traders", "Xu", "Yak", "Zed"}));
    EXPECT_EQ(page.value("total_count").toInteger(), 4);
}

TEST_P(PartiesSearch, WildcardsInTheQueryAreLiteral)
{
    const QString table = GetParam().table;
    owner->addOk(table, {{"name", "100% Cotton"}});
    owner->addOk(table, {{"name", "1000 Cotton"}});
    owner->addOk(table, {{"name", "A_B Stores"}});
    owner->addOk(table, {{"name", "AXB Stores"}});

    // As a wildcard, "00%" would also find "1000 Cotton", and "a_b" would find "AXB Stores". Both
    // queries have three characters, so they are searched inside words; "00%" starts in the middle
    // of "100%".
    EXPECT_EQ(names(search("00%", 50, 0)), QStringList{"100% Cotton"});
    EXPECT_EQ(names(search("a_b", 50, 0)), QStringList{"A_B Stores"});
}

// One or two characters are too few to search inside words: they match the start of a word of
// a searched field.
TEST_P(PartiesSearch, ShortQueriesMatchTheStartOfAWord)
{
    const QString table = GetParam().table;
    owner->addOk(table, {{"name", "Ramesh Traders"}});
    owner->addOk(table, {{"name", "Sri Ram Stores"}});
    owner->addOk(table, {{"name", "Param Agencies"}});
    owner->addOk(table, {{"name", "Yak"}, {"email", "orders@ram.example"}});
    owner->addOk(table, {{"name", "Zed"}, {"phone", "+91 98450"}});
    owner->addOk(table, {{"name", "Rafiq archived"}, {"is_archived", true}});

    struct Case { const char *query; QStringList names; };
    // "Yak" matches through its e-mail, where "ram" follows the "@" and so starts a word. "+9"
    // finds the phone by its leading sign and "9" by its digits. "ar" sits inside "Param" and
    // starts a word only in "Rafiq archived", which is left out as archived, so nothing is found.
    const Case cases[] = {
        {"ra", {"Ramesh Traders", "Sri Ram Stores", "Yak"}},   // not "Param": "ra" is inside its word
        {"R", {"Ramesh Traders", "Sri Ram Stores", "Yak"}},
        {"9", {"Zed"}},
        {"+9", {"Zed"}},
        {"ar", {}},
    };
    for (const Case &c : cases) {
        const QJsonObject page = search(c.query, 50, 0);
        EXPECT_EQ(names(page), c.names) << c.query;
        EXPECT_EQ(page.value("total_count").toInteger(), c.names.size()) << c.query;
    }
}

TEST_P(PartiesSearch, OnlyMembersOfTheBusinessMaySearchIt)
{
    PartyFixtures::bulkParties(GetParam().table, w.businessA, "Party", 2);
    // A member who may not write parties can still search them.
    PartiesClient member(w.itemAdder, w.businessA);
    EXPECT_EQ(search("", 10, 0, &member).value("total_count").toInteger(), 2);

    for (const QString &outsider : {w.ownerB, w.stranger}) {
        const TestReply reply = PartiesClient(outsider, w.businessA)
                                    .rpc(GetParam().search, {{"p_query", ""}, {"p_limit", 10}, {"p_offset", 0}});
        EXPECT_EQ(reply.status, 403) << reply.body.toStdString();
        EXPECT_EQ(errorMessage(reply), "You do not have access to this business");
    }
    // The null business id reaches the function as JSON null and must get its own message, not the
    // one for lacking access, although this user owns a business.
    const TestReply none = PartiesClient(w.ownerA, QString())
                               .rpc(GetParam().search, {{"p_query", ""}, {"p_limit", 10}, {"p_offset", 0}});
    EXPECT_EQ(errorMessage(none), "No active business selected");
}

// Names each run after its table instead of an index. GoogleTest needs these names to be unique
// and made of letters, digits or underscores, so a new Kind needs such a table name.
INSTANTIATE_TEST_SUITE_P(Kinds, PartiesSearch, ::testing::ValuesIn(kinds),
                         [](const auto &info) { return std::string(info.param.table); });

} // namespace
