/*
 * Copies a store's storefront orders and their lines into local tables, then serves and changes
 * those copies. A pull reads both sides whole, compares them by storefront id, writes the orders
 * that differ and ends by storing the fetch time in the settings. The read methods use the local
 * tables, so they show the state of the last pull plus later status changes. A status change goes
 * to the storefront row and then to the local one, while the invoice mark is set on the local row.
 * No state is kept between calls; the user and the active business are asked for anew each time.
 */
#include "OnlineOrderService.h"

#include "ChatLinks.h"
#include "StoreScope.h"
#include "StoreSettingsService.h"
#include "services/core/BusinessGateway.h"
#include "services/core/PagedRead.h"
#include "services/core/SupabaseDb.h"
#include "models/RowRead.h"
#include "utils/AppException.h"
#include "utils/IstTime.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QSet>

namespace {

const QString ordersTable = QStringLiteral("online_orders");
const QString orderLinesTable = QStringLiteral("online_order_items");
const QString storefrontOrders = QStringLiteral("catalogue_orders");
const QString storefrontOrderLines = QStringLiteral("catalogue_order_items");

// The storefront row of an order as the local copy keeps it.
QJsonObject pulledOrderRow(const QJsonObject &remote, const QString &fetchedAt)
{
    using RowRead::numberOrZero;
    using RowRead::text;
    QJsonObject row;
    row.insert(QStringLiteral("remote_order_id"), text(remote, QStringLiteral("id")));
    for (const char *key : {"customer_name", "customer_phone", "customer_address", "customer_note"})
        row.insert(QLatin1String(key), text(remote, QLatin1String(key)));
    // The fallback is filled in here, before the comparison, so sameOrder sees the same value that
    // would be written.
    row.insert(QStringLiteral("order_status"), text(remote, QStringLiteral("order_status"), QStringLiteral("new")));
    row.insert(QStringLiteral("grand_total"), numberOrZero(remote.value(QStringLiteral("grand_total"))));
    row.insert(QStringLiteral("created_at"), text(remote, QStringLiteral("created_at")));
    // Left out of sameOrder on purpose of the comparison: it differs on each pull, so comparing it
    // would make every order look changed.
    row.insert(QStringLiteral("fetched_at"), fetchedAt);
    return row;
}

// Builds the local row of one storefront line. It needs the order's local id, which for a new
// order exists only once the order row has been written, so lines are built after the upsert.
QJsonObject pulledLineRow(const QJsonObject &remote, qint64 localOrderId)
{
    using RowRead::numberOrZero;
    using RowRead::text;
    QJsonObject row;
    row.insert(QStringLiteral("online_order_id"), localOrderId);
    // The next pull compares these ids with the storefront's to see whether the order still has
    // the same lines.
    row.insert(QStringLiteral("remote_order_item_id"), text(remote, QStringLiteral("id")));
    row.insert(QStringLiteral("item_name_snapshot"), text(remote, QStringLiteral("item_name_snapshot")));
    row.insert(QStringLiteral("sku_snapshot"), text(remote, QStringLiteral("sku_snapshot")));
    row.insert(QStringLiteral("unit_of_measure_snapshot"),
               text(remote, QStringLiteral("unit_of_measure_snapshot"), QStringLiteral("Piece")));
    for (const char *key : {"sell_price_snapshot", "quantity", "line_total", "tax_rate_snapshot"})
        row.insert(QLatin1String(key), numberOrZero(remote.value(QLatin1String(key))));
    row.insert(QStringLiteral("tax_note_snapshot"), text(remote, QStringLiteral("tax_note_snapshot")));
    return row;
}

// True when the local copy already holds what the storefront order says: the same customer
// texts, status, total, creation time and the same lines. Such an order is not written again.
bool sameOrder(const QJsonObject &local, const QJsonObject &pulled, const QSet<QString> &localLines,
               const QSet<QString> &remoteLines)
{
    using RowRead::numberOrZero;
    using RowRead::text;
    // The pulled row already carries its fallbacks, so the local row is compared with what would
    // be stored and not with the raw storefront answer.
    for (const char *key : {"customer_name", "customer_phone", "customer_address", "customer_note", "order_status"}) {
        if (text(local, QLatin1String(key)) != text(pulled, QLatin1String(key)))
            return false;
    }
    // Times are compared as moments, not as text, because the two tables may write the same moment
    // differently. Two empty results count as equal; an empty one against a filled one counts as a
    // change.
    const std::optional<QDateTime> localCreated = IstTime::parseToIst(text(local, QStringLiteral("created_at")));
    const std::optional<QDateTime> remoteCreated = IstTime::parseToIst(text(pulled, QStringLiteral("created_at")));
    if (localCreated != remoteCreated)
        return false;
    // Lines are compared as sets of storefront ids, so their sequence does not matter: {a, b}
    // equals {b, a}, but {a, b} and {a} differ and cause a rewrite.
    return numberOrZero(local.value(QStringLiteral("grand_total")))
               == numberOrZero(pulled.value(QStringLiteral("grand_total")))
           && localLines == remoteLines;
}

} // namespace

