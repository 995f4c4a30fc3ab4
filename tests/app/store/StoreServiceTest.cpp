// The store services against the local backend: the settings and the storefront row, publishing
// to the storefront, orders placed as the public site places them, the pull, status changes on
// both sides and the one invoice an order becomes.
#include "AnswerDroppingProxy.h"
#include "AwaitTask.h"
#include "PgConnection.h"
#include "SiteOrders.h"
#include "TestBackend.h"
#include "items/ItemsTestWorld.h"
#include "services/core/BusinessScope.h"
#include "services/invoices/InvoiceService.h"
#include "services/store/CataloguePublishingService.h"
#include "services/store/OnlineOrderService.h"
#include "services/store/StoreSettingsService.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <vector>

namespace {

// One full-rights value; $1 is the business.
QString scalar(const QByteArray &sql, const QString &businessId)
{
    // Runs as the administrator, so the answer does not depend on who is signed in at that moment.
    auto db = TestBackend::admin();
    // PostgreSQL refuses a parameter that the statement does not use, so the value is bound only
    // when $1 appears. The first row is read without asking whether there is one; the statements
    // here are aggregates or look up a business that exists.
    return db->exec(sql, sql.contains("$1") ? QList<PgParam>{businessId.toUtf8()} : QList<PgParam>{}).text(0, 0);
}

// The public site placing an order; each line also names a price the site is not trusted with.
QString placeOrder(const QString &businessId, const QString &customer, const QString &phone,
                   const QList<QPair<QString, double>> &lines)
{
    // The extra 0.01 is sent with every line, so an order total built from it would differ plainly
    // from one built from the published prices.
    return placeSiteOrder({.storeId = businessId, .customer = customer, .phone = phone, .lines = lines,
                           .lineExtras = {{"sell_price_snapshot", 0.01}}});
}

// Every task started before any is awaited, so their requests meet at the backend.
struct Outcome {
    // Once a task has ended exactly one of the two is set; both are empty while it still runs.
    std::optional<QJsonObject> answer;
    std::exception_ptr failure;
};

// Runs one task to its end and files the result. The task is taken by value so that it lives in
// this coroutine's frame, while the three references belong to awaitAll and must stay alive until
// the coroutine is done.
QCoro::Task<void> settle(QCoro::Task<QJsonObject> task, Outcome &outcome, int &left, QEventLoop &loop)
{
    try {
        outcome.answer = co_await std::move(task);
    } catch (...) {
        // Kept for the caller instead of being passed on: an exception leaving here would skip the
        // countdown below, and the loop would wait for a task that had already ended.
        outcome.failure = std::current_exception();
    }
    // The last task to end, whether by answer or by failure, stops the loop.
    if (--left == 0)
        loop.quit();
}

// Answers the outcomes in the order of the tasks, whichever ends first. A failed task does not
// throw here; it is reported in its own Outcome.
std::vector<Outcome> awaitAll(std::vector<QCoro::Task<QJsonObject>> tasks)
{
    // Sized before any runner starts, because each runner holds a reference to its element and a
    // growing vector would move the elements away.
    std::vector<Outcome> outcomes(tasks.size());
    int left = int(tasks.size());
    QEventLoop loop;
    // Holds the runners while the loop below drives them.
    std::vector<QCoro::Task<void>> runners;
    for (size_t i = 0; i < tasks.size(); ++i)
        runners.push_back(settle(std::move(tasks[i]), outcomes[i], left, loop));
    // Ends the wait after 60 seconds, so that a task which never answers fails the test instead of
    // hanging it.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(60000);
    // Tasks that ended without suspending have already called quit, which does nothing on a loop
    // not yet running; entering it then would wait for the guard.
    if (left > 0)
        loop.exec();
    // Reached with tasks left only when the guard stopped the loop.
    if (left > 0)
        throw std::runtime_error("the tasks did not finish");
    return outcomes;
}

// A store that is on, with its storefront row prepared and the given items published.
class StoreWorld {
public:
    // The world is a member, so its business exists and its owner is signed in before this body
    // runs.
    StoreWorld()
    {
        awaitTask(StoreSettingsService::setDizuRovurazaEnabled(true));
        // Preparing the row here means that items published later are copied to the storefront at
        // once instead of staying pending.
        remoteId = awaitTask(StoreSettingsService::ensureRemoteBusiness());
    }

    // Adds an item, publishes it and answers the id of its storefront row, which is what an order
    // line has to name.
    QString publish(const QString &name, double price, double stock)
    {
        // The SKU is the first three letters in capitals: "Soap" gives "SOA".
        const Item item = world.addItem(name, stock, 0, price, name.left(3).toUpper());
        awaitTask(CataloguePublishingService::setItemPublished(true, *item.id));
        // The storefront id is read back from the stored publish row, so a copy that was made but
        // not recorded is noticed too.
        const CataloguePublishItem row = awaitTask(CataloguePublishingService::getPublishMap()).value(*item.id);
        // An EXPECT, since an ASSERT cannot be used in a function that returns a value; an empty
        // id is answered after the failure.
        EXPECT_TRUE(row.remoteItemId.has_value()) << name.toStdString();
        return row.remoteItemId.value_or(QString());
    }

