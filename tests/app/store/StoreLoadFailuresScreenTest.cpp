// The store's screens when their reads fail, against a stand-in backend that answers only what
// a case gives it: the failure shows in the page's place with "Retry", and Retry reads again and
// shows the page once the backend answers.
#include "AwaitTask.h"
#include "SignedInClient.h"
#include "WidgetTest.h"
#include "parties/FakePartyBackend.h"
#include "screens/store/DizuRovurazaScreen.h"
#include "screens/store/OnlineOrderDetailScreen.h"
#include "screens/store/PreviewCatalogueScreen.h"
#include "screens/store/StoreSettingsTab.h"
#include "services/team/TeamService.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/NavigatorHost.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

FakePartyBackend::Handler answering(QJsonValue body)
{
    return [body](const FakePartyBackend::Request &) { return std::optional(FakePartyBackend::Reply{200, body}); };
}

const QJsonObject settingsRow{{"id", 1}, {"business_id", FakePartyBackend::businessId}, {"business_remote_id", QJsonValue()},
                              {"catalogue_slug", QJsonValue()}, {"mini_commerce_enabled", false}};

class StoreScreenFailures : public ::testing::Test {
protected:
    void SetUp() override
    {
        client = std::make_unique<SignedInClient>(backend.url(), "key", FakePartyBackend::userId, "fake@example.test", "token");
        awaitTask(TeamService::loadContext());
        ASSERT_EQ(TeamService::activeBusinessId(), FakePartyBackend::businessId);
        host.resize(1280, 900);
        host.show();
    }
    void TearDown() override { TeamService::clearPersistedState(); }

    FakePartyBackend backend;
    std::unique_ptr<SignedInClient> client;
    NavigatorHost host;
};

