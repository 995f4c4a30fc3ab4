// The item catalogue: paged search, unique codes, edits that never touch stock, negative numbers,
// who may write, archive and delete, low stock, and the wall between businesses.
#include "../business/BusinessWorld.h"
#include "ItemsClient.h"
#include "TestBackend.h"

#include <QJsonDocument>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// Each test starts from a fresh pair of businesses, so the exact counts and totals below hold
// whatever other tests leave behind. The tests act through REST clients bound to a user and a
// business, mostly A's owner. Where the REST answer is not proof enough, they look at the tables
// directly in SQL.
class ItemsCatalogue : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZENTU_REQUIRE_BACKEND();
        w = BusinessWorld::make();
        owner.emplace(w.ownerA, w.businessA);
    }

    // search_items_paginated as the item pickers and the items list call it.
    QJsonObject search(const QString &query, int limit, int offset = 0) const
    {
        // The status is checked with EXPECT because ASSERT macros return void and cannot be used
        // in a function with a result. After a failed call the test goes on with whatever object
        // the answer holds; an empty one reads as a total of 0 and no names.
        const TestReply reply =
            owner->rpc("search_items_paginated", {{"p_query", query}, {"p_limit", limit}, {"p_offset", offset}});
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return reply.json().object();
    }
    // Keeps the order of the answer, so comparing the result with a list checks the sorting as
    // well as the content. A page without "items" gives an empty list.
    static QStringList names(const QJsonObject &page)
    {
        QStringList found;
        for (const QJsonValue &item : page.value("items").toArray())
            found << item.toObject().value("name").toString();
        return found;
    }

    BusinessWorld w;
    // Optional because the client needs the user and business ids, which exist only once SetUp has
    // built the world. The tests dereference it without asking.
    std::optional<ItemsClient> owner;
};

// Builds 29 active items, of which 27 match "tea": the 23 teas by name, Filter Coffee and Zest by
// SKU, Kettle by category and Cups by barcode. Leaves and Cups Tray are there to not match. The
// totals in the cases below rest on these numbers, so an item added here changes them.
TEST_F(ItemsCatalogue, SearchPagesThroughActiveItemsWithExactTotals)
{
    // The number is padded to two digits so that order by name is also numeric order: "Masala Tea
    // 02" sorts before "Masala Tea 10", which a bare "2" would not.
    for (int i = 1; i <= 23; ++i)
        owner->addOk(itemPayload(QStringLiteral("Masala Tea %1").arg(i, 2, 10, QChar('0'))));
    owner->addOk(itemPayload("Filter Coffee", {{"sku", "TEA-SKU-9"}}));
    owner->addOk(itemPayload("Kettle", {{"category", "Tea Ware"}}));
    owner->addOk(itemPayload("Cups", {{"barcode_value", "8901TEA"}}));
    owner->addOk(itemPayload("Leaves", {{"hsn_code", "0902"}}));
    owner->addOk(itemPayload("Zest", {{"sku", "tea"}}));
    owner->addOk(itemPayload("Cups Tray"));
    // Matches "tea" by name, so only its being archived can keep it out of the results.
    const qint64 archived = owner->addOk(itemPayload("Old Tea Tin"));
    ASSERT_EQ(owner->rpc("archive_item_secure", {{"p_item_id", archived}}).status, 200);
    // Another business's tea stays out.
    ItemsClient(w.ownerB, w.businessB).addOk(itemPayload("Masala Tea B"));

    // 23 by name, one each by SKU, category and barcode, one whose SKU is the word itself.
    QStringList seen;
    // Three pages of 10 hold 10, 10 and 7 rows. The blanks around the word must not count: taken
    // literally, they would miss Zest, whose SKU is just "tea".
    for (const int offset : {0, 10, 20}) {
        const QJsonObject page = search("  tea ", 10, offset);
        // The total covers all matches and not the page, so it must be the same at each offset.
        EXPECT_EQ(page.value("total_count").toInteger(), 27) << offset;
        seen << names(page);
    }
    EXPECT_EQ(seen.size(), 27);
    // As many distinct names as rows means that no item came up on two pages; together with the
    // total of 27 it also means that none was skipped between pages.
    EXPECT_EQ(QSet<QString>(seen.begin(), seen.end()).size(), 27);
    EXPECT_FALSE(seen.contains("Old Tea Tin"));
    EXPECT_FALSE(seen.contains("Masala Tea B"));

    // `total` is the count over all pages, `rows` the size of the page asked for, and `first` the
    // names it must begin with.
    struct Case { const char *query; int limit; int offset; int total; int rows; QStringList first; };
    // For "TEA" the item whose whole SKU equals the word, in any case, comes before the others,
    // which follow by name; hence Zest ahead of Cups. "%" and "_" are wildcards in SQL patterns:
    // unescaped, "%" would match all 29 items and "masala_tea" the 23 teas, so both must find
    // nothing.
    const Case cases[] = {
        {"", 50, 0, 29, 29, {"Cups", "Cups Tray", "Filter Coffee"}},   // every active item, by name
        {"0902", 10, 0, 1, 1, {"Leaves"}},                             // HSN code
        {"8901tea", 10, 0, 1, 1, {"Cups"}},                            // barcode, any case
        {"tea ware", 10, 0, 1, 1, {"Kettle"}},                         // category
        {"tea-sku-9", 10, 0, 1, 1, {"Filter Coffee"}},                 // SKU
        {"TEA", 5, 0, 27, 5, {"Zest", "Cups", "Filter Coffee", "Kettle", "Masala Tea 01"}},  // an equal code leads
        {"%", 10, 0, 0, 0, {}},                                        // taken literally
        {"masala_tea", 10, 0, 0, 0, {}},
        {"tea", 10, 40, 27, 0, {}},                                    // past the end: no rows, same total
        {"tea", 0, 0, 27, 0, {}},
    };
    for (const Case &c : cases) {
        const QJsonObject page = search(c.query, c.limit, c.offset);
        EXPECT_EQ(page.value("total_count").toInteger(), c.total) << c.query;
        const QStringList found = names(page);
        EXPECT_EQ(found.size(), c.rows) << c.query;
        // Compares only as many names as the case lists. With an empty `first` both sides are
        // empty, and the row count above is the whole check.
        EXPECT_EQ(found.mid(0, c.first.size()), c.first) << c.query;
    }
}