    ItemsTestWorld world;
    QString remoteId;
};

// The local orders with their lines' ids and fetch times, as a pull leaves them.
QString localOrdersState(const QString &businessId)
{
    // Folds the orders into one text, sorted by id at both levels so that equal states give equal
    // texts. Line ids and fetch times are included, so rows deleted and written again, or merely
    // stamped anew, show as a change. The coalesce matters for an order without lines: its null
    // would make the whole entry null, and string_agg would drop the order.
    return scalar("SELECT string_agg(o.id || ':' || o.remote_order_id || ':' || o.order_status || ':' || o.fetched_at || ':'"
                  " || o.is_converted_to_invoice || ':' || coalesce((SELECT string_agg(l.id || '/' || l.remote_order_item_id"
                  " || '/' || l.quantity || '/' || l.line_total, ',' ORDER BY l.id) FROM online_order_items l"
                  " WHERE l.online_order_id = o.id), ''), ';' ORDER BY o.id) FROM online_orders o WHERE o.business_id = $1",
                  businessId);
}

TEST(StoreService, SettingsAndTheStorefrontRowArePreparedOnce)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const DizuRovurazaSettings fresh = awaitTask(StoreSettingsService::getSettings());
    // No stored row reads as the default settings, not as a failure.
    EXPECT_EQ(fresh, DizuRovurazaSettings());
    EXPECT_EQ(awaitTask(StoreSettingsService::getStoreTheme()), "classic");
    EXPECT_FALSE(awaitTask(StoreSettingsService::getHeroImageUrl()).has_value());
    awaitTask(StoreSettingsService::setStoreTheme("modern"));       // nothing to change yet
    awaitTask(StoreSettingsService::removeHeroImage());
    // The path cannot be opened, so the upload has to fail with the application's own exception.
    EXPECT_THROW(awaitTask(StoreSettingsService::uploadHeroImage("/nonexistent/banner.png")), AppException);

    // A fetch time is stored first so that the later steps, switching on and preparing the row,
    // can be seen to keep it.
    awaitTask(StoreSettingsService::saveSettings(fresh.copyWith({.lastOrdersFetch = std::optional<QString>("2026-01-02T03:04:05Z")})));
    awaitTask(StoreSettingsService::setDizuRovurazaEnabled(true));
    const DizuRovurazaSettings saved = awaitTask(StoreSettingsService::getSettings());
    EXPECT_EQ(saved.lastOrdersFetch, "2026-01-02T03:04:05Z");
    EXPECT_TRUE(saved.miniCommerceEnabled);
    // Both writes above ended in the same row.
    EXPECT_EQ(scalar("SELECT count(*) FROM catalogue_sync_meta WHERE business_id = $1", world.businessId), "1");

