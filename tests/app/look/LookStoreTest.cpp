// The online store's pages in the states a shop owner sees them in: the tabs with published
// items and an order list (searched to nothing too), the settings with a stored theme (each of
// them chosen), a banner and a broken one, the public link and its sharing buttons, an order's
// page in each status with the question a change asks, and the catalogue preview empty and full.
#include "LookFixture.h"
#include "screens/store/DizuRovurazaScreen.h"
#include "screens/store/OnlineOrderDetailScreen.h"
#include "screens/store/PreviewCatalogueScreen.h"
#include "screens/store/StoreSettingsTab.h"
#include "services/auth/SupabaseAuthService.h"
#include "services/store/OnlineOrderService.h"
#include "services/store/StoreSettingsService.h"
#include "services/team/TeamService.h"
#include "widgets/ConfirmDialog.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <functional>

class LookStore : public Look {
protected:
    QString business, owner;
    const QString slug = QStringLiteral("mehta-general-store-1700000000000");
    int m_orders = 0;

    void openStore()
    {
        openShop();
        host->resize(1280, 1600);
        Navigator::replaceStack(new QWidget);
        business = TeamService::activeBusinessId();
        owner = SupabaseAuthService::currentUser()->id;
    }

    static QString sql(const QByteArray &statement, const QList<PgParam> &params)
    {
        const PgResult result = TestBackend::admin()->exec(statement, params);
        return result.rows() > 0 ? result.text(0, 0) : QString();
    }

    // The storefront prepared under a fixed slug (a made one ends in the time), the store on.
    void prepareStorefront()
    {
        sql("UPDATE businesses SET catalogue_slug = $2, storefront_enabled = true WHERE id = $1",
            {business.toUtf8(), slug.toUtf8()});
        sql("INSERT INTO catalogue_sync_meta (business_id, user_id, business_remote_id, catalogue_slug, mini_commerce_enabled) "
            "VALUES ($1::uuid, $2::uuid, $1::text, $3, true) "
            "ON CONFLICT (business_id) DO UPDATE SET business_remote_id = $1::text, catalogue_slug = $3, "
            "  mini_commerce_enabled = true",
            {business.toUtf8(), owner.toUtf8(), slug.toUtf8()});
    }

    void publish(qint64 itemId)
    {
        sql("INSERT INTO catalogue_publish_items (business_id, user_id, item_id, is_published) VALUES ($1, $2, $3::bigint, true)",
            {business.toUtf8(), owner.toUtf8(), QByteArray::number(itemId)});
    }

    void storefrontItem(const QString &name, double price, bool inStock, const QString &category, const QString &sku)
    {
        sql("INSERT INTO catalogue_items (business_id, item_name, sku, category, unit_of_measure, sell_price, in_stock, "
            "  is_published, updated_at) VALUES ($1, $2, $3, $4, 'Kg', $5::numeric, $6::boolean, true, now()) RETURNING id",
            {business.toUtf8(), name.toUtf8(), sku.toUtf8(), category.toUtf8(), QByteArray::number(price),
             QByteArray(inStock ? "true" : "false")});
    }

    // A customer's order as the public site writes it, in `status`, made at a fixed time.
    void placeOrder(const QString &customer, const QString &phone, const QString &status, const QString &createdAt)
    {
        // Its id starts the same in every run: the page shows the first eight signs.
        const QString id = sql("INSERT INTO catalogue_orders (id, business_id, customer_name, customer_phone, customer_address, "
                               "  customer_note, grand_total, order_status, created_at) "
                               "VALUES ($6, $1, $2, $3, '12 MG Road, Pune', 'Ring the bell twice', 1500, $4, "
                               "  $5::timestamptz) RETURNING id",
                               {business.toUtf8(), customer.toUtf8(), phone.toUtf8(), status.toUtf8(), createdAt.toUtf8(),
                                QByteArray("a1b2c3d") + QByteArray::number(++m_orders) + '-' + business.toUtf8()});
        int position = 0;
        for (const auto &[name, price, quantity] : {std::tuple{"Basmati Rice 1kg", 120.0, 5.0}, std::tuple{"Sunflower Oil 1L", 150.0, 6.0}})
            sql("INSERT INTO catalogue_order_items (id, business_id, order_id, item_name_snapshot, sku_snapshot, "
                "  unit_of_measure_snapshot, sell_price_snapshot, quantity, line_total) "
                "VALUES ($2 || '-' || lpad($6, 3, '0'), $1, $2, $3, '', 'Piece', $4::numeric, $5::numeric, $4::numeric * $5::numeric)",
                {business.toUtf8(), id.toUtf8(), QByteArray(name), QByteArray::number(price), QByteArray::number(quantity),
                 QByteArray::number(++position)});
    }

