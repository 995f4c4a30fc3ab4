// What the storefront shows of an item is what the shopper will pay: the backend prices each
// published row from the shop's item (tax included, the tax named), the order lines keep that
// tax with their price, and the storefront's stock follows the shop's whoever moves it.
#include "StoreFixture.h"

namespace {

class StorefrontPricing : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        if (IsSkipped())
            return;
        setProfile(true, "Kerala");
        gst5 = addTaxRate("GST 5%", "gst", "5");
        vat125 = addTaxRate("VAT 12.5%", "vat", "12.5");
        gst0 = addTaxRate("GST 0%", "gst", "0");
    }

    void setProfile(bool taxOn, const QString &state) const
    {
        TestBackend::admin()->exec("UPDATE business_profiles SET tax_system_enabled = $2::boolean, state = $3 "
                                   "WHERE business_id = $1",
                                   {w.businessA.toUtf8(), QByteArray(taxOn ? "true" : "false"), state.toUtf8()});
    }

    qint64 addTaxRate(const QString &name, const QString &category, const QString &rate) const
    {
        return TestBackend::admin()
            ->exec("INSERT INTO tax_rates (business_id, name, tax_category, total_rate) VALUES ($1, $2, $3, $4::numeric) "
                   "RETURNING id",
                   {w.businessA.toUtf8(), name.toUtf8(), category.toUtf8(), rate.toUtf8()})
            .text(0, 0)
            .toLongLong();
    }

    // An item added by the owner as the item screen adds it; its id.
    qint64 addItem(const QString &name, double price, const QString &mode, std::optional<qint64> taxRate,
                   double stock = 0) const
    {
        QJsonObject item{{"name", name},  {"sku", ""},          {"barcode_value", ""}, {"category", ""},
                         {"hsn_code", ""}, {"purchase_price", 1}, {"sell_price", price}, {"stock", stock},
                         {"unit_of_measure", "Piece"}, {"image_url", QJsonValue()}, {"low_stock_alert", 0},
                         {"notes", ""}, {"pricing_mode", mode},
                         {"tax_rate_id", taxRate ? QJsonValue(*taxRate) : QJsonValue()}};
        const TestReply reply = member(w.ownerA, "POST", "rpc/add_item_with_stock",
                                       {{"p_item", item}, {"p_business_id", w.businessA}});
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return reply.json().object().value("item_id").toInteger();
    }

    // The item's storefront row, written by the store member as the application's sync writes it
    // (the item's own price sent); its id.
    QString publish(qint64 itemId, double sentPrice, double stock = 0) const
    {
        const TestReply reply = member(w.commerce, "POST", "catalogue_items",
                                       {{"business_id", w.businessA}, {"local_item_id", itemId}, {"item_name", "Item"},
                                        {"sell_price", sentPrice}, {"stock_value", stock}, {"in_stock", stock > 0},
                                        {"is_published", true}});
        EXPECT_EQ(reply.status, 201) << reply.body.toStdString();
        return reply.json().array().first().toObject().value("id").toString();
    }

    // "price | rate | note" of a storefront row.
    static QString shown(const QString &catalogueItemId)
    {
        return TestBackend::admin()
            ->exec("SELECT sell_price || ' | ' || tax_rate || ' | ' || tax_note FROM catalogue_items WHERE id = $1",
                   {catalogueItemId.toUtf8()})
            .text(0, 0);
    }

    qint64 gst5 = 0, vat125 = 0, gst0 = 0;
};