// Pulls in two halves: the first decides in memory which orders are new or changed, the second
// writes them. Without a user, a linked storefront or an active business it ends quietly and
// leaves the fetch time as it was.
QCoro::Task<void> OnlineOrderService::syncOrdersFromSupabase()
{
    if (BusinessGateway::userId().isEmpty())
        co_return;
    const DizuRovurazaSettings settings = co_await StoreSettingsService::getSettings();
    // This return must stay ahead of the storefront query, which dereferences businessRemoteId
    // without a check of its own.
    if (!settings.hasRemoteBusiness())
        co_return;
    // The upsert below matches existing rows on business_id together with remote_order_id, so a
    // pull makes sense only within a business.
    const QString businessId = BusinessGateway::activeBusinessId();
    if (businessId.isEmpty())
        co_return;

    // One read of the storefront's orders with their lines, and one each of the local copies
    // and their lines' storefront ids, so only new and changed orders are written.
    QueryBuilder::OrderOptions lineOrder;
    // Points the last sort at the embedded lines; without it that sort would apply to the orders
    // themselves.
    lineOrder.referencedTable = storefrontOrderLines;
    QueryBuilder readRemote = SupabaseDb::from(storefrontOrders);
    // Sorting by id after created_at gives orders with the same time a fixed sequence, which
    // reading in pages depends on to neither skip nor repeat a row.
    readRemote.select(QStringLiteral("*, catalogue_order_items(*)"))
        .eq(QStringLiteral("business_id"), *settings.businessRemoteId)
        .order(QStringLiteral("created_at"), false)
        .order(QStringLiteral("id"))
        .order(QStringLiteral("id"), lineOrder);
    const QJsonArray remoteOrders = co_await PagedRead::all(readRemote);
    // Taken once, so all rows written by this pull and the settings carry the same fetch time.
    const QString fetchedAt = IstTime::nowUtcIso();

    QueryBuilder readLocal = StoreScope::select(ordersTable);
    readLocal.order(QStringLiteral("id"));
    const QJsonArray localOrders = co_await PagedRead::all(readLocal);
    QueryBuilder readLocalLines =
        StoreScope::select(orderLinesTable, QStringLiteral("id, online_order_id, remote_order_item_id"));
    readLocalLines.order(QStringLiteral("id"));
    const QJsonArray localLines = co_await PagedRead::all(readLocalLines);

    QHash<QString, QJsonObject> localByRemote;
    // Local lines know only their order's local id. This map leads from there to the storefront
    // id: with local order 7 stored for storefront order "a1", a line whose online_order_id is 7
    // is grouped under "a1".
    QHash<qint64, QString> remoteByLocalId;
    // The orders already converted to an invoice: their lines are what the invoice was made
    // from, and the backend refuses to write them again. The pull writes only their row.
    QSet<QString> converted;
    for (const QJsonValue &value : localOrders) {
        const QJsonObject row = value.toObject();
        const QString remoteId = RowRead::text(row, QStringLiteral("remote_order_id"));
        localByRemote.insert(remoteId, row);
        remoteByLocalId.insert(row.value(QStringLiteral("id")).toInteger(), remoteId);
        // Only a JSON true counts as converted; a missing, null or false value leaves the order
        // open to having its lines replaced.
        if (row.value(QStringLiteral("is_converted_to_invoice")) == QJsonValue(true))
            converted.insert(remoteId);
    }
    QHash<QString, QSet<QString>> localLineIds;
    for (const QJsonValue &value : localLines) {
        const QJsonObject row = value.toObject();
        const QString remoteOrder = remoteByLocalId.value(row.value(QStringLiteral("online_order_id")).toInteger());
        localLineIds[remoteOrder].insert(RowRead::text(row, QStringLiteral("remote_order_item_id")));
    }

    QJsonArray changedOrders;
    QHash<QString, QJsonArray> linesByRemoteOrder;
    for (const QJsonValue &value : remoteOrders) {
        const QJsonObject remote = value.toObject();
        const QJsonObject pulled = pulledOrderRow(remote, fetchedAt);
        const QString remoteId = pulled.value(QStringLiteral("remote_order_id")).toString();
        const QJsonArray lines = remote.value(storefrontOrderLines).toArray();
        QSet<QString> remoteLineIds;
        for (const QJsonValue &line : lines)
            remoteLineIds.insert(RowRead::text(line.toObject(), QStringLiteral("id")));
        // A converted order is given the storefront's line ids for both sides, so its lines always
        // compare equal and only its row can cause a write. Otherwise an order whose lines had
        // since changed would be written on each pull, as its local lines are never replaced.
        const bool keepsItsLines = converted.contains(remoteId);
        // An order without local lines yields an empty set here. If an earlier pull wrote the
        // order but failed before inserting its lines, the sets differ and this pull writes it
        // again.
        const auto local = localByRemote.constFind(remoteId);
        if (local != localByRemote.constEnd()
            && sameOrder(*local, pulled, keepsItsLines ? remoteLineIds : localLineIds.value(remoteId), remoteLineIds))
            continue;
        changedOrders.append(StoreScope::stamped(pulled));
        // Having no entry in this map is what tells the writing half to leave an order's lines
        // alone. An order with no lines still gets an entry, holding an empty array.
        if (!keepsItsLines)
            linesByRemoteOrder.insert(remoteId, lines);
    }

    if (!changedOrders.isEmpty()) {
        // Set-based writes: the orders in one upsert (the conversion mark is not part of the
        // row, so it stays), then their lines replaced with one delete and one insert; a
        // converted order's lines are left as they are.
        QueryBuilder upsert = SupabaseDb::from(ordersTable);
        // The returned ids link each storefront order to its local row, including rows that this
        // upsert has just created.
        upsert.upsert(changedOrders, QStringLiteral("business_id,remote_order_id"))
            .select(QStringLiteral("id, remote_order_id"));
        const QJsonValue written = co_await upsert.data();
        QVariantList writtenIds;
        QJsonArray newLines;
        for (const QJsonValue &value : written.toArray()) {
            const QJsonObject row = value.toObject();
            // A converted order comes back from the upsert too but has no entry, so it is neither
            // deleted from nor inserted into. An order with an empty entry loses its old lines and
            // gains none.
            const auto lines = linesByRemoteOrder.constFind(RowRead::text(row, QStringLiteral("remote_order_id")));
            if (lines == linesByRemoteOrder.constEnd())
                continue;
            const qint64 localId = row.value(QStringLiteral("id")).toInteger();
            writtenIds.append(localId);
            for (const QJsonValue &line : *lines)
                newLines.append(StoreScope::stamped(pulledLineRow(line.toObject(), localId)));
        }
        // The ids are split up to limit the size of each request. With 250 ids and, say, 100 per
        // request, from runs through 0, 100 and 200, and mid returns 100, 100 and the remaining
        // 50.
        for (qsizetype from = 0; from < writtenIds.size(); from += PagedRead::idsPerRequest) {
            QueryBuilder remove = BusinessGateway::remove(orderLinesTable);
            remove.in(QStringLiteral("online_order_id"), writtenIds.mid(from, PagedRead::idsPerRequest));
            co_await remove.execute();
        }
        if (!newLines.isEmpty()) {
            QueryBuilder insert = SupabaseDb::from(orderLinesTable);
            insert.insert(newLines);
            co_await insert.execute();
        }
    }

    // Reached even when no order changed, so the time marks the last completed pull. An exception
    // in any step above skips this and keeps the earlier time.
    DizuRovurazaSettingsChanges changes;
    changes.lastOrdersFetch = std::optional<QString>(fetchedAt);
    auto save = StoreSettingsService::saveSettings(settings.copyWith(changes));
    co_await std::move(save);
}