    // The store opened on `tab`, looked at, and again after each step.
    void openStoreTab(const QString &name, DizuRovurazaScreen::Tab tab,
                      const QList<std::pair<QString, std::function<void(QWidget *)>>> &steps = {})
    {
        auto *screen = new DizuRovurazaScreen;
        QCoro::Task<QVariant> shown = Navigator::push(screen);
        WAIT_UNTIL(Navigator::top() == screen, 5000);
        screen->showTab(tab);
        if (tab == DizuRovurazaScreen::Tab::Settings)
            waitForBanner(screen);
        look(name);
        for (const auto &[step, act] : steps) {
            act(screen);
            look(name + QStringLiteral(" ") + step);
        }
        Navigator::popTop();
        WAIT_UNTIL(Navigator::top() != screen, 5000);
    }

    // Waits until the settings' banner shows its picture, or that it cannot be shown.
    void waitForBanner(QWidget *screen)
    {
        const bool drawn = waitUntil([&] {
            if (screen->findChild<QLabel *>(QStringLiteral("bannerBroken")))
                return true;
            auto *picture = screen->findChild<QLabel *>(QStringLiteral("bannerPicture"));
            return picture && !picture->pixmap().isNull();
        }, 15000);
        EXPECT_TRUE(drawn) << "the banner never showed";
    }

    // A step that scrolls the shown settings to the widget named `name`.
    std::function<void(QWidget *)> scrollTo(const QString &name)
    {
        return [this, name](QWidget *screen) {
            QWidget *found = nullptr;
            WAIT_UNTIL((found = screen->findChild<QWidget *>(name)) != nullptr, 15000);
            reveal(found);
        };
    }
};