    const QString remoteId = awaitTask(StoreSettingsService::ensureRemoteBusiness());
    // The storefront id is the business's own id, not one made for the storefront.
    EXPECT_EQ(remoteId, world.businessId);
    const DizuRovurazaSettings prepared = awaitTask(StoreSettingsService::getSettings());
    ASSERT_TRUE(prepared.catalogueSlug.has_value());
    // The slug is lower-case letters, digits and hyphens, closed by a hyphen and thirteen digits.
    EXPECT_TRUE(QRegularExpression("^[a-z0-9-]+-\\d{13}$").match(*prepared.catalogueSlug).hasMatch())
        << prepared.catalogueSlug->toStdString();
    EXPECT_EQ(prepared.lastOrdersFetch, "2026-01-02T03:04:05Z");
    const std::optional<QJsonObject> row = awaitTask(StoreSettingsService::getRemoteBusinessRow());
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->value("catalogue_slug").toString(), *prepared.catalogueSlug);
    // Compared as a JSON value, so a text or a number in place of the boolean would fail.
    EXPECT_EQ(row->value("storefront_enabled"), QJsonValue(true));

    // Prepared once: a second call answers the stored id and keeps the slug.
    EXPECT_EQ(awaitTask(StoreSettingsService::ensureRemoteBusiness()), remoteId);
    // The slug is compared as well as the id, because a second preparation could answer the same
    // id and still have replaced the slug.
    EXPECT_EQ(awaitTask(StoreSettingsService::getSettings()).catalogueSlug, prepared.catalogueSlug);

    // The banner: stored under the user, its extension from the file's own name.
    QTemporaryDir folder;
    // The folder's name has a dot of its own, so an extension cut at the wrong dot would come out
    // as something other than PNG.
    ASSERT_TRUE(QDir(folder.path()).mkpath("shop.pictures"));
    const QString banner = folder.path() + "/shop.pictures/Banner.PNG";
    QFile file(banner);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromHex("89504e470d0a1a0a"));
    // Closing flushes the bytes, so the upload reads them from disk and not an empty file.
    file.close();
    const QString address = awaitTask(StoreSettingsService::uploadHeroImage(banner));
    // The file was named .PNG and the address must end in .png: the extension is put in lower case
    // and the rest of the name is replaced.
    EXPECT_TRUE(QRegularExpression("/" + world.owner.id + "/hero/hero_\\d{13}\\.png$").match(address).hasMatch())
        << address.toStdString();
    EXPECT_EQ(awaitTask(StoreSettingsService::getHeroImageUrl()), address);
    EXPECT_THROW(awaitTask(StoreSettingsService::uploadHeroImage(folder.path() + "/missing.png")), AppException);
    awaitTask(StoreSettingsService::removeHeroImage());
    EXPECT_FALSE(awaitTask(StoreSettingsService::getHeroImageUrl()).has_value());

    awaitTask(StoreSettingsService::setStoreTheme("fresh"));
    EXPECT_EQ(awaitTask(StoreSettingsService::getStoreTheme()), "fresh");
    awaitTask(StoreSettingsService::setDizuRovurazaEnabled(false));
    // Switching off has to reach the business row as well as the settings; "f" is how PostgreSQL
    // writes a false boolean.
    EXPECT_EQ(scalar("SELECT storefront_enabled FROM businesses WHERE id = $1", world.businessId), "f");
    EXPECT_FALSE(awaitTask(StoreSettingsService::getSettings()).miniCommerceEnabled);
}

TEST(StoreService, WithoutABusinessNothingIsReadOrWritten)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    // The user stays signed in and only the business is empty. Declared before the override that
    // refers to it, so it is destroyed after it.
    FixedBusinessScope noBusiness({}, world.owner.id);
    BusinessScope::Override scope(noBusiness);
    // This user's businesses only: other tests create businesses alongside this one.
    const QByteArray ownBusinesses =
        "SELECT count(*) FROM businesses WHERE $1 IN (owner_id::text, owner_user_id::text, created_by_user_id::text)";
    // The helper binds its second argument to $1 whatever it is; here that is the user's id,
    // compared as text with the three columns.
    const QString before = scalar(ownBusinesses, world.owner.id);
    EXPECT_EQ(awaitTask(StoreSettingsService::getSettings()), DizuRovurazaSettings());
    // Must return without throwing; the count of settings rows further down shows that it stored
    // nothing.
    awaitTask(StoreSettingsService::setDizuRovurazaEnabled(true));
    // Caught by hand instead of with EXPECT_THROW, because the message is checked too.
    try {
        awaitTask(StoreSettingsService::ensureRemoteBusiness());
        ADD_FAILURE() << "a storefront row was prepared without a business";
    } catch (const AppException &error) {
        EXPECT_EQ(error.message(), "No active business selected");
    }
    // Preparing a storefront must not create a business to hang it on.
    EXPECT_EQ(scalar(ownBusinesses, world.owner.id), before);
    EXPECT_EQ(scalar("SELECT count(*) FROM catalogue_sync_meta WHERE business_id = $1", world.businessId), "0");
    // Marking an order needs a business as well, and refuses without one before any order is
    // found.
    EXPECT_THROW(awaitTask(OnlineOrderService::markOrderAsConverted(1, 1)), AppException);
}

TEST(StoreService, ThePreparedRowMustBeWrittenOrNothingIsStored)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    awaitTask(StoreSettingsService::getSettings());
    // A member without the store permission reads the settings but may change neither them nor
    // the business row: the rules refuse by changing no row, which must not read as success.
    const ItemsTestWorld::Person clerk = ItemsTestWorld::newPerson();
    // The clerk is a real member with a permission for invoices, so the refusal comes from the
    // missing store permission and not from being a stranger.
    ItemsTestWorld::join(world.owner, world.businessId, clerk, {"create_invoice"}, false);
    world.signIn(clerk, world.businessId);
    try {
        awaitTask(StoreSettingsService::ensureRemoteBusiness());
        ADD_FAILURE() << "the storefront row counted as prepared";
    } catch (const AppException &error) {
        // This message shows that a write which changed no row was noticed; the database itself
        // reports no error for it.
        EXPECT_EQ(error.message(), "The storefront row of the business could not be written");
    }
    // Back to the owner, so that the settings read below are not limited by the clerk's rights.
    world.signIn(world.owner, world.businessId);
    // A null slug is turned into a word so that it can be told from an empty text.
    EXPECT_EQ(scalar("SELECT coalesce(catalogue_slug, 'none') FROM businesses WHERE id = $1", world.businessId), "none");
    const DizuRovurazaSettings settings = awaitTask(StoreSettingsService::getSettings());
    // Neither the id nor the slug may be stored after the failure: settings naming a storefront
    // that was not written would make later calls take it as prepared.
    EXPECT_FALSE(settings.businessRemoteId.has_value());
    EXPECT_FALSE(settings.catalogueSlug.has_value());
}