QCoro::Task<QList<OnlineOrder>> OnlineOrderService::getOnlineOrders()
{
    QueryBuilder read = StoreScope::select(ordersTable);
    // The id settles the sequence of orders created at the same moment, so the list does not
    // shuffle between reads.
    read.order(QStringLiteral("created_at"), false).order(QStringLiteral("id"), false);
    const QJsonArray rows = co_await PagedRead::all(read);
    QList<OnlineOrder> orders;
    for (const QJsonValue &row : rows)
        orders.append(OnlineOrder::fromMap(row.toObject()));
    co_return orders;
}

QCoro::Task<int> OnlineOrderService::getOpenOrdersCount()
{
    // Fetches just the ids of the orders in an open status and counts them here.
    QueryBuilder read = StoreScope::select(ordersTable, QStringLiteral("id"));
    read.in(QStringLiteral("order_status"), OnlineOrderStatus::openStatuses).order(QStringLiteral("id"));
    const QJsonArray rows = co_await PagedRead::all(read);
    co_return int(rows.size());
}

QCoro::Task<std::optional<OnlineOrder>> OnlineOrderService::getOnlineOrderById(qint64 orderId)
{
    QueryBuilder read = StoreScope::select(ordersTable);
    read.eq(QStringLiteral("id"), orderId).maybeSingle();
    const QJsonValue row = co_await read.data();
    // When no row matches there is no object to convert, and the caller gets nullopt instead of a
    // blank order.
    if (!row.isObject())
        co_return std::nullopt;
    co_return OnlineOrder::fromMap(row.toObject());
}