TEST_F(StorefrontPricing, ThePublishedPriceIsWhatTheShopperPaysWithTheTaxNamed)
{
    const std::optional<qint64> gst5Rate = gst5, vat125Rate = vat125, gst0Rate = gst0, none = std::nullopt;
    const struct {
        const char *what;
        double price;
        QString mode;
        std::optional<qint64> rate;
        bool taxOn;
        QString state;
        QString shown;
    } cases[] = {
        {"priced without tax", 500, "exclusive", gst5Rate, true, "Kerala", "525.00 | 5 | incl. 5% GST"},
        {"priced with tax", 500, "inclusive", gst5Rate, true, "Kerala", "500.00 | 5 | incl. 5% GST"},
        {"a VAT rate with a fraction", 99.99, "exclusive", vat125Rate, true, "Kerala", "112.49 | 12.5 | incl. 12.5% VAT"},
        {"a price beyond the paisa", 33.335, "exclusive", gst5Rate, true, "Kerala", "35.01 | 5 | incl. 5% GST"},
        {"a 0% template", 500, "exclusive", gst0Rate, true, "Kerala", "500.00 | 0 | "},
        {"no template", 500, "exclusive", none, true, "Kerala", "500.00 | 0 | "},
        {"the tax switch off", 500, "exclusive", gst5Rate, false, "Kerala", "500.00 | 0 | "},
        {"no state in the profile", 500, "exclusive", gst5Rate, true, "  ", "500.00 | 0 | "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        setProfile(c.taxOn, c.state);
        const qint64 item = addItem(c.what, c.price, c.mode, c.rate);
        const QString row = publish(item, c.price);
        EXPECT_EQ(shown(row), c.shown);
        if (c.taxOn && !c.state.trimmed().isEmpty()) {
            // The public site reads the same.
            const QJsonArray seen = anon("GET", "catalogue_items?select=sell_price,tax_note&id=eq." + row).json().array();
            ASSERT_EQ(seen.size(), 1);
            EXPECT_EQ(seen[0].toObject().value("tax_note").toString(), c.shown.section(" | ", 2));
        }
    }
}

TEST_F(StorefrontPricing, APriceIsWrittenOnlyWithTheRowsPriceAndOrdersKeepTheTaxWithIt)
{
    const qint64 ghee = addItem("Ghee", 500, "exclusive", gst5, 10);
    // Whatever price is sent with a linked row, the row shows the item's.
    const QString row = publish(ghee, 1, 10);
    EXPECT_EQ(shown(row), "525.00 | 5 | incl. 5% GST");

    // The shop changes its price: the storefront keeps the published one until the next sync,
    // and the publish switch alone does not reprice.
    const TestReply update = member(w.ownerA, "POST", "rpc/update_item_secure",
                                    {{"p_item_id", ghee}, {"p_item", QJsonObject{{"sell_price", 600}}},
                                     {"p_business_id", w.businessA}});
    ASSERT_EQ(update.status, 200) << update.body.toStdString();
    ASSERT_EQ(member(w.commerce, "PATCH", "catalogue_items?id=eq." + row, {{"is_published", true}}).status, 200);
    EXPECT_EQ(shown(row), "525.00 | 5 | incl. 5% GST");

    // The shopper orders two at the shown price; the lines keep the tax.
    const QString order = placeOrderOk({orderLine(row, 2), orderLine(soap, 1)});
    auto db = TestBackend::admin();
    EXPECT_EQ(db->exec("SELECT grand_total FROM catalogue_orders WHERE id = $1", {order.toUtf8()}).text(0, 0), "1083.34");
    const PgResult lines = db->exec("SELECT sell_price_snapshot || ' ' || quantity || ' ' || line_total || ' ' || "
                                    "tax_rate_snapshot || ' [' || tax_note_snapshot || ']' "
                                    "FROM catalogue_order_items WHERE order_id = $1 ORDER BY id",
                                    {order.toUtf8()});
    ASSERT_EQ(lines.rows(), 2);
    EXPECT_EQ(lines.text(0, 0), "525.00 2 1050.00 5 [incl. 5% GST]");
    EXPECT_EQ(lines.text(1, 0), "33.34 1 33.34 0 []") << "a row of no item keeps the price it was given";

    // A full sync sends the row's price again: the new price, with its tax.
    ASSERT_EQ(member(w.commerce, "PATCH", "catalogue_items?id=eq." + row, {{"sell_price", 600}}).status, 200);
    EXPECT_EQ(shown(row), "630.00 | 5 | incl. 5% GST");
}

TEST_F(StorefrontPricing, TheStorefrontStockFollowsTheShopWhoeverMovesIt)
{
    const qint64 rice = addItem("Rice", 90, "inclusive", std::nullopt, 3);
    const QString row = publish(rice, 90, 3);
    const qint64 other = addItem("Dal", 80, "inclusive", std::nullopt, 5);
    const QString otherRow = publish(other, 80, 5);
    const auto publicStock = [&] {
        const QJsonArray seen = anon("GET", "catalogue_items?select=stock_value,in_stock&id=eq." + row).json().array();
        if (seen.isEmpty())
            return QString("(unseen)");
        const QJsonObject r = seen[0].toObject();
        return QString::number(r.value("stock_value").toDouble()) + (r.value("in_stock").toBool() ? " in" : " out");
    };
    EXPECT_EQ(publicStock(), "3 in");

    // A member who may change items but not the store sells two off the shelf, then the last.
    const auto adjust = [&](double delta) {
        const TestReply reply = member(w.itemAdder, "POST", "rpc/adjust_item_stock_secure",
                                       {{"p_item_id", rice}, {"p_quantity_delta", delta}, {"p_reason", "manual_adjustment"},
                                        {"p_note", ""}, {"p_business_id", w.businessA}});
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    };
    adjust(-2);
    EXPECT_EQ(publicStock(), "1 in");
    adjust(-1);
    EXPECT_EQ(publicStock(), "0 out");
    adjust(4.5);
    EXPECT_EQ(publicStock(), "4.5 in");
    EXPECT_EQ(shown(row), "90.00 | 0 | ") << "a stock change leaves the price";
    EXPECT_EQ(TestBackend::admin()
                  ->exec("SELECT stock_value || ' ' || in_stock FROM catalogue_items WHERE id = $1", {otherRow.toUtf8()})
                  .text(0, 0),
              "5 true")
        << "another item's copy is left alone";
}

} // namespace
