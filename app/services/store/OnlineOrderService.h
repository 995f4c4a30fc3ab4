#pragma once

#include "models/OnlineOrder.h"
#include "models/OnlineOrderAlreadyConvertedException.h"
#include "models/OnlineOrderItem.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

// The orders customers place on the storefront ("catalogue_orders" and their lines), pulled into
// the business's own "online_orders" and "online_order_items": listing, counting, the status
// on both sides with the customer's message, and the one conversion into an invoice.
class OnlineOrderService {
public:
    // Brings the storefront's orders and their lines into the business's tables.
    static QCoro::Task<void> syncOrdersFromSupabase();
    static QCoro::Task<QList<OnlineOrder>> getOnlineOrders();
    static QCoro::Task<int> getOpenOrdersCount();
    static QCoro::Task<std::optional<OnlineOrder>> getOnlineOrderById(qint64 orderId);
    static QCoro::Task<QList<OnlineOrderItem>> getOnlineOrderItems(qint64 orderId);
    // Storefront first, then the local copy; fails unless both changed the order.
    static QCoro::Task<void> updateOrderStatus(qint64 orderId, QString status, QString remoteOrderId);
    // Changes the order's status on both sides, and only then prepares the customer's chat
    // message about it: the click-to-chat address, or none when the order has no phone digits.
    static QCoro::Task<std::optional<QUrl>> updateOrderStatusAndPrepareMessage(OnlineOrder order, QString status);
    // Fails with OnlineOrderAlreadyConvertedException when the order was converted before.
    static QCoro::Task<void> markOrderAsConverted(qint64 invoiceId, qint64 orderId);

    // The message that tells the customer their order's new status.
    static QString statusMessage(const QString &status, const QString &customerName, double grandTotal);
};