// One or two characters are too few to search inside words: they match the start of a word of
// the name, SKU, barcode, category or HSN code. An equal code still leads.
TEST_F(ItemsCatalogue, ShortQueriesMatchTheStartOfAWord)
{
    owner->addOk(itemPayload("Amul Butter 500g"));
    owner->addOk(itemPayload("Peanut-Butter Jar"));
    // Holds "bu" only in the middle of a word, so a plain substring search would wrongly find it.
    owner->addOk(itemPayload("Rebus Puzzle"));
    owner->addOk(itemPayload("Hex Bolt #12"));
    // The SKU equals "bu" apart from case, which puts this item ahead of names that sort before
    // it. For "B" the SKU merely starts with the query, so the item falls back to its place by
    // name, the last.
    owner->addOk(itemPayload("Zinc Plate", {{"sku", "BU"}}));
    // Nothing in the name matches "bu" or "74"; the item is found through its category and its HSN
    // code.
    owner->addOk(itemPayload("Copper Wire", {{"category", "Building"}, {"hsn_code", "7408"}}));
    // Would match "bu" and "B" by name, so it shows that short queries leave out archived items
    // too.
    const qint64 archived = owner->addOk(itemPayload("Butter Paper"));
    ASSERT_EQ(owner->rpc("archive_item_secure", {{"p_item_id", archived}}).status, 200);

    struct Case { const char *query; QStringList names; };
    // A word also starts after a hyphen, as in "Peanut-Butter", and after "#", so "12" finds
    // "#12"; "#1" finds it as well, with the sign as part of the word. "ut" occurs only inside
    // "Butter" and "Peanut", so it finds nothing.
    const Case cases[] = {
        {"bu", {"Zinc Plate", "Amul Butter 500g", "Copper Wire", "Peanut-Butter Jar"}},   // not "Rebus"
        {"B", {"Amul Butter 500g", "Copper Wire", "Hex Bolt #12", "Peanut-Butter Jar", "Zinc Plate"}},
        {"#1", {"Hex Bolt #12"}},
        {"12", {"Hex Bolt #12"}},
        {"74", {"Copper Wire"}},
        {"ut", {}},
    };
    for (const Case &c : cases) {
        const QJsonObject page = search(c.query, 10);
        EXPECT_EQ(names(page), c.names) << c.query;
        // The limit of 10 is above the longest list here, so the total and the page must agree.
        EXPECT_EQ(page.value("total_count").toInteger(), c.names.size()) << c.query;
    }
}