TEST_F(LookStore, TheStoreItsOrdersSettingsAndPreviewTakeTheirLookFromTheApplicationSheet)
{
    openStore();
    prepareStorefront();
    const QList<Item> items = awaitTask(ItemService::getItemsPaginated(10, QString(), 0)).items;
    ASSERT_FALSE(items.isEmpty());
    publish(*items.first().id);

    // The preview before anything reached the storefront's catalogue, then with what did.
    openPage(QStringLiteral("Store preview empty"), new PreviewCatalogueScreen);
    storefrontItem(QStringLiteral("Basmati Rice 1kg"), 120, true, QStringLiteral("Grains"), QStringLiteral("BR-1KG"));
    storefrontItem(QStringLiteral("Sunflower Oil 1L"), 165, false, QString(), QString());
    openPage(QStringLiteral("Store preview"), new PreviewCatalogueScreen);

    // An order in each status the store shows, pulled as the orders tab pulls them.
    // The storefront writes four of them; "open" is the business's own older word for a new one.
    const QStringList statuses{"new", "accepted", "rejected", "delivered", "open"};
    for (int i = 0; i < statuses.size(); ++i)
        placeOrder(QStringLiteral("Customer %1").arg(i + 1), QStringLiteral("98450%1").arg(12340 + i),
                   statuses[i] == QLatin1String("open") ? QStringLiteral("new") : statuses[i],
                   QStringLiteral("2030-01-1%1T10:30:00+05:30").arg(i));
    awaitTask(OnlineOrderService::syncOrdersFromSupabase());
    sql("UPDATE online_orders SET order_status = 'open' WHERE business_id = $1 AND customer_name = 'Customer 5'",
        {business.toUtf8()});
    const QList<OnlineOrder> orders = awaitTask(OnlineOrderService::getOnlineOrders());
    ASSERT_EQ(orders.size(), statuses.size());

    const auto search = [](const QString &text) {
        return [text](QWidget *screen) {
            QLineEdit *field = nullptr;
            WAIT_UNTIL((field = screen->findChild<QLineEdit *>(QStringLiteral("ordersSearch"))) != nullptr, 15000);
            field->setText(text);
        };
    };
    openStoreTab(QStringLiteral("Store with a storefront"), DizuRovurazaScreen::Tab::Catalogue);
    openStoreTab(QStringLiteral("Store order list"), DizuRovurazaScreen::Tab::Orders,
                 {{QStringLiteral("searched"), search(QStringLiteral("Customer 2"))},
                  {QStringLiteral("matching none"), search(QStringLiteral("nobody"))}});

    // Each status's page, its fetch time fixed so two runs draw the same.
    for (OnlineOrder order : orders) {
        order.fetchedAt = QStringLiteral("2030-01-20T09:00:00+05:30");
        openPage(QStringLiteral("Online order ") + order.orderStatus, new OnlineOrderDetailScreen(order));
        if (order.orderStatus == QLatin1String("accepted")) {
            order.isConvertedToInvoice = true;
            openPage(QStringLiteral("Online order converted"), new OnlineOrderDetailScreen(order));
        }
    }
    // The question before a status changes: red only for a rejection.
    for (const auto &[verb, status] : {std::pair{"accept", "accepted"}, std::pair{"reject", "rejected"}}) {
        OnlineOrder order = orders.first();
        order.orderStatus = QStringLiteral("new");
        auto *screen = new OnlineOrderDetailScreen(order);
        QCoro::Task<QVariant> shown = Navigator::push(screen);
        WAIT_UNTIL(Navigator::top() == screen, 5000);
        WAIT_UNTIL(!screen->isLoading(), 15000);
        auto asking = screen->_askStatus(QString::fromLatin1(verb), QString::fromLatin1(status));
        ConfirmDialog *dialog = nullptr;
        WAIT_UNTIL((dialog = host->findChild<ConfirmDialog *>()) != nullptr, 5000);
        lookAtDialog(QStringLiteral("Online order asks to ") + QString::fromLatin1(verb), dialog);
        WAIT_UNTIL(host->findChild<ConfirmDialog *>() == nullptr, 5000);
        Navigator::popTop();
        WAIT_UNTIL(Navigator::top() != screen, 5000);
    }

    // The settings with a banner, in each theme; then with a banner that cannot be shown.
    // The last pull at a fixed time, so two runs draw the same.
    sql("UPDATE catalogue_sync_meta SET last_orders_fetch = '2030-01-20T09:00:00+05:30' WHERE business_id = $1",
        {business.toUtf8()});
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QImage banner(640, 360, QImage::Format_RGB32);
    QPainter painter(&banner);
    painter.fillRect(banner.rect(), Qt::darkCyan);
    painter.fillRect(QRect(0, 180, 640, 180), Qt::darkYellow);
    painter.end();
    const QString bannerPath = folder.filePath(QStringLiteral("banner.png"));
    ASSERT_TRUE(banner.save(bannerPath));
    const QString bannerUrl = awaitTask(StoreSettingsService::uploadHeroImage(bannerPath));
    const QList<std::pair<QString, std::function<void(QWidget *)>>> settingsSteps{
        {QStringLiteral("themes"), scrollTo(QStringLiteral("themeCard:fresh"))},
        {QStringLiteral("link"), scrollTo(QStringLiteral("linkPanel"))},
        {QStringLiteral("sync"), scrollTo(QStringLiteral("syncPanel"))}};
    openStoreTab(QStringLiteral("Store settings with a banner"), DizuRovurazaScreen::Tab::Settings, settingsSteps);
    for (const StoreSettingsTab::Theme &theme : StoreSettingsTab::themes()) {
        awaitTask(StoreSettingsService::setStoreTheme(theme.id));
        openStoreTab(QStringLiteral("Store theme ") + theme.id, DizuRovurazaScreen::Tab::Settings,
                     {{QStringLiteral("chosen"), scrollTo(QStringLiteral("themeCard:fresh"))}});
    }
    sql("UPDATE businesses SET hero_image_url = $2 WHERE id = $1", {business.toUtf8(), (bannerUrl + "-gone").toUtf8()});
    openStoreTab(QStringLiteral("Store settings with a broken banner"), DizuRovurazaScreen::Tab::Settings);
}