QCoro::Task<QList<OnlineOrderItem>> OnlineOrderService::getOnlineOrderItems(qint64 orderId)
{
    QList<OnlineOrderItem> items;
    // The order is looked up through StoreScope first, and its lines are read only if it is found.
    // An unknown order therefore gives the same empty list as an order without lines.
    QueryBuilder find = StoreScope::select(ordersTable, QStringLiteral("id"));
    find.eq(QStringLiteral("id"), orderId).maybeSingle();
    const QJsonValue order = co_await find.data();
    if (!order.isObject())
        co_return items;
    QueryBuilder read = StoreScope::select(orderLinesTable);
    read.eq(QStringLiteral("online_order_id"), orderId).order(QStringLiteral("id"));
    const QJsonArray rows = co_await PagedRead::all(read);
    for (const QJsonValue &row : rows)
        items.append(OnlineOrderItem::fromMap(row.toObject()));
    co_return items;
}

// The strings are taken by value because a coroutine outlives the call expression: the copies stay
// in its frame across each co_await, where references could dangle.
QCoro::Task<void> OnlineOrderService::updateOrderStatus(qint64 orderId, QString status, QString remoteOrderId)
{
    const QString userId = BusinessGateway::userId();
    if (userId.isEmpty())
        throw AppException(StoreScope::notLoggedIn);
    QJsonObject values;
    values.insert(QStringLiteral("order_status"), status);

    // The storefront first, so a later pull brings back the same status. A row the rules hide
    // changes nothing without an error: that is a failure too, or the customer would be told
    // of a change that did not happen.
    QueryBuilder storefront = SupabaseDb::from(storefrontOrders);
    storefront.update(values).eq(QStringLiteral("id"), remoteOrderId).select(QStringLiteral("id"));
    const QJsonValue remoteChanged = co_await storefront.data();
    if (StoreScope::rowCount(remoteChanged) != 1)
        throw AppException(QStringLiteral("The order was not found on the storefront"));

    // If this second write fails, the storefront already has the new status. The next pull then
    // sees the two statuses differ and copies the storefront's over.
    QueryBuilder local = SupabaseDb::from(ordersTable);
    local.update(values).eq(QStringLiteral("id"), orderId);
    // Narrows the update to the active business or, when there is none, to the user's own rows, so
    // an id alone is not enough to change an order.
    if (const QString businessId = BusinessGateway::activeBusinessId(); !businessId.isEmpty())
        local.eq(BusinessGateway::businessColumn, businessId);
    else
        local.eq(BusinessGateway::userColumn, userId);
    // Asks for the changed rows back; their number is the only sign that the update matched
    // anything.
    local.select(QStringLiteral("id"));
    const QJsonValue localChanged = co_await local.data();
    if (StoreScope::rowCount(localChanged) != 1)
        throw AppException(QStringLiteral("The order was not found in this business"));
}