TEST_F(ItemsCatalogue, SkuAndBarcodeAreUniqueWithinABusiness)
{
    const qint64 first = owner->addOk(itemPayload("Chai Cup", {{"sku", "CUP-01"}, {"barcode_value", "8901234567890"}}));
    const qint64 second = owner->addOk(itemPayload("Saucer", {{"sku", "SAU-01"}}));

    struct Case { const char *what; QJsonObject item; const char *index; };
    // The second case shows that SKUs are compared without regard to case or surrounding blanks: "
    // cup-01 " clashes with "CUP-01".
    const Case cases[] = {
        {"same SKU", itemPayload("Cup 2", {{"sku", "CUP-01"}}), "ux_items_business_sku"},
        {"SKU in another case, with blanks", itemPayload("Cup 3", {{"sku", " cup-01 "}}), "ux_items_business_sku"},
        {"same barcode", itemPayload("Cup 4", {{"barcode_value", "8901234567890"}}), "ux_items_business_barcode"},
    };
    for (const Case &c : cases) {
        const TestReply reply = owner->add(c.item);
        EXPECT_EQ(reply.status, 409) << c.what << ": " << reply.body.toStdString();
        // The status is 409 for either code; the index name in the message is what tells a SKU
        // clash from a barcode clash. Renaming an index therefore breaks this check.
        EXPECT_TRUE(errorMessage(reply).contains(c.index)) << c.what << ": " << errorMessage(reply).toStdString();
    }
    // Changing an item onto a code another item holds is refused the same way.
    const TestReply clash = owner->update(second, itemPayload("Saucer", {{"sku", "cup-01"}}));
    // The clash comes from the other item's SKU in another case, so an edit compares codes by the
    // same rule as an add.
    EXPECT_EQ(clash.status, 409);
    EXPECT_TRUE(errorMessage(clash).contains("ux_items_business_sku")) << clash.body.toStdString();
    // An item keeps its own codes on an edit.
    EXPECT_EQ(owner->update(first, itemPayload("Chai Cup Large", {{"sku", "CUP-01"}, {"barcode_value", "8901234567890"}}))
                  .status,
              200);

    // Empty codes do not count, and another business may use the same codes.
    EXPECT_EQ(owner->add(itemPayload("Spoon")).status, 200);
    // A SKU of blanks counts as no SKU, so it is accepted like a missing one.
    EXPECT_EQ(owner->add(itemPayload("Fork", {{"sku", "  "}})).status, 200);
    EXPECT_EQ(ItemsClient(w.ownerB, w.businessB).add(itemPayload("Cup", {{"sku", "CUP-01"}, {"barcode_value", "8901234567890"}})).status,
              200);
    // Chai Cup, Saucer, Spoon and Fork. The three refused cups left no row, and the cup of the
    // other business is not counted here.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM items WHERE business_id = $1", {w.businessA.toUtf8()}), 4);
}

TEST_F(ItemsCatalogue, AnEditNeverChangesStock)
{
    const qint64 item = owner->addOk(itemPayload("Brass Lamp", {{"purchase_price", 250.0}, {"stock", 4.0}}));
    // Whole batch rows are kept, so the comparison after the edit notices a change in any column
    // read, not just in the quantity.
    const QJsonArray batchesBefore = owner->batches(item);

    // The stock of 999 is ignored and not refused: the edit succeeds and its other fields are
    // taken. A client may thus send a full item back without its stock figure having any effect.
    const TestReply edited = owner->update(item, itemPayload("Brass Lamp Deluxe", {{"stock", 999.0}, {"sell_price", 400.0},
                                                                                  {"unit_of_measure", " "}}));
    ASSERT_EQ(edited.status, 200) << edited.body.toStdString();
    QJsonObject row = owner->item(item);
    EXPECT_EQ(row.value("name").toString(), "Brass Lamp Deluxe");
    EXPECT_EQ(row.value("sell_price").toDouble(), 400.0);
    // The blank unit sent above is stored as "Piece".
    EXPECT_EQ(row.value("unit_of_measure").toString(), "Piece");
    EXPECT_EQ(row.value("stock").toDouble(), 4.0);
    EXPECT_EQ(owner->batches(item), batchesBefore);

    // Nor can a direct write of the table, by anyone.
    for (const QString &who : {w.ownerA, w.itemAdder}) {
        // Tried by the owner as well as by an "add_item" member: stock that moved without its
        // batches moving would leave the two disagreeing, so not even the owner may set it here.
        const TestReply patched = ItemsClient(who, w.businessA)
                                      .rest("PATCH", QStringLiteral("items?id=eq.%1").arg(item), R"({"stock": 50})");
        EXPECT_NE(patched.status, 200) << patched.body.toStdString();
        // The same door from the other side: a new row inserted with 100 units would bring stock
        // that no batch stands behind.
        const TestReply inserted = ItemsClient(who, w.businessA)
                                       .rest("POST", "items",
                                             QJsonDocument(QJsonObject{{"business_id", w.businessA}, {"name", "Free stock"},
                                                                       {"stock", 100}})
                                                 .toJson());
        EXPECT_NE(inserted.status, 201) << inserted.body.toStdString();
    }
    // Read back because a status alone does not show what was stored.
    EXPECT_EQ(owner->item(item).value("stock").toDouble(), 4.0);
    // Its own fields may be written directly by an "add_item" holder.
    const TestReply renamed = ItemsClient(w.itemAdder, w.businessA)
                                  .rest("PATCH", QStringLiteral("items?id=eq.%1").arg(item), R"({"notes": "fragile"})",
                                        "return=minimal");
    // With "return=minimal" a successful PATCH answers 204 and no body, so the value itself is
    // read in the next step.
    EXPECT_EQ(renamed.status, 204) << renamed.body.toStdString();
    EXPECT_EQ(owner->item(item).value("notes").toString(), "fragile");

    // Keys left out keep their value; a null image address removes the picture.
    ASSERT_EQ(owner->rpc("update_item_image_url_secure", {{"p_item_id", item}, {"p_image_url", "https://img.test/lamp.jpg"}})
                  .status,
              200);
    EXPECT_EQ(owner->item(item).value("image_url").toString(), "https://img.test/lamp.jpg");
    ASSERT_EQ(owner->update(item, {{"notes", "heavy"}}).status, 200);
    row = owner->item(item);
    // The edit before this carried only "notes", so both the picture and the name must have
    // survived it.
    EXPECT_EQ(row.value("image_url").toString(), "https://img.test/lamp.jpg");
    EXPECT_EQ(row.value("name").toString(), "Brass Lamp Deluxe");
    ASSERT_EQ(owner->update(item, itemPayload("Brass Lamp Deluxe")).status, 200);
    EXPECT_TRUE(owner->item(item).value("image_url").isNull());
}

