// The item records' reading rules, the picture upload names, the editor's wording of save
// failures, the tax breakdown and the adjust sheet's wording: no backend needed.
#include "models/Item.h"
#include "models/OpenStockBatch.h"
#include "models/StockAdjustmentEntry.h"
#include "screens/items/AddItemScreen.h"
#include "screens/items/AdjustStockDialog.h"
#include "screens/items/ItemSaveError.h"
#include "screens/items/ItemTaxPreview.h"
#include "screens/items/ItemsScreen.h"
#include "services/items/CatalogueImageSyncService.h"
#include "utils/AppException.h"

#include <QJsonArray>
#include <gtest/gtest.h>

// Feeds JSON maps, file paths, exceptions, prices and form states into conversion and calculation
// functions and compares what comes back with literal values. No test shares state with another:
// each builds its own records. Where many inputs go through one function, they sit in a local
// table walked by a loop, and a failed comparison prints the case it came from. Messages are
// compared whole, so a changed word shows up here as well as a wrong choice between two messages.
TEST(ItemRecords, ReadingRules)
{
    // A null stock reads as 0 and a numeric hsn_code becomes text. The unit and the pricing mode
    // are left out of the map so that their defaults are seen.
    const Item plain = Item::fromMap({{"id", 7}, {"name", "Tea"}, {"stock", QJsonValue::Null}, {"hsn_code", 8471}});
    EXPECT_EQ(plain.unitOfMeasure, "Piece");
    EXPECT_EQ(plain.pricingMode, "inclusive");
    EXPECT_EQ(plain.stock, 0);
    EXPECT_EQ(plain.hsnCode, "8471");
    // Only a JSON true archives an item. The text "true" and the number 1 read as not archived,
    // without the TypeError that wrong kinds raise in the fields below.
    EXPECT_FALSE(Item::fromMap({{"is_archived", "true"}}).isArchived);
    EXPECT_FALSE(Item::fromMap({{"is_archived", 1}}).isArchived);
    EXPECT_TRUE(Item::fromMap({{"is_archived", true}}).isArchived);
    // A wrong kind of value fails the read rather than guessing.
    EXPECT_THROW(Item::fromMap({{"stock", "5"}}), TypeError);
    // A fractional id is refused rather than cut down to 1.
    EXPECT_THROW(Item::fromMap({{"tax_rate_id", 1.5}}), TypeError);
    EXPECT_THROW(Item::fromMap({{"image_url", 3}}), TypeError);

    // The exact key count makes a field added to or dropped from the written map fail here.
    const QJsonObject map = plain.toMap();
    EXPECT_EQ(map.keys().size(), 14);
    EXPECT_FALSE(map.contains("id"));
    EXPECT_FALSE(map.contains("is_archived"));
    // QJsonObject::value gives Undefined for a missing key, and isNull() is false for that, so
    // these two lines also prove that the keys are present with an explicit null.
    EXPECT_TRUE(map.value("tax_rate_id").isNull());
    EXPECT_TRUE(map.value("image_url").isNull());

    Item withTax = plain;
    withTax.taxRateId = 4;
    withTax.imageUrl = QStringLiteral("http://x/a.png");
    // An empty change means "keep what the item has"; the stock is passed separately and replaces
    // the old figure.
    Item::Changes keep;
    keep.imageUrl = std::nullopt;
    EXPECT_EQ(withTax.copyWith(3, keep).taxRateId, 4);
    EXPECT_EQ(withTax.copyWith(3, keep).imageUrl, withTax.imageUrl);
    EXPECT_EQ(withTax.copyWith(3, keep).stock, 3);
    Item::Changes clearTax;
    // The change is an optional inside an optional. A filled outer one holding an empty inner one
    // means "clear"; assigning std::nullopt instead would empty the outer one and keep tax rate 4.
    clearTax.taxRateId = std::optional<qint64>();
    EXPECT_FALSE(withTax.copyWith(3, clearTax).taxRateId.has_value());

    // The bill's number comes from the nested record. When that is null the number reads as empty,
    // even though the bill's id is known.
    const OpenStockBatch batch = OpenStockBatch::fromMap({{"id", 3}, {"purchase_bill_id", 9}, {"purchase_bills", QJsonValue::Null}});
    EXPECT_EQ(batch.purchaseBillId, 9);
    EXPECT_EQ(batch.purchaseBillNumber, "");
    EXPECT_EQ(OpenStockBatch::fromMap({{"purchase_bills", QJsonObject{{"bill_number", "PB-4"}}}}).purchaseBillNumber, "PB-4");

    // The type is matched with its case, so "Increase" is not an increase. A null cost stays
    // absent instead of turning into 0.
    EXPECT_FALSE(StockAdjustmentEntry::fromMap({{"adjustment_type", "Increase"}}).isIncrease());
    EXPECT_FALSE(StockAdjustmentEntry::fromMap({{"unit_cost", QJsonValue::Null}}).unitCost.has_value());
    EXPECT_EQ(StockAdjustmentEntry::reasonLabel("lost_stock"), "Lost Stock");
    EXPECT_EQ(StockAdjustmentEntry::reasonLabel("  "), "Manual Adjustment");
    EXPECT_EQ(StockAdjustmentEntry::reasonValue("Lost Stock"), "lost_stock");
    // A quantity this close to zero counts as none; dividing would give an average of 3 / 0.00005
    // = 60000. The second line is the ordinary case, 30 / 2 = 15.
    EXPECT_EQ((ItemStockValuation{0.00005, 3}.averageCost()), 0);
    EXPECT_EQ((ItemStockValuation{2, 30}.averageCost()), 15);
}

