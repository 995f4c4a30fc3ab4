// Storefront rows published before prices carried their tax: on upgrade, a row of an item priced
// without tax shows its published price with the tax added, one priced with tax keeps its price,
// both name the tax, and every copy takes the shop's stock. Orders already placed keep their
// totals.
#include "../schema/ScratchDatabase.h"
#include "Migrations.h"
#include "TestBackend.h"

#include <gtest/gtest.h>

namespace {

QString one(PgConnection &db, const QByteArray &sql)
{
    return db.exec(sql).text(0, 0);
}

TEST(StorefrontUpgrade, RowsPublishedBeforeShowTheirTaxAndTheShopsStock)
{
    ZENTU_REQUIRE_BACKEND();
    ScratchDatabase older("storefront");
    PgConnection &db = older.connection();
    const QString sql = ScratchDatabase::sqlDir();
    const QStringList applied = Migrations::applyUpTo(db, sql, "0320");
    ASSERT_FALSE(applied.isEmpty());
    ASSERT_TRUE(applied.last().startsWith("0320")) << applied.last().toStdString();

    // Two businesses: one charging tax (Kerala, switch on), one with its switch off.
    db.exec("INSERT INTO auth.users (id, email) VALUES ('00000000-0000-4000-8000-000000000001', 'owner@shop.test')");
    for (const char *business : {"b1", "b2"}) {
        const QByteArray id = QByteArray("00000000-0000-4000-8000-0000000000") + business;
        db.exec("INSERT INTO public.businesses (id, owner_id, name, business_name, storefront_enabled)"
                " VALUES ($1, '00000000-0000-4000-8000-000000000001', 'Shop', 'Shop', true)",
                {id});
        db.exec("INSERT INTO public.business_profiles (business_id, business_name, state, tax_system_enabled)"
                " VALUES ($1, 'Shop', 'Kerala', $2::boolean)",
                {id, QByteArray(business == QByteArray("b1") ? "true" : "false")});
        db.exec("INSERT INTO public.tax_rates (id, business_id, name, tax_category, total_rate)"
                " VALUES ($2::bigint, $1, 'GST 5%', 'gst', 5)",
                {id, QByteArray(business == QByteArray("b1") ? "1" : "2")});
    }
    // Items of the taxing shop: without tax at 500 (published when it cost 480), with tax, and
    // without a template; one of the other shop without tax.
    db.exec("INSERT INTO public.items (id, business_id, name, sell_price, stock, tax_rate_id, pricing_mode) VALUES"
            " (1, '00000000-0000-4000-8000-0000000000b1', 'Ghee', 500, 1, 1, 'exclusive'),"
            " (2, '00000000-0000-4000-8000-0000000000b1', 'Tea', 200, 0, 1, 'inclusive'),"
            " (3, '00000000-0000-4000-8000-0000000000b1', 'Salt', 20, 7, NULL, 'exclusive'),"
            " (4, '00000000-0000-4000-8000-0000000000b2', 'Soap', 40, 2, 2, 'exclusive')");
    db.exec("INSERT INTO public.catalogue_items (id, business_id, local_item_id, item_name, sell_price, stock_value,"
            " in_stock, is_published) VALUES"
            " ('ghee', '00000000-0000-4000-8000-0000000000b1', 1, 'Ghee', 480, 3, true, true),"
            " ('tea', '00000000-0000-4000-8000-0000000000b1', 2, 'Tea', 200, 4, true, true),"
            " ('salt', '00000000-0000-4000-8000-0000000000b1', 3, 'Salt', 20, 7, true, true),"
            " ('soap', '00000000-0000-4000-8000-0000000000b2', 4, 'Soap', 40, 2, true, true),"
            " ('loose', '00000000-0000-4000-8000-0000000000b1', NULL, 'Loose', 9.5, 1, true, true)");
    db.exec("INSERT INTO public.catalogue_orders (id, business_id, grand_total)"
            " VALUES ('o1', '00000000-0000-4000-8000-0000000000b1', 960)");
    db.exec("INSERT INTO public.catalogue_order_items (id, business_id, order_id, catalogue_item_id, item_name_snapshot,"
            " sell_price_snapshot, quantity, line_total)"
            " VALUES ('o1-001', '00000000-0000-4000-8000-0000000000b1', 'o1', 'ghee', 'Ghee', 480, 2, 960)");

    Migrations::apply(db, sql);

    EXPECT_EQ(one(db, "SELECT string_agg(id || ' ' || sell_price || ' ' || stock_value || ' ' || in_stock || ' ['"
                      " || tax_note || ']', ', ' ORDER BY id) FROM public.catalogue_items"),
              "ghee 504.00 1 true [incl. 5% GST], loose 9.5 1 true [], salt 20 7 true [], soap 40 2 true [], "
              "tea 200 0 false [incl. 5% GST]");
    EXPECT_EQ(one(db, "SELECT grand_total || ' ' || (SELECT sell_price_snapshot || ' [' || tax_note_snapshot || ']'"
                      " FROM public.catalogue_order_items) FROM public.catalogue_orders"),
              "960 480 []");
}

} // namespace