// Sends each bad value through both an add and an edit and expects the same status and message
// from the two, so a rule that is changed for only one of them fails here.
TEST_F(ItemsCatalogue, NegativeNumbersAndBadValuesAreRefusedAndNothingIsWritten)
{
    const qint64 item = owner->addOk(itemPayload("Copper Bottle", {{"purchase_price", 300.0}, {"stock", 2.0}}));
    // The whole row is kept, to show at the end that none of the refused edits changed even one of
    // its good fields.
    const QJsonObject before = owner->item(item);
    const QString negative = "Numeric values cannot be negative";

    struct Case { const char *what; QJsonObject fields; const char *message; };
    // "12" is refused although it could be read as a number, and 1.5 is refused and not rounded to
    // a template id. -0.01 is the smallest negative price in paisa, so a check that rounds to
    // whole rupees first would miss it.
    const Case cases[] = {
        {"purchase price", {{"purchase_price", -1.0}}, "Numeric values cannot be negative"},
        {"sell price", {{"sell_price", -0.01}}, "Numeric values cannot be negative"},
        {"low-stock alert", {{"low_stock_alert", -5.0}}, "Numeric values cannot be negative"},
        {"price as text", {{"sell_price", "12"}}, "\"sell_price\" must be a number"},
        {"blank name", {{"name", "   "}}, "Item name is required"},
        {"pricing mode", {{"pricing_mode", "both"}}, "Pricing mode must be inclusive or exclusive"},
        {"fractional tax template", {{"tax_rate_id", 1.5}}, "\"tax_rate_id\" must be a whole number"},
    };
    for (const Case &c : cases) {
        const TestReply added = owner->add(itemPayload("Refused", c.fields));
        EXPECT_EQ(added.status, 400) << c.what << ": " << added.body.toStdString();
        EXPECT_EQ(errorMessage(added), c.message) << c.what;
        const TestReply updated = owner->update(item, itemPayload("Copper Bottle", c.fields));
        EXPECT_EQ(updated.status, 400) << c.what << ": " << updated.body.toStdString();
        EXPECT_EQ(errorMessage(updated), c.message) << c.what;
    }
    // Stands outside the table because negative stock can be refused only on an add; an edit
    // ignores the stock it is sent.
    const TestReply negativeStock = owner->add(itemPayload("Refused", {{"stock", -3.0}}));
    EXPECT_EQ(errorMessage(negativeStock), negative);
    EXPECT_EQ(errorMessage(owner->rpc("get_low_stock_items_by_business", {{"p_fallback", -1}})), negative);

    // A tax template of another business is not one of this business's.
    auto db = TestBackend::admin();
    // Written with the admin connection because the client here speaks for business A. The row
    // really exists, so a plain foreign key would accept its id; only a check of the owning
    // business can refuse it.
    const QByteArray foreignRate =
        db->exec("INSERT INTO tax_rates (business_id, name, total_rate) VALUES ($1, 'GST 18%', 18) RETURNING id",
                 {w.businessB.toUtf8()})
            .value(0, 0);
    const TestReply foreign = owner->update(item, itemPayload("Copper Bottle", {{"tax_rate_id", foreignRate.toLongLong()}}));
    EXPECT_EQ(foreign.status, 409);
    EXPECT_EQ(errorMessage(foreign), "Tax rate not found in this business");

    EXPECT_EQ(owner->item(item), before);
    // Only Copper Bottle is left, so no "Refused" item was stored.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM items WHERE business_id = $1", {w.businessA.toUtf8()}), 1);
}