TEST(StoreService, PublishingCopiesItemsToTheStorefrontAndAFullSyncRefreshesThem)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    // Switched before the storefront row exists: saved, pending, nothing copied.
    const Item soap = world.addItem("Soap", 5, 0, 33.5, "SOAP");
    // Stock 0 is the case that must show as out of stock on the storefront.
    const Item oil = world.addItem("Oil", 0, 0, 120, "OIL");
    const Item tea = world.addItem("Tea", 0.5, 0, 80, "TEA");
    awaitTask(CataloguePublishingService::setItemPublished(true, *soap.id));
    awaitTask(CataloguePublishingService::setItemPublished(true, *oil.id));
    QMap<qint64, CataloguePublishItem> map = awaitTask(CataloguePublishingService::getPublishMap());
    // Two and not three: an item that was never switched has no publish row.
    ASSERT_EQ(map.size(), 2);
    EXPECT_EQ(map.value(*soap.id).syncStatus, "pending");
    EXPECT_FALSE(map.value(*soap.id).remoteItemId.has_value());
    // Counts what is switched on, not what has been copied: 2 here, while the storefront still
    // holds 0.
    EXPECT_EQ(awaitTask(CataloguePublishingService::getPublishedCount()), 2);
    EXPECT_EQ(scalar("SELECT count(*) FROM catalogue_items WHERE business_id = $1", world.businessId), "0");

    // The full sync prepares the storefront row and copies both, newest item first.
    awaitTask(CataloguePublishingService::syncPublishedItemsToSupabase());
    // Read again, because the sync fills in the storefront ids and the status.
    map = awaitTask(CataloguePublishingService::getPublishMap());
    EXPECT_EQ(map.value(*soap.id).syncStatus, "synced");
    EXPECT_EQ(map.value(*oil.id).syncStatus, "synced");
    EXPECT_TRUE(awaitTask(StoreSettingsService::getSettings()).lastItemsSync.has_value());
    QList<RemoteCatalogueItem> shown = awaitTask(CataloguePublishingService::getRemotePublishedCatalogueItems());
    ASSERT_EQ(shown.size(), 2);
    for (const RemoteCatalogueItem &item : shown) {
        EXPECT_EQ(item.businessId, world.businessId);
        // The link holds from both sides: the storefront row names the local item, and that item's
        // publish row names the storefront row.
        EXPECT_EQ(item.id, map.value(*item.localItemId).remoteItemId.value_or(""));
        if (item.localItemId == soap.id) {
            EXPECT_EQ(item.itemName, "Soap");
            EXPECT_DOUBLE_EQ(item.sellPrice, 33.5);
            EXPECT_TRUE(item.inStock);
            EXPECT_DOUBLE_EQ(item.stockValue, 5);
            EXPECT_EQ(item.sku, "SOAP");
        } else {
            EXPECT_FALSE(item.inStock);
        }
    }

    // Switched once the row exists: copied at once; switching off keeps the storefront row.
    awaitTask(CataloguePublishingService::setItemPublished(true, *tea.id));
    awaitTask(CataloguePublishingService::setItemPublished(false, *oil.id));
    shown = awaitTask(CataloguePublishingService::getRemotePublishedCatalogueItems());
    QList<qint64> shownIds;
    // A row without a local id would appear as 0 and fail the comparison.
    for (const RemoteCatalogueItem &item : shown)
        shownIds.append(item.localItemId.value_or(0));
    // The order of the list is not under test here, so both sides are sorted by id, which follows
    // the order the items were added in.
    std::sort(shownIds.begin(), shownIds.end());
    EXPECT_EQ(shownIds, (QList<qint64>{*soap.id, *tea.id}));
    // Soap, oil and tea: the oil is no longer shown, but its row is still there.
    EXPECT_EQ(scalar("SELECT count(*) FROM catalogue_items WHERE business_id = $1", world.businessId), "3");
    EXPECT_EQ(awaitTask(CataloguePublishingService::getPublishedCount()), 2);
    EXPECT_EQ(awaitTask(CataloguePublishingService::getPublishMap()).value(*tea.id).syncStatus, "synced");

    // A changed price reaches the storefront with the next full sync, on the same row.
    auto db = TestBackend::admin();
    // Changed in the table directly, past the services, so that nothing but the full sync can
    // carry the price over.
    db->exec("UPDATE items SET sell_price = 40 WHERE id = $1", {QByteArray::number(*soap.id)});
    awaitTask(CataloguePublishingService::syncPublishedItemsToSupabase());
    // Joining all the Soap rows also catches a copy: a second row would read "33.5,40" or the like
    // instead of "40".
    EXPECT_EQ(scalar("SELECT string_agg(sell_price::text, ',') FROM catalogue_items WHERE business_id = $1"
                     " AND item_name = 'Soap'", world.businessId), "40");
}