// Only the file's own name gives the extension, and only a short plain one: nothing of the
// folders or separators may reach the public object name.
TEST(ItemPictureUpload, ObjectNameTakesAPlainExtensionFromTheBaseNameOnly)
{
    // Every refused extension falls back to jpg. An accepted one is lower-cased and starts after
    // the last dot, so photo.tar.gz gives gz.
    const struct {
        const char *path;
        const char *extension;
    } cases[] = {
        {"/home/a/photo.JPEG", "jpeg"},
        {"/home/a/photo.png", "png"},
        {"/home/a/photo.webp", "webp"},
        {"/home/my.pictures/photo", "jpg"},          // dot only in a folder name
        {"/home/a.b/c/d/photo", "jpg"},
        {"C:\\pics.v2\\photo", "jpg"},
        {"/home/a/photo.", "jpg"},                   // empty extension
        {"/home/a/photo.tar.gz", "gz"},
        {"/home/a/photo.toolongext", "jpg"},         // more than five
        {"/home/a/photo.p%2Fng", "jpg"},
        {"/home/a/photo.pn g", "jpg"},
        {"/home/a/.hidden", "jpg"},                  // six letters
    };
    for (const auto &c : cases)
        EXPECT_EQ(CatalogueImageSyncService::_extension(QString::fromUtf8(c.path)), QString::fromUtf8(c.extension)) << c.path;
    EXPECT_EQ(CatalogueImageSyncService::_objectName("b1", 42, 1700000000123, "/x.y/z/photo.PNG"),
              "b1/items/42_1700000000123.png");
}

