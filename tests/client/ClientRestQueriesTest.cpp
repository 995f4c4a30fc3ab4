// The query builder against the real local server: filters, shaping, writes, functions
// and the server's errors handed on unchanged.
#include "ClientTestSupport.h"
#include "TestBackend.h"

#include <gtest/gtest.h>

namespace {

using ClientTest::await;

// The fixture tables are shared and not emptied between tests. Exact counts and whole lists can
// still be checked because every test signs in as a new user, and row-level security shows that
// user nothing but their own rows.
class ClientRestQueries : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TestBackend::available())
            GTEST_SKIP() << "needs the local backend: run through ./test.sh";
        ClientTest::ensureFixtureSchema();
        user = ClientTest::createPasswordUser();
        client = ClientTest::makeClient(dir);
        await(client->auth().signInWithPassword(user.email, ClientTest::TestUser::password()));
    }

    // Keeps the order of the answer, so the comparisons check sorting too. A value that is not an
    // array gives an empty list, and a row without "name" gives an empty string.
    QStringList names(const QJsonValue &rows)
    {
        QStringList list;
        for (const QJsonValue &row : rows.toArray())
            list.append(row.toObject().value("name").toString());
        return list;
    }

    // An empty `sku` or `note` is sent as JSON null, not as "". The "is null" cases depend on
    // that, and the UNIQUE (user_id, sku) constraint lets a user have several rows whose sku is
    // NULL, whereas two rows with "" would collide.
    static QJsonObject item(const QString &name, const QString &sku, double price, const QString &note = {},
                            bool archived = false)
    {
        return QJsonObject{{"name", name},
                           {"sku", sku.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(sku)},
                           {"price", price},
                           {"note", note.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(note)},
                           {"archived", archived}};
    }

    // Five items of this user, answered as written.
    QJsonArray seed()
    {
        // The values are picked for the filter cases: one archived row, one without a sku, one
        // with a note, and two names with a comma or brackets. By price the order is Sugar 45,
        // Milk 60, Green tea 80, Assam Tea 120.5, Coffee 200.
        const QJsonArray rows{
            // Rows of one insert carry the same keys, as the REST interface expects.
            item("Assam Tea", "T-1", 120.5),
            item("Green tea", "T-2", 80),
            item("Coffee, filter", "C-1", 200, "strong"),
            item("Sugar", "S-1", 45, {}, true),
            item("Milk (1L)", {}, 60),
        };
        // select() after insert() asks for the written rows back; without it the answer would
        // carry no rows to return.
        const QueryResult written = await(client->from("client_fixture_items").insert(rows).select().execute());
        EXPECT_EQ(written.status, 201);
        return written.data.toArray();
    }

    QTemporaryDir dir;
    ClientTest::TestUser user;
    std::unique_ptr<BackendClient> client;
};