QCoro::Task<std::optional<QUrl>> OnlineOrderService::updateOrderStatusAndPrepareMessage(OnlineOrder order,
                                                                                        QString status)
{
    // Comes first because it throws on failure, so no message is prepared for a status that was
    // not saved.
    co_await updateOrderStatus(order.id.value_or(0), status, order.remoteOrderId);
    const QString digits = ChatLinks::chatPhoneDigits(order.customerPhone);
    // An empty result means only that there is no number to write to; the status has been changed
    // by then.
    if (digits.isEmpty())
        co_return std::nullopt;
    co_return ChatLinks::chatUrl(digits, statusMessage(status, order.customerName, order.grandTotal));
}

QCoro::Task<void> OnlineOrderService::markOrderAsConverted(qint64 invoiceId, qint64 orderId)
{
    const QString businessId = BusinessGateway::activeBusinessId();
    if (businessId.isEmpty())
        throw AppException(QStringLiteral("Cannot mark online order as converted without an active business."));
    QJsonObject values;
    values.insert(QStringLiteral("is_converted_to_invoice"), true);
    values.insert(QStringLiteral("local_invoice_id"), invoiceId);
    // The invoice's own save claims the order already; marking it again with that same
    // invoice confirms the mark, any other invoice is a second conversion.
    QueryBuilder update = SupabaseDb::from(ordersTable);
    // The condition is part of the update itself, so checking and marking happen in one statement
    // and two conversions at once cannot both succeed. If order 12 is marked with invoice 40, a
    // repeat with 40 matches through local_invoice_id, while 41 matches no row and throws. An
    // order id outside this business also matches nothing and ends in the same exception.
    update.update(values)
        .eq(BusinessGateway::businessColumn, businessId)
        .eq(QStringLiteral("id"), orderId)
        .or_(QStringLiteral("is_converted_to_invoice.eq.false,local_invoice_id.eq.%1").arg(invoiceId))
        .select(QStringLiteral("id"));
    const QJsonValue changed = co_await update.data();
    if (StoreScope::rowCount(changed) == 0)
        throw OnlineOrderAlreadyConvertedException(orderId);
}

QString OnlineOrderService::statusMessage(const QString &status, const QString &customerName, double grandTotal)
{
    // Always two decimals, so 1250.5 is written as 1250.50.
    const QString amount = QString::number(grandTotal, 'f', 2);
    const QString hi = QStringLiteral("Hi ") + customerName;
    if (status == OnlineOrderStatus::accepted)
        return hi + QStringLiteral(", your order of ₹") + amount
               + QStringLiteral(" has been *accepted*! We will process it soon. Thank you for ordering!");
    if (status == OnlineOrderStatus::rejected)
        return hi + QStringLiteral(", we are sorry but we are unable to process your order of ₹") + amount
               + QStringLiteral(" at this time. Please contact us for details.");
    if (status == OnlineOrderStatus::delivered)
        return hi + QStringLiteral(", your order of ₹") + amount
               + QStringLiteral(" has been *delivered*! Thank you for shopping with us.");
    // Any status without a text of its own ends here, with a neutral line that does not name the
    // status.
    return hi + QStringLiteral(", update regarding your order of ₹") + amount + QLatin1Char('.');
}