// An item's figures as stored, without trailing zeros; its opening batch's rate and value are ""
// when it has none.
struct ItemFigures {
    // Kept as text, so that figures are compared exactly as the database holds them and not after
    // a trip through a double.
    QString purchase, sell, stock, alert, batchRate, openingValue;
    bool operator==(const ItemFigures &) const = default;
};
// GoogleTest finds this by argument-dependent lookup and uses it to print a failed comparison, so
// it must stay in the namespace of ItemFigures. Without it the failure message would show raw
// bytes.
void PrintTo(const ItemFigures &f, std::ostream *out)
{
    *out << QStringList{f.purchase, f.sell, f.stock, f.alert, f.batchRate, f.openingValue}.join(" | ").toStdString();
}

// Prices are money: taken to the paisa where they enter, on an add as on an edit, and the opening
// batch is valued at the rounded rate. Quantities keep their decimals. A figure of ten lakh crore
// or more, or one beyond what a double holds, is refused by its name and nothing is written.
TEST_F(ItemsCatalogue, PricesEnterToThePaisaAndFiguresPastTheLimitAreRefused)
{
    // Reads the tables directly, past the JSON answers. The left joins keep the row of an item
    // without a batch, whose last two figures then become "". Only the first row is read, so this
    // suits items that have at most their opening batch.
    const auto stored = [](qint64 item) {
        auto db = TestBackend::admin();
        const PgResult row = db->exec(R"SQL(
            SELECT trim_scale(i.purchase_price), trim_scale(i.sell_price), trim_scale(i.stock), trim_scale(i.low_stock_alert),
                   coalesce(trim_scale(b.purchase_price)::text, ''), coalesce(trim_scale(a.total_cost)::text, '')
              FROM items i LEFT JOIN stock_batches b ON b.item_id = i.id LEFT JOIN stock_adjustments a ON a.batch_id = b.id
             WHERE i.id = $1)SQL",
                                      {QByteArray::number(item)});
        return ItemFigures{row.text(0, 0), row.text(0, 1), row.text(0, 2), row.text(0, 3), row.text(0, 4), row.text(0, 5)};
    };
    // Made without stock and reused by each case below, so it never has a batch and its last two
    // figures stay "".
    const qint64 edited = owner->addOk(itemPayload("Brass Lamp", {{"purchase_price", 1.0}, {"sell_price", 1.0}}));

    struct Taken { const char *what; QJsonObject fields; ItemFigures added; };
    // 130.125 becomes 130.13, and the batch is worth 3 × 130.13 = 390.39; valued before rounding
    // it would be 390.375, or 390.38. In the second case 20.004 becomes 20 and 99.995 becomes 100,
    // while 2.125 units keep their decimals: 2.125 × 20 = 42.5.
    const Taken taken[] = {
        {"a rate past the paisa", {{"purchase_price", 130.125}, {"stock", 3.0}}, {"130.13", "0", "3", "0", "130.13", "390.39"}},
        {"prices past the paisa, quantities with their decimals",
         {{"purchase_price", 20.004}, {"sell_price", 99.995}, {"stock", 2.125}, {"low_stock_alert", 0.375}},
         {"20", "100", "2.125", "0.375", "20", "42.5"}},
    };
    for (const Taken &c : taken) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(stored(owner->addOk(itemPayload("Taken", c.fields))), c.added);
        // An edit takes the prices alike and never the stock.
        ASSERT_EQ(owner->update(edited, itemPayload("Brass Lamp", c.fields)).status, 200);
        // The same fields also carried a stock, yet the edited item keeps "0" and gains no batch.
        EXPECT_EQ(stored(edited), (ItemFigures{c.added.purchase, c.added.sell, "0", c.added.alert, "", ""}));
    }

    // Sent as the JSON text stands: a number beyond a double reaches the server as it was written.
    const auto send = [&](const QString &function, QJsonObject params, const QString &key, const QString &number) {
        // This goes through rest() with a body made here, so the business id has to be put in by
        // hand.
        params.insert("p_business_id", w.businessA);
        // The compact form matters: the pattern replaced next has no blank after the colon and
        // would not match indented JSON. QJsonDocument holds numbers as doubles, which end near
        // 1.8e308, so 1e400 cannot be put in as a value; "?" holds its place until the text is
        // written.
        QString body = QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact));
        body.replace(QStringLiteral("\"%1\":\"?\"").arg(key), QStringLiteral("\"%1\":%2").arg(key, number));
        return owner->rest("POST", "rpc/" + function, body.toUtf8());
    };
    // `number` is JSON text and not a double, for the same reason. `onEdit` says whether an edit
    // has to refuse the figure too.
    struct Refused { const char *key; const char *number; bool onEdit; };
    // 1e13 is exactly ten lakh crore, so the limit itself is already refused. 1e400 must be
    // refused with the same message and not fail as unreadable input.
    const Refused refused[] = {
        {"sell_price", "1e13", true},
        {"purchase_price", "1e400", true},
        {"stock", "10000000000000", false}, // an edit never reads the stock
        {"low_stock_alert", "1e400", true},
    };
    const QJsonObject before = owner->item(edited);
    const QList<PgParam> inBusiness{w.businessA.toUtf8()};
    // Counted after the accepted adds above, so the comparison at the end sees only what the
    // refused calls might have written.
    const qint64 items = BusinessWorld::count("SELECT count(*) FROM items WHERE business_id = $1", inBusiness);
    const qint64 batches = BusinessWorld::count("SELECT count(*) FROM stock_batches WHERE business_id = $1", inBusiness);
    for (const Refused &c : refused) {
        SCOPED_TRACE(std::string(c.key) + " " + c.number);
        const QString message = QStringLiteral("\"%1\" is too large").arg(c.key);
        // When the key is "stock", the later "?" replaces the 1.0, since a repeated key in the
        // list overwrites the earlier one. For the other keys the unit of stock means that an add
        // wrongly let through would also leave a batch to be counted.
        const QJsonObject item = itemPayload("Refused", {{"stock", 1.0}, {c.key, "?"}});
        const TestReply added = send("add_item_with_stock", {{"p_item", item}}, c.key, c.number);
        EXPECT_EQ(added.status, 400) << added.body.toStdString();
        EXPECT_EQ(errorMessage(added), message) << added.body.toStdString();
        if (!c.onEdit)
            continue;
        const TestReply updated = send("update_item_secure", {{"p_item_id", edited}, {"p_item", item}}, c.key, c.number);
        EXPECT_EQ(updated.status, 400) << updated.body.toStdString();
        EXPECT_EQ(errorMessage(updated), message) << updated.body.toStdString();
    }
    EXPECT_EQ(owner->item(edited), before);
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM items WHERE business_id = $1", inBusiness), items);
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM stock_batches WHERE business_id = $1", inBusiness), batches);
}