TEST(ItemEditor, SaveFailureWording)
{
    // All these rows carry the same code, 23505, so the differing results come from the message
    // alone: the constraint's name tells a duplicate SKU from a duplicate barcode.
    const auto db = [](const char *message) { return std::make_exception_ptr(BackendError(400, "23505", message)); };
    // "Payload too large" carries 403 too and still gets the general wording, so the status does
    // not by itself make a failure a refusal.
    const auto storage = [](const char *message) {
        return std::make_exception_ptr(ItemImageStorageError(BackendError(403, "403", message)));
    };
    const auto plain = [](const char *message) { return std::make_exception_ptr(AppException(message)); };
    const struct {
        std::exception_ptr failure;
        const char *shown;
    } cases[] = {
        {db("  "), "Unable to save item right now. Please try again."},
        {db("duplicate key value violates unique constraint \"ux_items_business_sku\""),
         "An item with this SKU already exists in this business."},
        {db("duplicate key value violates unique constraint \"ux_items_business_barcode\""),
         "An item with this barcode already exists in this business."},
        {db(" Numeric values cannot be negative "), "Numeric values cannot be negative"},
        {db("You do not have permission to add items"), "You do not have permission to add items"},
        {db("Item name is required"), "Unable to save item: Item name is required"},
        {storage("new row violates row-level security policy"),
         "You are not allowed to upload or update this item image for the current account."},
        {storage("Unauthorized"), "You are not allowed to upload or update this item image for the current account."},
        {storage("Payload too large"), "Unable to save item image: Payload too large"},
        {plain("You do not have permission to edit items"), "You do not have permission to edit items in this account."},
        {plain("HTTP status code 403"), "You are not allowed to save this item for the current account."},
        {plain("No active business selected"), "Unable to save item: Exception: No active business selected"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ItemSaveError::format(c.failure), QString::fromUtf8(c.shown)) << c.shown;
}

TEST(ItemTaxSection, Breakdown)
{
    // CGST with SGST, and IGST, are two ways to state the same tax. The preview fills all three,
    // so igstAmount equals taxAmount and is not added to the other two.
    TaxRate gst;
    gst.id = 1;
    gst.totalRate = 18;
    gst.cgstRate = 9;
    gst.sgstRate = 9;
    gst.igstRate = 18;
    // The tax is inside the price: 118 / 1.18 = 100 is taxable, 18 is tax, and the final price
    // stays 118.
    const ItemTaxPreview inclusive = ItemTaxPreview::compute(118, gst, "inclusive");
    EXPECT_DOUBLE_EQ(inclusive.taxableValue, 100);
    EXPECT_DOUBLE_EQ(inclusive.taxAmount, 18);
    EXPECT_DOUBLE_EQ(inclusive.cgstAmount, 9);
    EXPECT_DOUBLE_EQ(inclusive.igstAmount, 18);
    EXPECT_DOUBLE_EQ(inclusive.finalSellingPrice, 118);
    // 600 with tax: 91.5254 of tax is 91.53, and CGST and SGST add up to it.
    const ItemTaxPreview awkward = ItemTaxPreview::compute(600, gst, "inclusive");
    EXPECT_DOUBLE_EQ(awkward.taxAmount, 91.53);
    // The taxable value is what the rounded tax leaves: 600 - 91.53 = 508.47.
    EXPECT_DOUBLE_EQ(awkward.taxableValue, 508.47);
    // Half of 91.5254 is 45.7627, shown as 45.76. Two such halves would make 91.52, so SGST takes
    // the remainder, 91.53 - 45.76 = 45.77.
    EXPECT_DOUBLE_EQ(awkward.cgstAmount, 45.76);
    EXPECT_DOUBLE_EQ(awkward.sgstAmount, 45.77);
    EXPECT_DOUBLE_EQ(awkward.igstAmount, 91.53);
    const ItemTaxPreview exclusive = ItemTaxPreview::compute(100, gst, "exclusive");
    EXPECT_DOUBLE_EQ(exclusive.taxAmount, 18);
    EXPECT_DOUBLE_EQ(exclusive.finalSellingPrice, 118);
    TaxRate zero;
    zero.totalRate = 0;
    // A chosen rate of zero still gives a preview with the price as taxable and final value,
    // whereas a zero price or no rate at all gives the empty preview.
    EXPECT_EQ(ItemTaxPreview::compute(50, zero, "exclusive"), (ItemTaxPreview{50, 0, 0, 0, 0, 0, 50}));
    EXPECT_EQ(ItemTaxPreview::compute(0, gst, "inclusive"), ItemTaxPreview{});
    EXPECT_EQ(ItemTaxPreview::compute(10, std::nullopt, "inclusive"), ItemTaxPreview{});
}

TEST(ItemTexts, ListAmountsAndAdjustWording)
{
    // Known failures are recognised inside a longer text, here behind "Exception: ". Others are
    // shown trimmed, and a blank one gets a general sentence.
    EXPECT_EQ(AdjustStockDialog::_formatError("Exception: Insufficient stock"),
              "Not enough remaining stock is available for this adjustment.");
    EXPECT_EQ(AdjustStockDialog::_formatError("Item not found"), "This item could not be found.");
    EXPECT_EQ(AdjustStockDialog::_formatError("  boom  "), "boom");
    EXPECT_EQ(AdjustStockDialog::_formatError("   "), "Unable to adjust stock right now.");
}

// A tax section that failed to load must not strip an edited item's template or force
// "inclusive"; a loaded section decides as the user left it.
TEST(ItemTaxSection, WhatASaveStores)
{
    // The chosen template has id 5 and the edited item id 3, so the stored id tells which of the
    // two was used.
    TaxRate gst;
    gst.id = 5;
    gst.totalRate = 18;
    Item edited;
    edited.id = 1;
    edited.taxRateId = 3;
    edited.pricingMode = QStringLiteral("exclusive");
    using Choice = std::pair<std::optional<qint64>, QString>;
    // Stored is the pair of tax id and pricing mode. Whenever no tax id is stored the mode becomes
    // "inclusive", even where the form says "exclusive".
    const struct {
        const char *what;
        bool loaded, enabled;
        std::optional<TaxRate> chosen;
        const char *mode;
        std::optional<Item> edited;
        Choice stored;
    } cases[] = {
        {"load failed, edit", false, false, std::nullopt, "inclusive", edited, {3, "exclusive"}},
        {"load failed, add", false, false, std::nullopt, "exclusive", std::nullopt, {std::nullopt, "inclusive"}},
        {"loaded, template chosen", true, true, gst, "exclusive", edited, {5, "exclusive"}},
        {"loaded, no template", true, true, std::nullopt, "exclusive", edited, {std::nullopt, "inclusive"}},
        {"loaded, switch off", true, false, gst, "exclusive", edited, {std::nullopt, "inclusive"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AddItemScreen::_taxChoice(c.loaded, c.enabled, c.chosen, c.mode, c.edited), c.stored) << c.what;
}
