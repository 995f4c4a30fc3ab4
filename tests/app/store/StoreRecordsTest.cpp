// The online store's records read from rows: the strict keys that must hold a text, the
// numbers, the integers, the flags of the business's own tables against the storefront's, and
// the settings' copyWith.
#include "models/CataloguePublishItem.h"
#include "models/DizuRovurazaSettings.h"
#include "models/OnlineOrder.h"
#include "models/OnlineOrderAlreadyConvertedException.h"
#include "models/OnlineOrderItem.h"
#include "models/RemoteCatalogueItem.h"
#include "utils/AppException.h"

#include <QJsonDocument>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Turns a JSON literal into the object the readers take. Text that does not parse gives an empty
// object instead of an error, so a typo in a literal shows up as a record with every key missing.
QJsonObject row(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

TEST(StoreRecords, ReadersRefuseValuesOfTheWrongKind)
{
    // `read` is kept as a function so that the throw happens inside the expectation in the loop
    // below; `fails` says whether it must throw a TypeError.
    struct Case {
        const char *what;
        std::function<void()> read;
        bool fails;
    };
    // The smallest order line that reads: the order id is the one key a line cannot do without, as
    // the "no order id" case shows.
    const QJsonObject line = row(R"({"online_order_id": 4})");
    // Strictness differs by key. A number is refused for the storefront id but accepted for the
    // fetch time and the phone, and a null slug passes while a null item id does not. For integers
    // the value counts, not the spelling: 3.0 is taken as 3, while 2.5 is refused.
    const QList<Case> cases = {
        {"settings: storefront id as a number", [] { DizuRovurazaSettings::fromMap(row(R"({"business_remote_id": 7})")); }, true},
        {"settings: slug as a flag", [] { DizuRovurazaSettings::fromMap(row(R"({"catalogue_slug": true})")); }, true},
        {"settings: slug null", [] { DizuRovurazaSettings::fromMap(row(R"({"catalogue_slug": null})")); }, false},
        {"settings: fetch time as a number", [] { DizuRovurazaSettings::fromMap(row(R"({"last_orders_fetch": 5})")); }, false},
        {"publish: no item id", [] { CataloguePublishItem::fromMap(row(R"({"is_published": true})")); }, true},
        {"publish: item id null", [] { CataloguePublishItem::fromMap(row(R"({"item_id": null})")); }, true},
        {"publish: item id as text", [] { CataloguePublishItem::fromMap(row(R"({"item_id": "3"})")); }, true},
        {"publish: item id 3.0", [] { CataloguePublishItem::fromMap(row(R"({"item_id": 3.0})")); }, false},
        {"publish: id as text", [] { CataloguePublishItem::fromMap(row(R"({"item_id": 3, "id": "1"})")); }, true},
        {"order: total as text", [] { OnlineOrder::fromMap(row(R"({"grand_total": "250"})")); }, true},
        {"order: invoice id a fraction", [] { OnlineOrder::fromMap(row(R"({"local_invoice_id": 2.5})")); }, true},
        {"order: phone as a number", [] { OnlineOrder::fromMap(row(R"({"customer_phone": 9876543210})")); }, false},
        {"line: no order id", [] { OnlineOrderItem::fromMap(row(R"({"quantity": 1})")); }, true},
        {"line: storefront line id as a number", [] { OnlineOrderItem::fromMap(row(R"({"online_order_id": 4, "remote_order_item_id": 9})")); }, true},
        {"line: quantity as text", [] { OnlineOrderItem::fromMap(row(R"({"online_order_id": 4, "quantity": "2"})")); }, true},
        {"line: item id as text", [] { OnlineOrderItem::fromMap(row(R"({"online_order_id": 4, "item_id": "2"})")); }, true},
        {"line: bare", [line] { OnlineOrderItem::fromMap(line); }, false},
        {"storefront item: image as a number", [] { RemoteCatalogueItem::fromMap(row(R"({"image_url": 1})")); }, true},
        {"storefront item: price as text", [] { RemoteCatalogueItem::fromMap(row(R"({"sell_price": "9"})")); }, true},
        {"storefront item: id as a number", [] { RemoteCatalogueItem::fromMap(row(R"({"id": 12})")); }, false},
    };
    // Each case runs even after another has failed, and `what` names the one that went wrong.
    for (const Case &c : cases) {
        if (c.fails)
            EXPECT_THROW(c.read(), TypeError) << c.what;
        else
            EXPECT_NO_THROW(c.read()) << c.what;
    }
}

TEST(StoreRecords, FlagsOfTheOwnTablesTakeOneButTheStorefrontsOnlyTrue)
{
    // `value` is raw JSON text; `own` and `storefront` are the flags expected from the two
    // families of tables.
    struct Case {
        const char *value;
        bool own;
        bool storefront;
    };
    const QList<Case> cases = {
        {"true", true, true}, {"false", false, false}, {"1", true, false}, {"1.0", true, false},
        {"2", false, false},  {"\"1\"", false, false}, {"\"true\"", false, false}, {"null", false, false},
    };
    for (const Case &c : cases) {
        // Spliced in unquoted, so 1 stays a number and "1" stays a text; quoting it here would
        // turn all the cases into texts.
        const QByteArray value = c.value;
        // The item id is there because a publish row without one is refused before its flag could
        // be compared. For the value 1 and the key is_published this builds {"is_published": 1,
        // "item_id": 1}, which reads true as a publish row and false as a storefront item.
        const auto with = [&](const char *key) { return row("{\"" + QByteArray(key) + "\": " + value + ", \"item_id\": 1}"); };
        EXPECT_EQ(DizuRovurazaSettings::fromMap(with("mini_commerce_enabled")).miniCommerceEnabled, c.own) << c.value;
        EXPECT_EQ(CataloguePublishItem::fromMap(with("is_published")).isPublished, c.own) << c.value;
        EXPECT_EQ(OnlineOrder::fromMap(with("is_converted_to_invoice")).isConvertedToInvoice, c.own) << c.value;
        // From here on the stricter rule holds: the numbers 1 and 1.0 read as false, and only a
        // JSON true counts.
        EXPECT_EQ(RemoteCatalogueItem::fromMap(with("in_stock")).inStock, c.storefront) << c.value;
        EXPECT_EQ(RemoteCatalogueItem::fromMap(with("is_published")).isPublished, c.storefront) << c.value;
    }
    // A missing flag reads as false, just as the null case does.
    EXPECT_FALSE(DizuRovurazaSettings::fromMap({}).miniCommerceEnabled);
}

TEST(StoreRecords, MissingValuesReadAsTheirDefaults)
{
    // A null status must fall back like a missing one, and the total is written without decimals
    // to show that a JSON integer fills a double.
    const OnlineOrder order = OnlineOrder::fromMap(row(R"({"id": 5, "grand_total": 250, "order_status": null})"));
    EXPECT_EQ(order.id, 5);
    EXPECT_EQ(order.orderStatus, "new");
    EXPECT_DOUBLE_EQ(order.grandTotal, 250.0);
    EXPECT_EQ(order.customerName, "");
    // Absent ids stay empty instead of becoming 0, so "no invoice" cannot be mistaken for an
    // invoice numbered 0.
    EXPECT_FALSE(order.localInvoiceId.has_value());
    EXPECT_DOUBLE_EQ(OnlineOrder::fromMap({}).grandTotal, 0);

    const OnlineOrderItem line = OnlineOrderItem::fromMap(row(R"({"online_order_id": 5, "quantity": 2.5})"));
    EXPECT_EQ(line.unitOfMeasureSnapshot, "Piece");
    EXPECT_DOUBLE_EQ(line.quantity, 2.5);
    EXPECT_FALSE(line.remoteOrderItemId.has_value());
    EXPECT_FALSE(line.itemId.has_value());

    // The item id is given because it is required; the null status takes its default.
    const CataloguePublishItem publish = CataloguePublishItem::fromMap(row(R"({"item_id": 9, "sync_status": null})"));
    EXPECT_EQ(publish.itemId, 9);
    EXPECT_EQ(publish.syncStatus, "pending");
    EXPECT_FALSE(publish.remoteItemId.has_value());

    const RemoteCatalogueItem shown = RemoteCatalogueItem::fromMap(row(R"({"id": "a1", "local_item_id": 3})"));
    EXPECT_EQ(shown.unitOfMeasure, "Piece");
    EXPECT_EQ(shown.localItemId, 3);
    EXPECT_FALSE(shown.imageUrl.has_value());
}

TEST(StoreRecords, SettingsWriteTheirFiveKeysAndCopyWithClearsOnlyWhatIsGivenAsNone)
{
    // The row carries two keys more than the settings write back, and its flag is the number 1, so
    // the comparison below shows both the dropped keys and the flag turned into a real boolean.
    const DizuRovurazaSettings stored = DizuRovurazaSettings::fromMap(row(
        R"({"business_remote_id": "b-1", "catalogue_slug": "tea-1", "mini_commerce_enabled": 1,
            "last_items_sync": "2026-01-01T00:00:00Z", "last_orders_fetch": null, "id": 4, "business_id": "x"})"));
    // The null fetch time is written as an explicit null, not left out; an object lacking the key
    // would not compare equal.
    EXPECT_EQ(stored.toMap(), row(R"({"business_remote_id": "b-1", "catalogue_slug": "tea-1", "mini_commerce_enabled": true,
                                     "last_items_sync": "2026-01-01T00:00:00Z", "last_orders_fetch": null})"));
    // Writing and reading again loses nothing, although the flag changed its form on the way.
    EXPECT_EQ(DizuRovurazaSettings::fromMap(stored.toMap()), stored);

    // A field not named in the argument keeps its stored value.
    const DizuRovurazaSettings kept = stored.copyWith({.lastOrdersFetch = std::optional<QString>("now")});
    EXPECT_EQ(kept.catalogueSlug, "tea-1");
    EXPECT_EQ(kept.lastOrdersFetch, "now");
    EXPECT_TRUE(kept.miniCommerceEnabled);
    // An empty optional that is given differs from a field left out: it clears the slug and
    // touches nothing else.
    const DizuRovurazaSettings cleared = stored.copyWith({.catalogueSlug = std::optional<QString>()});
    EXPECT_FALSE(cleared.catalogueSlug.has_value());
    EXPECT_EQ(cleared.businessRemoteId, "b-1");

    EXPECT_TRUE(stored.hasRemoteBusiness());
    // An id of blanks alone counts as no storefront.
    EXPECT_FALSE(stored.copyWith({.businessRemoteId = std::optional<QString>("   ")}).hasRemoteBusiness());
}

TEST(StoreRecords, TheConvertedFailureNamesTheOrder)
{
    const OnlineOrderAlreadyConvertedException failure(42);
    EXPECT_EQ(failure.orderId(), 42);
    EXPECT_EQ(failure.message(), "Online order #42 was already converted to an invoice.");
    // The text form is the bare message, with no type name in front.
    EXPECT_EQ(failure.toString(), failure.message());
}

} // namespace