// Runs one list of calls twice: first as users who must be refused each of them, then as members
// who must be allowed each of them. A new write function added to the list is thus tested from
// both sides.
TEST_F(ItemsCatalogue, OnlyHoldersOfAddItemWriteItems)
{
    const qint64 item = owner->addOk(itemPayload("Clay Pot", {{"stock", 3.0}}));
    // Has no stock, so that the refused deletes below can fail only for want of permission and not
    // because stock is left.
    const qint64 empty = owner->addOk(itemPayload("Clay Lid"));

    struct Call { const char *function; QJsonObject params; const char *refusal; };
    // The order matters in the second run: archive comes before restore, so the shared item is
    // active again for the next member, and the delete comes last.
    const QList<Call> calls = {
        {"add_item_with_stock", {{"p_item", itemPayload("Another Pot")}}, "You do not have permission to add items"},
        {"update_item_secure", {{"p_item_id", item}, {"p_item", itemPayload("Renamed Pot")}},
         "You do not have permission to edit items"},
        {"update_item_image_url_secure", {{"p_item_id", item}, {"p_image_url", "https://img.test/pot.png"}},
         "You do not have permission to edit items"},
        {"adjust_item_stock_secure",
         {{"p_item_id", item}, {"p_quantity_delta", 1}, {"p_purchase_price", 5}, {"p_reason", "found_stock"}, {"p_note", ""}},
         "You do not have permission to adjust stock"},
        {"archive_item_secure", {{"p_item_id", item}}, "You do not have permission to edit items"},
        {"restore_item_secure", {{"p_item_id", item}}, "You do not have permission to edit items"},
        {"delete_item_secure", {{"p_item_id", empty}}, "You do not have permission to delete items"},
    };
    // The cashier and the storefront member belong to the business without "add_item"; the
    // owner of another business and a stranger do not belong to it.
    for (const QString &refused : {w.cashier, w.commerce, w.ownerB, w.stranger}) {
        // The client names business A even for users outside it, so it is their rights and not the
        // choice of business that must stop them.
        const ItemsClient as(refused, w.businessA);
        for (const Call &call : calls) {
            const TestReply reply = as.rpc(call.function, call.params);
            EXPECT_EQ(reply.status, 403) << call.function << ": " << reply.body.toStdString();
            EXPECT_EQ(errorMessage(reply), call.refusal) << call.function;
        }
        // A PATCH that finds no row the user may change still answers with success, so the status
        // says nothing about the write. The proof is the unchanged name read after the loop.
        EXPECT_LT(as.rest("PATCH", QStringLiteral("items?id=eq.%1").arg(item), R"({"name": "Mine"})", "return=minimal").status,
                  300);
    }
    EXPECT_EQ(owner->item(item).value("name").toString(), "Clay Pot");
    EXPECT_EQ(owner->item(item).value("stock").toDouble(), 3.0);
    EXPECT_FALSE(owner->item(item).value("is_archived").toBool());
    // Clay Pot and Clay Lid: no "Another Pot" was added and the lid was not deleted.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM items WHERE business_id = $1", {w.businessA.toUtf8()}), 2);

    // "add_item" and "full_control" members do all of it.
    for (const QString &allowed : {w.itemAdder, w.fullControl}) {
        const ItemsClient as(allowed, w.businessA);
        // Each member deletes an item of their own without stock: the shared pot has stock and
        // could not be deleted, and the second member still needs it.
        const qint64 own = as.addOk(itemPayload(allowed == w.itemAdder ? "Adder Pot" : "Full Pot"));
        for (const Call &call : calls) {
            // A copy, because the list is shared by both members and the item id is put in anew
            // for each.
            QJsonObject params = call.params;
            if (params.contains("p_item_id"))
                params.insert("p_item_id", QString(call.function) == "delete_item_secure" ? own : item);
            const TestReply reply = as.rpc(call.function, params);
            EXPECT_EQ(reply.status, 200) << call.function << ": " << reply.body.toStdString();
        }
    }
}

