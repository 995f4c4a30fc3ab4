#pragma once

#include "models/SalesOrder.h"
#include "services/salesdocs/SalesDocKind.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

// The sales orders of the active business. The backend's row policies decide what a member
// reaches (a member without "full_control" only their own open orders) and stamp who created
// an order; this service asks the same of its reads so that a scoped member's list never waits
// for rows it cannot have. Saves and deletes are one database function each.
class OrderService {
public:
    static const SalesDocKind &kind();

    // Open or completed orders, newest first; `query` (trimmed) inside the customer name.
    // Without a business, or a scoped member asking for completed ones: none, without a request.
    static QCoro::Task<QList<SalesOrder>> searchOrders(QString query, QString status);
    static QCoro::Task<std::optional<SalesOrder>> getOrderById(qint64 orderId);
    static QCoro::Task<QList<SalesOrderItem>> getOrderItems(qint64 orderId);
    static QCoro::Task<std::optional<OrderBundle>> getOrderBundle(qint64 orderId);
    // The new order's id.
    static QCoro::Task<qint64> createOrder(QList<SalesOrderItem> items, SalesOrder order);
    static QCoro::Task<void> updateOrder(QList<SalesOrderItem> items, SalesOrder order, qint64 orderId);
    static QCoro::Task<void> deleteOrder(qint64 orderId);
    // Links the invoice made from the order (the backend reads its number); an order already
    // completed with another invoice is refused.
    static QCoro::Task<void> completeOrder(qint64 invoiceId, QString invoiceNumber, qint64 orderId);

    // A member without "full_control".
    static bool _isScopedOrderMember();
    static QString _currentMemberUserId();
};