// A write whose answer was lost is sent again by the network layer itself: the store is switched
// on, and an item published, once, with one row of each and no failure.
TEST(StoreService, AStoreWriteSentAgainByTheNetworkLayerIsMadeOnce)
{
    ZENTU_REQUIRE_BACKEND();
    // `marked` is the start of the request whose answer the proxy cuts; each case loses the answer
    // to a different one of the three writes.
    const struct {
        const char *name;
        const char *marked;
    } cases[] = {
        {"the store's settings row", "POST /rest/v1/catalogue_sync_meta"},
        {"the item's publish row", "POST /rest/v1/catalogue_publish_items"},
        {"the storefront's item row", "POST /rest/v1/catalogue_items"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new business for each case, so that the counts below start from zero.
        ItemsTestWorld world;
        const Item soap = world.addItem("Soap", 5, 0, 33.5, "SOAP");
        AnswerDroppingProxy network(QUrl(TestBackend::url()), c.marked);
        // Signing in again with the proxy's address sends the service calls through it; the item
        // above was added over the direct connection.
        world.signIn(world.owner, world.businessId, network.url());
        // Set after signing in, directly before the calls that make the marked write.
        network.dropNextAnswers(1, AnswerDroppingProxy::Cut::BeforeTheAnswer);

        // The same three calls serve every case, since between them they make all three marked
        // writes.
        awaitTask(StoreSettingsService::setDizuRovurazaEnabled(true));
        awaitTask(StoreSettingsService::ensureRemoteBusiness());
        awaitTask(CataloguePublishingService::setItemPublished(true, *soap.id));
        // Two is the first request and its repeat. One would mean that nothing was sent again, and
        // the row counts below would then prove nothing.
        EXPECT_EQ(network.markedRequests(), 2) << "sent again by the network layer";
        EXPECT_EQ(scalar("SELECT count(*) FROM catalogue_sync_meta WHERE business_id = $1", world.businessId), "1");
        // A boolean joined to a text is spelled out as "true", unlike the "t" of a boolean
        // selected on its own.
        EXPECT_EQ(scalar("SELECT count(*) || ':' || bool_and(is_published) FROM catalogue_publish_items"
                         " WHERE business_id = $1", world.businessId),
                  "1:true");
        EXPECT_EQ(scalar("SELECT count(*) FROM catalogue_items WHERE business_id = $1", world.businessId), "1");
        // The repeated write must also leave the link intact: one pair in which each row names the
        // other.
        EXPECT_EQ(scalar("SELECT count(*) FROM catalogue_items c JOIN catalogue_publish_items p ON p.remote_item_id = c.id"
                         " WHERE p.business_id = $1 AND c.local_item_id = p.item_id", world.businessId),
                  "1")
            << "the publish row names the storefront's row";
    }
}

TEST(StoreService, OrdersPlacedOnTheStorefrontArePulledOnceAndPullingAgainChangesNothing)
{
    ZENTU_REQUIRE_BACKEND();
    StoreWorld store;
    const QString soap = store.publish("Soap", 33.5, 10);
    const QString oil = store.publish("Oil", 120, 10);
    // At the published prices this comes to 2 × 33.5 + 1 × 120 = 187.
    const QString first = placeOrder(store.remoteId, "Ravi", "98765 43210", {{soap, 2}, {oil, 1}});
    // No phone and half a unit: both must pass through the pull.
    const QString second = placeOrder(store.remoteId, "Asha", "", {{oil, 0.5}});

    awaitTask(OnlineOrderService::syncOrdersFromSupabase());
    const QList<OnlineOrder> orders = awaitTask(OnlineOrderService::getOnlineOrders());
    ASSERT_EQ(orders.size(), 2);
    EXPECT_EQ(orders[0].remoteOrderId, second);        // newest first
    const OnlineOrder ravi = orders[1];
    EXPECT_EQ(ravi.remoteOrderId, first);
    EXPECT_EQ(ravi.customerName, "Ravi");
    EXPECT_EQ(ravi.orderStatus, "new");
    EXPECT_DOUBLE_EQ(ravi.grandTotal, 187);            // the published prices, not the sent ones
    EXPECT_FALSE(ravi.isConvertedToInvoice);
    const QList<OnlineOrderItem> lines = awaitTask(OnlineOrderService::getOnlineOrderItems(*ravi.id));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].onlineOrderId, *ravi.id);
    EXPECT_TRUE(lines[0].remoteOrderItemId.has_value());
    // Summed because the order of the two lines is not assumed: 2 + 1 = 3 pieces, and 67 + 120 =
    // 187.
    EXPECT_DOUBLE_EQ(lines[0].quantity + lines[1].quantity, 3);
    EXPECT_DOUBLE_EQ(lines[0].lineTotal + lines[1].lineTotal, 187);
    EXPECT_EQ(awaitTask(OnlineOrderService::getOpenOrdersCount()), 2);
    EXPECT_TRUE(awaitTask(StoreSettingsService::getSettings()).lastOrdersFetch.has_value());

    // The fetch times are part of this text, so an order that has not changed must not even be
    // stamped again.
    const QString pulled = localOrdersState(store.world.businessId);
    awaitTask(OnlineOrderService::syncOrdersFromSupabase());
    EXPECT_EQ(localOrdersState(store.world.businessId), pulled);

    // A status changed on the storefront comes back with the next pull; the lines stay.
    auto db = TestBackend::admin();
    // Set with full rights on the storefront's side alone, so the local order can learn of it only
    // through the pull.
    db->exec("UPDATE catalogue_orders SET order_status = 'rejected' WHERE id = $1", {second.toUtf8()});
    awaitTask(OnlineOrderService::syncOrdersFromSupabase());
    EXPECT_EQ(awaitTask(OnlineOrderService::getOnlineOrderById(*orders[0].id))->orderStatus, "rejected");
    EXPECT_EQ(awaitTask(OnlineOrderService::getOnlineOrderItems(*orders[0].id)).size(), 1);
    // Compared as whole records, ids included: the lines were left alone, not deleted and written
    // again.
    EXPECT_EQ(awaitTask(OnlineOrderService::getOnlineOrderItems(*ravi.id)), lines);
    // A rejected order is no longer open, which leaves Ravi's.
    EXPECT_EQ(awaitTask(OnlineOrderService::getOpenOrdersCount()), 1);

    // Lines lost locally (a pull cut short) are written again by the next pull.
    db->exec("DELETE FROM online_order_items WHERE online_order_id = $1", {QByteArray::number(*ravi.id)});
    awaitTask(OnlineOrderService::syncOrdersFromSupabase());
    // Only the number is compared, since lines written again may carry new ids.
    EXPECT_EQ(awaitTask(OnlineOrderService::getOnlineOrderItems(*ravi.id)).size(), 2);
}