TEST_F(ItemsCatalogue, AnotherBusinessesItemsAreInvisible)
{
    const qint64 item = owner->addOk(itemPayload("Silk Saree", {{"purchase_price", 2000.0}, {"stock", 2.0}}));
    // Leaves a row in the adjustments as well as in items and batches, so that each table read
    // below has something to hide.
    ASSERT_EQ(owner->adjust(item, -1, std::nullopt, "damage").status, 200);

    for (const QString &outsider : {w.ownerB, w.stranger}) {
        const ItemsClient as(outsider, w.businessA);
        // Reading a table as an outsider succeeds and finds no rows, even when the business is
        // named in the filter; the functions called after this answer 403 instead.
        for (const QString &path : {QStringLiteral("items?select=id"), QStringLiteral("stock_batches?select=id"),
                                    QStringLiteral("stock_adjustments?select=id"),
                                    QStringLiteral("items?select=id&business_id=eq.") + w.businessA})
            EXPECT_TRUE(as.rows(path).isEmpty()) << path.toStdString();
        for (const char *function : {"search_items_paginated", "get_low_stock_items_by_business", "get_stock_report_summary"}) {
            const TestReply reply = as.rpc(function, {});
            EXPECT_EQ(reply.status, 403) << function << ": " << reply.body.toStdString();
            EXPECT_EQ(errorMessage(reply), "You do not have access to this business") << function;
        }
    }
    // Members of the business, even without "add_item", read the catalogue and its stock.
    const ItemsClient cashier(w.cashier, w.businessA);
    EXPECT_EQ(cashier.rows("items?select=id").size(), 1);
    // Still one batch: taking a unit away drew on the opening batch and did not add another.
    EXPECT_EQ(cashier.batches(item).size(), 1);
    EXPECT_EQ(cashier.rpc("search_items_paginated", {{"p_query", "silk"}, {"p_limit", 10}, {"p_offset", 0}})
                  .json().object().value("total_count").toInteger(),
              1);
    // Without an active business nothing is looked up.
    const TestReply none = ItemsClient(w.ownerA, QString()).rpc("search_items_paginated", {{"p_query", ""}, {"p_limit", 10}});
    EXPECT_EQ(errorMessage(none), "No active business selected");
}

TEST_F(ItemsCatalogue, ArchivedItemsLeaveTheActiveListsAndOnlyItemsWithoutStockAreDeleted)
{
    const qint64 vase = owner->addOk(itemPayload("Glass Vase", {{"purchase_price", 150.0}, {"stock", 2.0}}));
    // Leaves one unit. That keeps the vase below the fallback of 5, so only its being archived can
    // keep it off the low-stock list, and it gives the first delete something to be refused for.
    ASSERT_EQ(owner->adjust(vase, -1).status, 200);

    ASSERT_EQ(owner->rpc("archive_item_secure", {{"p_item_id", vase}}).status, 200);
    EXPECT_TRUE(owner->item(vase).value("is_archived").toBool());
    EXPECT_EQ(search("vase", 10).value("total_count").toInteger(), 0);
    EXPECT_TRUE(owner->rpc("get_low_stock_items_by_business", {{"p_fallback", 5.0}}).json().array().isEmpty());
    ASSERT_EQ(owner->rpc("restore_item_secure", {{"p_item_id", vase}}).status, 200);
    // Found again after the restore, which also shows that the empty search before it was due to
    // archiving and not to the query.
    EXPECT_EQ(search("vase", 10).value("total_count").toInteger(), 1);

    const TestReply refused = owner->rpc("delete_item_secure", {{"p_item_id", vase}});
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(errorMessage(refused), "This item cannot be deleted because stock is still available. "
                                     "Please reduce stock to zero first using stock adjustment.");
    EXPECT_FALSE(owner->item(vase).isEmpty());

    // Takes the last unit, so the delete refused just before is now allowed.
    ASSERT_EQ(owner->adjust(vase, -1).status, 200);
    ASSERT_EQ(owner->rpc("delete_item_secure", {{"p_item_id", vase}}).status, 200);
    EXPECT_TRUE(owner->item(vase).isEmpty());
    // The item had a batch and adjustments, and the delete must take them along; rows left behind
    // would point to an item that no longer exists.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM stock_batches WHERE item_id = $1", {QByteArray::number(vase)}), 0);
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM stock_adjustments WHERE item_id = $1", {QByteArray::number(vase)}), 0);
    EXPECT_EQ(errorMessage(owner->rpc("delete_item_secure", {{"p_item_id", vase}})), "Item not found");
}