TEST_F(StoreScreenFailures, AFailedLoadShowsItsFailureWithRetry)
{
    OnlineOrder order;
    order.id = 5;
    order.remoteOrderId = "abc";
    order.customerName = "Asha";
    const struct {
        const char *name;
        std::function<QWidget *()> open;       // the page, on top of the stack
        QString errorPanel;
        QMap<QString, QJsonValue> answers;     // what the backend answers once it is back
        QString shownAfterRetry;               // a widget that then stands in the panel's place
    } cases[] = {
        {"catalogue tab", [] { return new DizuRovurazaScreen; }, "catalogueLoadError",
         {{"/rest/v1/items_with_figures", QJsonArray{QJsonObject{{"id", 7}, {"name", "Rice"}, {"sell_price", 90}, {"stock", 5}}}},
          {"/rest/v1/catalogue_publish_items", QJsonArray{}}},
         "itemCard:7"},
        {"orders tab", [] {
             auto *screen = new DizuRovurazaScreen;
             screen->showTab(DizuRovurazaScreen::Tab::Orders);
             return screen;
         },
         "ordersLoadError", {{"/rest/v1/online_orders", QJsonArray{}}}, "emptyState"},
        {"settings tab", [] {
             auto *screen = new DizuRovurazaScreen;
             screen->showTab(DizuRovurazaScreen::Tab::Settings);
             return screen;
         },
         "settingsLoadError",
         {{"/rest/v1/catalogue_sync_meta", QJsonArray{settingsRow}}, {"/rest/v1/catalogue_publish_items", QJsonArray{}},
          {"/rest/v1/online_orders", QJsonArray{}}},
         "enableSwitch"},
        {"catalogue preview", [] { return new PreviewCatalogueScreen; }, "previewLoadError",
         {{"/rest/v1/catalogue_sync_meta", QJsonArray{settingsRow}}}, "previewEmpty"},
        {"order lines", [order] { return new OnlineOrderDetailScreen(order); }, "orderLinesLoadError",
         {{"/rest/v1/online_orders", QJsonArray{QJsonObject{{"id", 5}}}}, {"/rest/v1/online_order_items", QJsonArray{}}},
         "itemsCard"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakePartyBackend::Handler unreachable = [](const FakePartyBackend::Request &) {
            return std::optional(FakePartyBackend::Reply{503, QJsonObject{{"message", "store unreachable"}}});
        };
        for (const QString &path : c.answers.keys())
            backend.on(path, unreachable);
        QWidget *page = c.open();
        Navigator::push(page);
        QWidget *panel = nullptr;
        WAIT_UNTIL((panel = child<QWidget>(page, c.errorPanel)) != nullptr, 15000);
        auto *text = child<QLabel>(panel, "errorText");
        ASSERT_TRUE(text);
        EXPECT_FALSE(text->text().isEmpty());
        EXPECT_TRUE(child<QWidget>(panel, "retryButton"));

        for (auto answer = c.answers.cbegin(); answer != c.answers.cend(); ++answer)
            backend.on(answer.key(), answering(answer.value()));
        click(panel, "retryButton");
        waitUntil([&] { return child<QWidget>(page, c.shownAfterRetry) != nullptr; }, 15000);
        ASSERT_TRUE(child<QWidget>(page, c.shownAfterRetry))
            << (child<QLabel>(page, "errorText") ? child<QLabel>(page, "errorText")->text().toStdString() : "no failure shown");
        settleEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(child<QWidget>(page, c.errorPanel));
        Navigator::pop(page);
    }
}

// The orders tab pulls the storefront's orders before it lists the held ones. A failed pull
// still lists what is held, and says that the pull failed: the list alone would look up to date.
TEST_F(StoreScreenFailures, AFailedPullStillListsTheHeldOrdersAndSaysSo)
{
    QJsonObject linked = settingsRow;
    linked.insert("business_remote_id", "remote-shop");
    backend.on("/rest/v1/catalogue_sync_meta", answering(QJsonArray{linked}));
    backend.on("/rest/v1/catalogue_orders", [](const FakePartyBackend::Request &) {
        return std::optional(FakePartyBackend::Reply{503, QJsonObject{{"message", "store unreachable"}}});
    });
    backend.on("/rest/v1/online_orders",
               answering(QJsonArray{QJsonObject{{"id", 5}, {"remote_order_id", "abc"}, {"customer_name", "Asha"},
                                                {"order_status", "new"}, {"grand_total", 240}}}));
    auto *screen = new DizuRovurazaScreen;
    screen->showTab(DizuRovurazaScreen::Tab::Orders);
    Navigator::push(screen);

    WAIT_UNTIL(child<QWidget>(screen, "orderCard:5") != nullptr, 15000);
    EXPECT_FALSE(child<QWidget>(screen, "ordersLoadError"));
    WAIT_EQ(MessageBar::currentText(screen), QStringLiteral("Could not fetch new orders from the store: store unreachable"),
            5000);
    Navigator::pop(screen);
}

FakePartyBackend::Reply unreachableReply()
{
    return FakePartyBackend::Reply{503, QJsonObject{{"message", "store unreachable"}}};
}

// Converting reads the order afresh before the editor opens; when that read fails, the page says
// so and stays as it was, rather than ending as if nothing had been asked.
TEST_F(StoreScreenFailures, AConversionWhoseOrderCannotBeReadSaysSo)
{
    // The order reads while the page opens; once it is open the store becomes unreachable.
    auto unreachable = std::make_shared<bool>(false);
    backend.on("/rest/v1/online_order_items", answering(QJsonArray{}));
    backend.on("/rest/v1/online_orders", [unreachable](const FakePartyBackend::Request &) {
        if (*unreachable)
            return std::optional(unreachableReply());
        return std::optional(FakePartyBackend::Reply{200, QJsonArray{QJsonObject{{"id", 5}}}});
    });
    OnlineOrder order;
    order.id = 5;
    order.remoteOrderId = "abc";
    order.customerName = "Asha";
    order.orderStatus = "accepted";
    auto *screen = new OnlineOrderDetailScreen(order);
    Navigator::push(screen);
    WAIT_UNTIL(child<QWidget>(screen, "convertButton") != nullptr, 15000);
    const int depth = Navigator::depth();
    *unreachable = true;

    click(screen, "convertButton");
    WAIT_EQ(MessageBar::currentText(screen), QStringLiteral("Could not convert this order: store unreachable"), 15000);
    EXPECT_FALSE(screen->isConverting());
    EXPECT_FALSE(screen->isConverted());
    EXPECT_EQ(Navigator::depth(), depth);
    EXPECT_TRUE(child<QPushButton>(screen, "convertButton")->isEnabled());
    Navigator::pop(screen);
}

// A theme shows at once; one the store refuses goes back to the stored one and the refusal is said.
TEST_F(StoreScreenFailures, AThemeTheStoreRefusesIsTakenBackAndSaid)
{
    QJsonObject linked = settingsRow;
    linked.insert("business_remote_id", "remote-shop");
    backend.on("/rest/v1/catalogue_sync_meta", answering(QJsonArray{linked}));
    backend.on("/rest/v1/catalogue_publish_items", answering(QJsonArray{}));
    backend.on("/rest/v1/online_orders", answering(QJsonArray{}));
    backend.on("/rest/v1/businesses", [](const FakePartyBackend::Request &request) {
        if (request.body.contains("store_theme"))
            return std::optional(unreachableReply());
        return std::optional(FakePartyBackend::Reply{
            200, QJsonArray{QJsonObject{{"store_theme", "classic"}, {"hero_image_url", QJsonValue()}}}});
    });
    auto *screen = new DizuRovurazaScreen;
    screen->showTab(DizuRovurazaScreen::Tab::Settings);
    Navigator::push(screen);
    auto *tab = screen->findChild<StoreSettingsTab *>();
    ASSERT_TRUE(tab);
    WAIT_UNTIL(child<QWidget>(tab, "themeCard:playful") != nullptr, 15000);
    EXPECT_EQ(tab->selectedTheme(), "classic");

    tab->_selectTheme(QStringLiteral("playful"));
    EXPECT_EQ(tab->selectedTheme(), "playful"); // at once, before the store answers
    WAIT_EQ(MessageBar::currentText(screen), QStringLiteral("Failed to save theme: store unreachable"), 15000);
    EXPECT_EQ(tab->selectedTheme(), "classic");
    Navigator::pop(screen);
}

} // namespace