TEST(StoreService, AStatusChangeReachesBothSidesBeforeTheCustomerMessageIsPrepared)
{
    ZENTU_REQUIRE_BACKEND();
    StoreWorld store;
    const QString soap = store.publish("Soap", 1234.5, 10);
    // The phone has a plus sign, a space and a hyphen, all of which the message address must lose.
    const QString remoteOrder = placeOrder(store.remoteId, "Ravi", "+91 98765-43210", {{soap, 1}});
    awaitTask(OnlineOrderService::syncOrdersFromSupabase());
    // An empty list gives a default order here, whose missing id stops the test at the next line.
    const OnlineOrder order = awaitTask(OnlineOrderService::getOnlineOrders()).value(0);
    ASSERT_TRUE(order.id.has_value());

    const std::optional<QUrl> message =
        awaitTask(OnlineOrderService::updateOrderStatusAndPrepareMessage(order, "accepted"));
    ASSERT_TRUE(message.has_value());
    // The address takes digits only: "+91 98765-43210" becomes 919876543210.
    EXPECT_TRUE(message->path().endsWith("/919876543210")) << message->toString().toStdString();
    // Decoded before comparing, as the text travels percent-encoded in the address.
    EXPECT_EQ(QUrlQuery(*message).queryItemValue("text", QUrl::FullyDecoded),
              OnlineOrderService::statusMessage("accepted", "Ravi", 1234.5));
    EXPECT_EQ(awaitTask(OnlineOrderService::getOnlineOrderById(*order.id))->orderStatus, "accepted");
    EXPECT_EQ(scalar("SELECT order_status FROM catalogue_orders WHERE business_id = $1", store.world.businessId),
              "accepted");

    // An order the storefront does not have: the change fails and no message is prepared.
    OnlineOrder unknownRemote = order;
    unknownRemote.remoteOrderId = "no-such-order";
    // The outer optional tells whether the call returned at all, the inner one whether it had a
    // message to offer. It stays empty only if the exception came before the assignment.
    std::optional<std::optional<QUrl>> prepared;
    EXPECT_THROW(prepared = awaitTask(OnlineOrderService::updateOrderStatusAndPrepareMessage(unknownRemote, "delivered")),
                 AppException);
    EXPECT_FALSE(prepared.has_value());
    // The failure on the storefront's side must leave the local order as it was, or the two would
    // disagree.
    EXPECT_EQ(awaitTask(OnlineOrderService::getOnlineOrderById(*order.id))->orderStatus, "accepted");

    // A local order that is not this business's: the storefront changed, the local side did not,
    // and that fails too.
    OnlineOrder unknownLocal = order;
    // Far enough from the real id not to meet another order of this business; the storefront id
    // stays valid, so the failure comes from the local side.
    unknownLocal.id = *order.id + 100000;
    EXPECT_THROW(awaitTask(OnlineOrderService::updateOrderStatusAndPrepareMessage(unknownLocal, "delivered")),
                 AppException);

    // A member without the store permission: the rules refuse silently; the change fails.
    const ItemsTestWorld::Person clerk = ItemsTestWorld::newPerson();
    ItemsTestWorld::join(store.world.owner, store.world.businessId, clerk, {"create_invoice"}, false);
    store.world.signIn(clerk, store.world.businessId);
    // Called with the ids of a real order, so the missing permission is the one reason to fail.
    // The kind of exception is left open.
    EXPECT_ANY_THROW(awaitTask(OnlineOrderService::updateOrderStatus(*order.id, "rejected", remoteOrder)));
    // The owner signs in again to read the order, as the clerk's view might be limited.
    store.world.signIn(store.world.owner, store.world.businessId);
    EXPECT_EQ(awaitTask(OnlineOrderService::getOnlineOrderById(*order.id))->orderStatus, "accepted");
}