TEST_F(ItemsCatalogue, LowStockUsesTheItemsOwnAlertElseTheFallback)
{
    struct Case { const char *name; double stock; double alert; bool low; };
    // An alert above 0 replaces the fallback altogether: 4 units are not low with an alert of 3,
    // though below the fallback of 5, and 7 units are low with an alert of 8, though above it. An
    // alert of 0 means none is set. Both limits are inclusive, as 3 at 3 and 5 at 5 show.
    const Case cases[] = {
        {"At its alert", 3, 3, true},
        {"Above its alert", 4, 3, false},
        {"Alert above the fallback", 7, 8, true},
        {"No alert, at the fallback", 5, 0, true},
        {"No alert, above the fallback", 6, 0, false},
        {"Empty", 0, 0, true},
    };
    for (const Case &c : cases)
        owner->addOk(itemPayload(c.name, {{"stock", c.stock}, {"low_stock_alert", c.alert}}));

    const TestReply reply = owner->rpc("get_low_stock_items_by_business", {{"p_fallback", 5.0}});
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    QStringList low;
    for (const QJsonValue &item : reply.json().array())
        low << item.toObject().value("name").toString();
    // The list is also ordered, by rising stock: 0, 3, 5, 7.
    EXPECT_EQ(low, (QStringList{"Empty", "At its alert", "No alert, at the fallback", "Alert above the fallback"}));
}

TEST_F(ItemsCatalogue, ATaxTemplateThatItemsUseStaysUntilTheBusinessGoes)
{
    // Creates a template as the owner and answers its id, taken from the first row of the returned
    // array. After a failed insert that id would be 0 and the steps that use it would fail in
    // turn.
    const auto rate = [&](const char *name, double percent) {
        const TestReply created = owner->rest("POST", "tax_rates",
                                              QJsonDocument(QJsonObject{{"business_id", w.businessA}, {"name", name},
                                                                        {"total_rate", percent}})
                                                  .toJson());
        EXPECT_EQ(created.status, 201) << created.body.toStdString();
        return created.json().array().first().toObject().value("id").toInteger();
    };
    const qint64 used = rate("GST 18%", 18), unused = rate("GST 5%", 5), dropped = rate("GST 12%", 12);
    // The only item on this rate is archived before the delete is tried, so archived items hold on
    // to their template as well.
    const qint64 archivedItem = owner->addOk(itemPayload("Archived Kurta", {{"tax_rate_id", used}}));
    ASSERT_EQ(owner->rpc("archive_item_secure", {{"p_item_id", archivedItem}}).status, 200);
    const qint64 item = owner->addOk(itemPayload("Cotton Kurta", {{"tax_rate_id", dropped}, {"stock", 1.0}}));
    EXPECT_EQ(owner->item(item).value("tax_rate_id").toInteger(), dropped);

    const TestReply refused = owner->rest("DELETE", QStringLiteral("tax_rates?id=eq.%1").arg(used));
    EXPECT_EQ(refused.status, 409) << refused.body.toStdString();
    EXPECT_EQ(errorMessage(refused), "This tax rate cannot be deleted because active items still use it.");
    EXPECT_EQ(owner->rest("DELETE", QStringLiteral("tax_rates?id=eq.%1").arg(unused)).status, 200);
    // Once the item no longer points to it, the template may go.
    ASSERT_EQ(owner->update(item, {{"tax_rate_id", QJsonValue()}}).status, 200);
    // A DELETE that matches no row also succeeds, with an empty array, so the one returned row is
    // what shows that the template was there and went.
    EXPECT_EQ(owner->rest("DELETE", QStringLiteral("tax_rates?id=eq.%1").arg(dropped)).json().array().size(), 1);

    // Deleting the business takes its templates, items, batches and adjustments together.
    const TestReply gone = owner->rpc("delete_business", {});
    ASSERT_EQ(gone.status, 200) << gone.body.toStdString();
    // Table names cannot be bound as SQL parameters, so they are joined into the text from this
    // fixed list; the business id is bound.
    for (const char *table : {"items", "stock_batches", "stock_adjustments", "tax_rates"})
        EXPECT_EQ(BusinessWorld::count(QByteArray("SELECT count(*) FROM ") + table + " WHERE business_id = $1",
                                       {w.businessA.toUtf8()}),
                  0)
            << table;
}

} // namespace
