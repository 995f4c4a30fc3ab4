// The catalogue preview against the local backend: the storefront's own rows, published ones
// only, newest change first, as the public site would show them.
#include "StoreScreenWorld.h"
#include "screens/store/PreviewCatalogueScreen.h"
#include "widgets/Navigator.h"

#include <gtest/gtest.h>

namespace {

// The reads may queue behind other tests' long report statements on the server's worker that
// serves this connection: the waits are long, and end as soon as the screen has loaded.
constexpr int kLoadMs = 60000;

TEST(PreviewCatalogueScreen, ListsThePublishedItemsAsTheStorefrontHoldsThem)
{
    ZENTU_REQUIRE_BACKEND();
    StoreScreenWorld world;
    StoreWindow window;

    // Before the storefront is prepared: the default name, no slug, the empty card.
    auto *before = new PreviewCatalogueScreen;
    Navigator::push(before);
    WAIT_UNTIL(!before->isLoading(), kLoadMs);
    EXPECT_EQ(labelText(before, "previewBusinessName"), "Store");
    EXPECT_FALSE(child<QWidget>(before, "previewSlug"));
    EXPECT_TRUE(child<QWidget>(before, "previewEmpty"));
    Navigator::pop(before);

    world.prepareStorefront();
    StoreScreenWorld::sql("UPDATE businesses SET business_name = 'Meena Stores' WHERE id = $1", {world.businessId.toUtf8()});
    world.storefrontItem("Basmati Rice", 90, true, true, "Grains", "BR-RICE5", "now() - interval '2 hours'");
    world.storefrontItem("Rock Salt", 20, true, false, "", "", "now() - interval '1 hour'");
    world.storefrontItem("Hidden Tea", 120, false, true);
    auto *screen = new PreviewCatalogueScreen;
    Navigator::push(screen);
    WAIT_UNTIL(!screen->isLoading(), kLoadMs);
    EXPECT_EQ(labelText(screen, "previewBusinessName"), "Meena Stores");
    EXPECT_EQ(labelText(screen, "previewSlug"), "Slug: " + world.slug);
    ASSERT_EQ(screen->items().size(), 2);
    EXPECT_FALSE(child<QWidget>(screen, "previewEmpty"));

    auto *salt = child<QWidget>(screen, "previewItem:0");
    ASSERT_TRUE(salt);
    EXPECT_EQ(labelText(salt, "previewItemName"), "Rock Salt");
    EXPECT_EQ(labelText(salt, "previewStock"), "Out of Stock");
    EXPECT_EQ(labelText(salt, "previewPrice"), "Rs. 20.00");
    EXPECT_FALSE(child<QWidget>(salt, "previewSku"));
    auto *rice = child<QWidget>(screen, "previewItem:1");
    EXPECT_EQ(labelText(rice, "previewItemName"), "Basmati Rice");
    EXPECT_EQ(labelText(rice, "previewStock"), "In Stock");
    EXPECT_EQ(labelText(rice, "previewSku"), "SKU: BR-RICE5");
    EXPECT_TRUE(showsText(rice, "Grains"));

    // A refresh brings what the storefront holds now.
    world.storefrontItem("Masala Tea", 120, true, true);
    click(screen, "previewRefresh");
    WAIT_EQ(screen->items().size(), 3, kLoadMs);
    EXPECT_EQ(labelText(child<QWidget>(screen, "previewItem:0"), "previewItemName"), "Masala Tea");
}

} // namespace