TEST(StoreService, TwoConversionsAtOnceMakeOneInvoice)
{
    ZENTU_REQUIRE_BACKEND();
    StoreWorld store;
    const QString soap = store.publish("Soap", 50, 10);
    placeOrder(store.remoteId, "Ravi", "9876543210", {{soap, 2}});
    awaitTask(OnlineOrderService::syncOrdersFromSupabase());
    const OnlineOrder order = awaitTask(OnlineOrderService::getOnlineOrders()).value(0);
    ASSERT_TRUE(order.id.has_value());
    awaitTask(OnlineOrderService::updateOrderStatus(*order.id, "accepted", order.remoteOrderId));

    Invoice invoice;
    invoice.customerName = "Ravi";
    // Two pieces at 50, matching the line below.
    invoice.subtotal = invoice.grandTotal = 100;
    InvoiceLine line;
    line.itemNameSnapshot = "Soap";
    line.quantity = 2;
    line.sellPriceSnapshot = 50;
    line.lineTotal = 100;
    InvoiceSourceIds source;
    // This ties the invoice to the order; without it the two calls would be unrelated invoices and
    // both would succeed.
    source.onlineOrderId = order.id;
    std::vector<QCoro::Task<QJsonObject>> tasks;
    // Both calls are made before either is awaited, with the same content, so neither has a reason
    // to fail other than the other one.
    tasks.push_back(InvoiceService::createInvoice(invoice, {line}, std::nullopt, std::nullopt, source));
    tasks.push_back(InvoiceService::createInvoice(invoice, {line}, std::nullopt, std::nullopt, source));
    const std::vector<Outcome> outcomes = awaitAll(std::move(tasks));

    int made = 0;
    qint64 invoiceId = 0;
    // Which of the two wins is not fixed, so the outcomes are sorted by result and not by
    // position.
    for (const Outcome &outcome : outcomes) {
        if (outcome.answer) {
            ++made;
            invoiceId = outcome.answer->value("invoice_id").toInteger();
            continue;
        }
        try {
            // Thrown again so that its type can be told apart. An outcome without an answer holds
            // a failure, as awaitAll returns only once all tasks have ended.
            std::rethrow_exception(outcome.failure);
        } catch (const OnlineOrderAlreadyConvertedException &refused) {
            EXPECT_EQ(refused.orderId(), *order.id);
            EXPECT_EQ(refused.message(), QString("Online order #%1 was already converted to an invoice.").arg(*order.id));
        } catch (const std::exception &other) {
            ADD_FAILURE() << "unexpected failure: " << other.what();
        }
    }
    ASSERT_EQ(made, 1);
    // Counted in the table as well: the refused call must not leave behind an invoice that it
    // merely failed to report.
    EXPECT_EQ(scalar("SELECT count(*) FROM invoices WHERE business_id = $1", store.world.businessId), "1");
    const OnlineOrder converted = *awaitTask(OnlineOrderService::getOnlineOrderById(*order.id));
    EXPECT_TRUE(converted.isConvertedToInvoice);
    // The order names the invoice of the call that won.
    EXPECT_EQ(converted.localInvoiceId, invoiceId);

    // The screen's mark after the save confirms that same invoice; another is a second conversion.
    awaitTask(OnlineOrderService::markOrderAsConverted(invoiceId, *order.id));
    // The next number stands for some other invoice; an order already tied to one must not be
    // moved to it.
    EXPECT_THROW(awaitTask(OnlineOrderService::markOrderAsConverted(invoiceId + 1, *order.id)),
                 OnlineOrderAlreadyConvertedException);
    // An order that cannot be found is refused with the same exception, so its type alone does not
    // prove that a conversion took place.
    EXPECT_THROW(awaitTask(OnlineOrderService::markOrderAsConverted(invoiceId, *order.id + 100000)),
                 OnlineOrderAlreadyConvertedException);

    // A later pull leaves the conversion as it is.
    awaitTask(OnlineOrderService::syncOrdersFromSupabase());
    // The whole record is compared, so the pull may change neither the flag and the invoice id nor
    // anything else in it.
    EXPECT_EQ(*awaitTask(OnlineOrderService::getOnlineOrderById(*order.id)), converted);
}