TEST_F(ClientRestQueries, FiltersOrderRangeAndCountReadTheRightRows)
{
    const QJsonArray written = seed();
    ASSERT_EQ(written.size(), 5);
    // item() sends no "user_id", so this value comes from the column default, which reads the
    // signed-in user.
    EXPECT_EQ(written.at(0).toObject().value("user_id").toString(), user.id);

    // Starts a new builder on each call, so filters of one case cannot leak into the next.
    auto items = [&] { return client->from("client_fixture_items"); };
    struct Case {
        const char *name;
        QueryBuilder query;
        QStringList expected;
    };
    // The less obvious answers: "in" must quote its values, or the comma would split "Coffee,
    // filter" in two. "or" takes Sugar by sku and Coffee by price 200, dearest first. "gte and lt"
    // keeps 60 and 80 but not 120.5, as the upper bound is exclusive. range(1, 2) counts from zero
    // and includes both ends, so it skips Sugar and answers the second and third cheapest rows.
    const QList<Case> cases = {
        {"ilike, ordered", items().select("name").ilike("name", "%tea%").order("name"), {"Assam Tea", "Green tea"}},
        {"eq on a boolean", items().select("name").eq("archived", true), {"Sugar"}},
        {"in with a comma and brackets", items().select("name").in("name", QStringList{"Coffee, filter", "Milk (1L)"}).order("name"),
         {"Coffee, filter", "Milk (1L)"}},
        {"is null", items().select("name").is("sku", QVariant()), {"Milk (1L)"}},
        {"not is null and not eq", items().select("name").not_("note", "is", QVariant()).not_("sku", "eq", "X"), {"Coffee, filter"}},
        {"or", items().select("name").or_("sku.eq.S-1,price.gt.150").order("price", false), {"Coffee, filter", "Sugar"}},
        {"gte and lt", items().select("name").gte("price", 60).lt("price", 120.5).order("price"), {"Milk (1L)", "Green tea"}},
        {"range of the ordered rows", items().select("name").order("price").range(1, 2), {"Milk (1L)", "Green tea"}},
        {"limit", items().select("name").order("name", false).limit(1), {"Sugar"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(names(await(c.query.data())), c.expected) << c.name;

    // The count covers all rows that match, not just the page: range(0, 1) answers two names while
    // the count is 5.
    const QueryResult page = await(items().select("name").order("name").range(0, 1).count(QueryBuilder::Count::Exact).execute());
    EXPECT_EQ(names(page.data), (QStringList{"Assam Tea", "Coffee, filter"}));
    ASSERT_TRUE(page.count.has_value());
    EXPECT_EQ(*page.count, 5);
    // head() asks for the count without the rows, hence the null data. Four of the five rows are
    // not archived; the fallback of -1 keeps a missing count from passing as a number of rows.
    const QueryResult counted = await(items().select().eq("archived", false).count(QueryBuilder::Count::Exact).head().execute());
    EXPECT_EQ(counted.count.value_or(-1), 4);
    EXPECT_TRUE(counted.data.isNull());
}

TEST_F(ClientRestQueries, SingleAndAtMostOneRow)
{
    seed();
    auto items = [&] { return client->from("client_fixture_items"); };
    const QJsonValue one = await(items().select("name,price").eq("sku", "T-2").single().data());
    // single() answers the bare object, not an array with one element.
    ASSERT_TRUE(one.isObject());
    EXPECT_EQ(one.toObject().value("price").toDouble(), 80);

    // For maybeSingle() no match is a normal answer, null; single() with the same filter is among
    // the failures below.
    EXPECT_TRUE(await(items().select().eq("sku", "none").maybeSingle().data()).isNull());
    EXPECT_EQ(await(items().select("name").eq("sku", "S-1").maybeSingle().data()).toObject().value("name").toString(), "Sugar");

    // A write asked for at most one row: none is a null answer; more fail and change nothing.
    EXPECT_TRUE(await(items().update(QJsonObject{{"note", "x"}}).eq("sku", "none").select().maybeSingle().data()).isNull());
    QJsonArray more;   // ten rows now: "10 rows" is not "0 rows"
    for (int i = 0; i < 5; ++i)
        more.append(item(QStringLiteral("Extra %1").arg(i), QStringLiteral("E-%1").arg(i), 1));
    await(items().insert(more).execute());
    // single() fails on no row and also on two ("Assam Tea" and "Green tea" match "%tea%"), while
    // maybeSingle() fails only on more than one. The last query is a write that matches several
    // rows.
    for (QueryBuilder query : {items().select().eq("sku", "none").single(), items().select().ilike("name", "%tea%").single(),
                               items().select().ilike("name", "%tea%").maybeSingle(),
                               items().update(QJsonObject{{"note", "all"}}).neq("sku", "none").select().maybeSingle()}) {
        try {
            await(query.data());
            ADD_FAILURE() << "no failure";
        } catch (const BackendError &error) {
            // The same code and status are expected for too few and too many rows, whether the
            // query reads or writes.
            EXPECT_EQ(error.code(), "PGRST116");
            EXPECT_EQ(error.status(), 406);
        }
    }
    // No row has the note "all", so the refused update was rolled back on the server and not
    // merely reported as failed. Comparing the optional count with 0 also fails if no count came.
    EXPECT_EQ(await(items().select().eq("note", "all").count(QueryBuilder::Count::Exact).head().execute()).count, 0);
}

TEST_F(ClientRestQueries, WritesAnswerTheirRowsAndEmbeddingFollowsForeignKeys)
{
    const QJsonObject tea = await(client->from("client_fixture_items").insert(QJsonObject{{"name", "Tea"}, {"sku", "T"}, {"price", 10}})
                                      .select().single().data()).toObject();
    // The id is a bigint, so it is read as a 64-bit integer. A missing value would read as 0,
    // which the next check refuses, since identity values start at 1.
    const qint64 id = tea.value("id").toInteger();
    ASSERT_GT(id, 0);
    await(client->from("client_fixture_bills").insert(QJsonArray{QJsonObject{{"item_id", id}, {"bill_number", "PB-1"}},
                                                                 QJsonObject{{"item_id", id}, {"bill_number", "PB-2"}}}).execute());
    // A table name with columns in brackets embeds the rows that refer to this item through the
    // foreign key `item_id`. They arrive as an array under that table's name.
    const QJsonObject embedded = await(client->from("client_fixture_items").select("name,client_fixture_bills(bill_number)")
                                           .eq("id", id).single().data()).toObject();
    // Ordering the embedded rows needs the referenced-table form.
    QueryBuilder::OrderOptions newestFirst;
    newestFirst.ascending = false;
    // Without this the order would apply to the items, which have no "bill_number" column.
    // Descending order puts PB-2 before PB-1.
    newestFirst.referencedTable = "client_fixture_bills";
    const QJsonObject ordered = await(client->from("client_fixture_items").select("name,client_fixture_bills(bill_number)")
                                          .eq("id", id).order("bill_number", newestFirst).single().data()).toObject();
    EXPECT_EQ(embedded.value("client_fixture_bills").toArray().size(), 2);
    EXPECT_EQ(ordered.value("client_fixture_bills").toArray().at(0).toObject().value("bill_number").toString(), "PB-2");

    // A minimal write answers no rows.
    const QueryResult minimal = await(client->from("client_fixture_items").update(QJsonObject{{"price", 11}}).eq("id", id).execute());
    EXPECT_TRUE(minimal.data.isNull());
    // With select() the same kind of write answers the changed rows. 12.25 has an exact binary
    // form, so it can be compared as a double without a tolerance.
    const QJsonArray updated = await(client->from("client_fixture_items").update(QJsonObject{{"price", 12.25}}).eq("id", id)
                                         .select("price").data()).toArray();
    ASSERT_EQ(updated.size(), 1);
    EXPECT_EQ(updated.at(0).toObject().value("price").toDouble(), 12.25);

    // "user_id,sku" names the columns of the table's UNIQUE constraint, by which the server finds
    // the existing row. The unchanged id shows that the row was updated, not inserted a second
    // time.
    const QJsonArray upserted = await(client->from("client_fixture_items")
                                          .upsert(QJsonObject{{"user_id", user.id}, {"sku", "T"}, {"name", "Tea (new)"}}, "user_id,sku")
                                          .select("id,name").data()).toArray();
    ASSERT_EQ(upserted.size(), 1);
    EXPECT_EQ(upserted.at(0).toObject().value("id").toInteger(), id);
    EXPECT_EQ(upserted.at(0).toObject().value("name").toString(), "Tea (new)");

    // Only the item is deleted here. Its two bills go with it through ON DELETE CASCADE, so the
    // count below is 0 with no filter needed: the user has no other bills.
    const QJsonArray deleted = await(client->from("client_fixture_items").delete_().eq("id", id).select("id").data()).toArray();
    EXPECT_EQ(deleted.size(), 1);
    const QueryResult none = await(client->from("client_fixture_bills").select().count(QueryBuilder::Count::Exact).execute());
    EXPECT_EQ(none.count.value_or(-1), 0);
}

TEST_F(ClientRestQueries, FunctionsAnswerTypedValuesAndErrorsArriveUnchanged)
{
    EXPECT_EQ(await(client->rpc("client_fixture_sum", QJsonObject{{"p_a", 2.25}, {"p_b", 3}})).toDouble(), 5.25);
    // rpcAs converts the reply to the type asked for. The function itself succeeds in the next
    // call too; what throws ReplyTypeError is that a number cannot be answered as an object.
    EXPECT_EQ(await(client->rpcAs<double>("client_fixture_sum", QJsonObject{{"p_a", 1}, {"p_b", 1}})), 2);
    EXPECT_THROW(await(client->rpcAs<QJsonObject>("client_fixture_sum", QJsonObject{{"p_a", 1}, {"p_b", 1}})), ReplyTypeError);

    seed();
    // The function returns rows of the items table, so columns and filters apply to its result as
    // they do to a table. It runs with the caller's rights, and row-level security limits it to
    // this user's rows.
    const QJsonValue rows = await(client->rpcQuery("client_fixture_rows").select("name").eq("sku", "S-1").data());
    EXPECT_EQ(names(rows), QStringList{"Sugar"});

    struct Case {
        const char *name;
        QString function;
        QJsonObject params;
        int status;
        // An empty `message` marks a case whose wording is the server's own: the text then only
        // has to be there, and details and hint are not compared.
        QString code, message, details, hint;
    };
    // P0001 is the code the fixture function raises, answered with status 400. PGRST202 means no
    // function fits the name together with the parameter names. The third case therefore gets it
    // although client_fixture_sum exists: it takes `p_b`, not `p_business_id`.
    const QList<Case> cases = {
        {"raised by the function", "client_fixture_fail", QJsonObject{{"p_message", "Insufficient stock for Tea"}}, 400,
         "P0001", "Insufficient stock for Tea", "the detail text", "the hint text"},
        {"no such function", "client_fixture_missing", QJsonObject{{"p_business_id", "x"}}, 404, "PGRST202", "", "", ""},
        {"wrong parameter names", "client_fixture_sum", QJsonObject{{"p_a", 1}, {"p_business_id", "x"}}, 404, "PGRST202", "", "", ""},
    };
    for (const Case &c : cases) {
        try {
            await(client->rpc(c.function, c.params));
            // ADD_FAILURE records the failure without throwing, so the catch below does not
            // swallow it and the remaining cases still run.
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const BackendError &error) {
            EXPECT_EQ(error.status(), c.status) << c.name;
            EXPECT_EQ(error.code(), c.code) << c.name;
            if (!c.message.isEmpty()) {
                EXPECT_EQ(error.message(), c.message) << c.name;
                EXPECT_EQ(error.details(), c.details) << c.name;
                EXPECT_EQ(error.hint(), c.hint) << c.name;
            } else {
                EXPECT_FALSE(error.message().isEmpty()) << c.name;
            }
        }
    }

    // A database error of a table write keeps its SQLSTATE.
    try {
        // "name" is NOT NULL and has no default, so leaving it out gives 23502, PostgreSQL's code
        // for a not-null violation.
        await(client->from("client_fixture_items").insert(QJsonObject{{"sku", "no name"}}).execute());
        ADD_FAILURE() << "no failure";
    } catch (const BackendError &error) {
        EXPECT_EQ(error.code(), "23502");
        EXPECT_FALSE(error.message().isEmpty());
    }
}

TEST_F(ClientRestQueries, RequestsBeforeSignInAndAfterSignOutUseThePublishableKey)
{
    // The rows must exist first, otherwise an empty answer after signing out would prove nothing.
    // Without a user auth.uid() is NULL, the policy's comparison is never true, and each row is
    // filtered out instead of refused.
    seed();
    await(client->auth().signOut());
    EXPECT_FALSE(client->auth().currentSession().has_value());
    // Anonymous: row-level security shows none of the user's rows, and no error.
    EXPECT_EQ(await(client->from("client_fixture_items").select().data()).toArray().size(), 0);
}

} // namespace