// The lines of a converted order are what its invoice was made from, and the backend keeps them
// so: a pull after the conversion brings a status set on the storefront into the order's row and
// leaves its lines as they are, while another order's lines lost locally are written again.
TEST(StoreService, APullAfterAConversionWritesTheOrderButLeavesItsLines)
{
    ZENTU_REQUIRE_BACKEND();
    StoreWorld store;
    const QString soap = store.publish("Soap", 50, 10);
    const QString oil = store.publish("Oil", 120, 10);
    const QString sold = placeOrder(store.remoteId, "Ravi", "9876543210", {{soap, 2}, {oil, 1}});
    placeOrder(store.remoteId, "Asha", "", {{oil, 1}});
    awaitTask(OnlineOrderService::syncOrdersFromSupabase());
    const QList<OnlineOrder> orders = awaitTask(OnlineOrderService::getOnlineOrders());
    ASSERT_EQ(orders.size(), 2);
    const OnlineOrder ravi = orders[1], asha = orders[0];   // newest first
    // Stops here if the order of the list is not as assumed, since everything below would then
    // convert the wrong order.
    ASSERT_EQ(ravi.remoteOrderId, sold);
    const QList<OnlineOrderItem> lines = awaitTask(OnlineOrderService::getOnlineOrderItems(*ravi.id));
    ASSERT_EQ(lines.size(), 2);

    Invoice invoice;
    invoice.customerName = "Ravi";
    // Two soaps at 50 and one oil at 120 make 220.
    invoice.subtotal = invoice.grandTotal = 220;
    InvoiceLine soapLine;
    soapLine.itemNameSnapshot = "Soap";
    soapLine.quantity = 2;
    soapLine.sellPriceSnapshot = 50;
    soapLine.lineTotal = 100;
    InvoiceLine oilLine;
    oilLine.itemNameSnapshot = "Oil";
    oilLine.quantity = 1;
    // With a quantity of one, the price and the line total are the same.
    oilLine.sellPriceSnapshot = oilLine.lineTotal = 120;
    InvoiceSourceIds source;
    source.onlineOrderId = ravi.id;
    // Creating the invoice with its source is enough to convert the order; no separate mark is
    // made here.
    awaitTask(InvoiceService::createInvoice(invoice, {soapLine, oilLine}, std::nullopt, std::nullopt, source));

    auto db = TestBackend::admin();
    db->exec("UPDATE catalogue_orders SET order_status = 'delivered' WHERE id = $1", {sold.toUtf8()});
    // Both changes are made before one pull, so that it has to write lines for one order while
    // leaving those of the other.
    db->exec("DELETE FROM online_order_items WHERE online_order_id = $1", {QByteArray::number(*asha.id)});
    awaitTask(OnlineOrderService::syncOrdersFromSupabase());
    const OnlineOrder delivered = *awaitTask(OnlineOrderService::getOnlineOrderById(*ravi.id));
    EXPECT_EQ(delivered.orderStatus, "delivered");
    EXPECT_TRUE(delivered.isConvertedToInvoice);
    // Equal as whole records, so the converted order's lines kept even their ids.
    EXPECT_EQ(awaitTask(OnlineOrderService::getOnlineOrderItems(*ravi.id)), lines);
    EXPECT_EQ(awaitTask(OnlineOrderService::getOnlineOrderItems(*asha.id)).size(), 1);
    EXPECT_TRUE(awaitTask(StoreSettingsService::getSettings()).lastOrdersFetch.has_value());

    // Nothing new on the storefront: the next pull writes nothing, the converted order included.
    const QString pulled = localOrdersState(store.world.businessId);
    awaitTask(OnlineOrderService::syncOrdersFromSupabase());
    // The converted order now matches the storefront's status, so it too must be passed over
    // without a new fetch time.
    EXPECT_EQ(localOrdersState(store.world.businessId), pulled);
}

} // namespace
