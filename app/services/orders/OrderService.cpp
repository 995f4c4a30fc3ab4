/*
 * Reads and saves sales orders, leaving most of the table and function work to SalesDocTable,
 * which is steered by the description in ordersKind. Reads return an empty result when no business
 * is active, and the order queries narrow themselves for team members without full control to the
 * orders they created. Saves strip the header of fields the backend owns and round the lines
 * before both are sent. An order is closed by linking it to an invoice that already has an id, so
 * the invoice must be saved first.
 */
#include "OrderService.h"

#include "services/auth/SupabaseAuthService.h"
#include "services/core/BusinessGateway.h"
#include "services/core/ReplyRecords.h"
#include "services/salesdocs/SalesDocTable.h"
#include "services/team/TeamService.h"
#include "utils/AppException.h"
#include "utils/TaxSplit.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

namespace {

// The names the shared sales document code uses for orders. They must match the backend's tables,
// functions and parameters, since a wrong one shows up only when a call is made. createOrder also
// reads idKey to find the new id in the reply.
const SalesDocKind ordersKind{
    .noun = QStringLiteral("order"),
    .table = QStringLiteral("orders"),
    .linesTable = QStringLiteral("order_items"),
    .lineParentColumn = QStringLiteral("order_id"),
    .liveTable = LiveTable::Orders,
    .createFunction = QStringLiteral("create_order"),
    .updateFunction = QStringLiteral("update_order"),
    .deleteFunction = QStringLiteral("delete_order"),
    .convertFunction = QStringLiteral("complete_order"),
    .idParameter = QStringLiteral("p_order_id"),
    .headerParameter = QStringLiteral("p_order"),
    .linesParameter = QStringLiteral("p_items"),
    .idKey = QStringLiteral("order_id"),
    .linesRequired = std::nullopt,
};

// Prices go to the backend to the paisa, as it stores them, with the line total they give.
QJsonArray itemsParam(const QList<SalesOrderItem> &items)
{
    QList<QJsonObject> rows;
    // Each item is taken as a copy, so the rounding does not reach the caller's list.
    for (SalesOrderItem item : items) {
        item.unitPrice = TaxSplit::toPaisa(item.unitPrice);
        // The total is worked out from the price already rounded, so that price times quantity
        // agrees with what is stored: 33.333 becomes 33.33, and three of them give 99.99, not
        // 100.00. Any line total the caller had set is replaced.
        item.lineTotal = TaxSplit::toPaisa(item.unitPrice * item.quantity);
        rows << item.toMap();
    }
    return SalesDocTable::linesParameter(ordersKind, rows);
}

QJsonObject headerParam(const SalesOrder &order)
{
    QJsonObject map = order.toMap();
    // The backend owns these: status and invoice come from the conversion, the creator from
    // the signed-in user.
    for (const char *key : {"status", "invoice_id", "invoice_number", "created_by_member_id", "created_by_member_name",
                            "total_amount"})
        map.remove(QLatin1String(key));
    return map;
}

} // namespace

const SalesDocKind &OrderService::kind()
{
    return ordersKind;
}

bool OrderService::_isScopedOrderMember()
{
    // Someone who is not a team member is never scoped, whatever the permissions say.
    return TeamService::isMember() && !TeamService::hasPermission(QStringLiteral("full_control"));
}

QString OrderService::_currentMemberUserId()
{
    // Without a signed-in user this is an empty text, and the creator filter is then compared with
    // that.
    return SupabaseAuthService::userId().value_or(QString());
}

QCoro::Task<QList<SalesOrder>> OrderService::searchOrders(QString query, QString status)
{
    QList<SalesOrder> orders;
    const bool scoped = _isScopedOrderMember();
    // A scoped member may only see open orders, so asking for completed ones gives an empty list
    // without a query. getOrderById applies the same rule as a filter.
    if (!BusinessGateway::hasBusiness() || (scoped && status == SalesOrderStatus::completed))
        co_return orders;
    QueryBuilder select = SalesDocTable::documents(ordersKind);
    select.eq(QStringLiteral("status"), status);
    if (scoped)
        select.eq(QStringLiteral("created_by_member_id"), _currentMemberUserId());
    const QString text = query.trimmed();
    // A search of blanks alone adds no name filter and lists all orders of that status.
    if (!text.isEmpty())
        select.ilike(QStringLiteral("customer_name"), QueryBuilder::containsPattern(text));
    select.order(QStringLiteral("id"), false);
    const QJsonValue rows = co_await select.data();
    co_return recordsOf<SalesOrder>(rows);
}

QCoro::Task<std::optional<SalesOrder>> OrderService::getOrderById(qint64 orderId)
{
    if (!BusinessGateway::hasBusiness())
        co_return std::nullopt;
    QueryBuilder select = SalesDocTable::documents(ordersKind);
    select.eq(QStringLiteral("id"), orderId);
    // An order that is completed or was made by someone else looks the same to a scoped member as
    // one that does not exist: the result is nullopt.
    if (_isScopedOrderMember())
        select.eq(QStringLiteral("created_by_member_id"), _currentMemberUserId()).eq(QStringLiteral("status"), SalesOrderStatus::open);
    select.maybeSingle();
    const QJsonValue row = co_await select.data();
    if (!row.isObject())
        co_return std::nullopt;
    co_return SalesOrder::fromMap(row.toObject());
}

QCoro::Task<QList<SalesOrderItem>> OrderService::getOrderItems(qint64 orderId)
{
    if (!BusinessGateway::hasBusiness())
        co_return QList<SalesOrderItem>();
    const QJsonArray rows = co_await SalesDocTable::lines(ordersKind, orderId);
    co_return recordsOf<SalesOrderItem>(rows);
}

QCoro::Task<std::optional<OrderBundle>> OrderService::getOrderBundle(qint64 orderId)
{
    // The header is read first because it carries the access filter: when it is not found, the
    // lines are not requested. The two reads are separate, so a change saved between them can show
    // in the lines alone.
    const std::optional<SalesOrder> order = co_await getOrderById(orderId);
    if (!order)
        co_return std::nullopt;
    OrderBundle bundle;
    bundle.order = *order;
    bundle.items = co_await getOrderItems(orderId);
    co_return bundle;
}

QCoro::Task<qint64> OrderService::createOrder(QList<SalesOrderItem> items, SalesOrder order)
{
    // The task gets a name before it is awaited, which keeps the temporaries for header and lines
    // out of the await expression.
    auto pending = SalesDocTable::create(ordersKind, headerParam(order), itemsParam(items));
    const QJsonObject answer = co_await std::move(pending);
    const QJsonValue id = answer.value(ordersKind.idKey);
    // The new id must be a number. This is thrown after the backend has answered, so the failure
    // does not prove that no order was made.
    if (!id.isDouble())
        throw TypeError(QStringLiteral("The new %1 came back without an id").arg(ordersKind.noun));
    co_return static_cast<qint64>(id.toDouble());
}

QCoro::Task<void> OrderService::updateOrder(QList<SalesOrderItem> items, SalesOrder order, qint64 orderId)
{
    // The whole list of lines is sent, not only those that changed.
    auto pending = SalesDocTable::update(ordersKind, orderId, headerParam(order), itemsParam(items));
    co_await std::move(pending);
}

QCoro::Task<void> OrderService::deleteOrder(qint64 orderId)
{
    co_await SalesDocTable::remove(ordersKind, orderId);
}

QCoro::Task<void> OrderService::completeOrder(qint64 invoiceId, QString invoiceNumber, qint64 orderId)
{
    Q_UNUSED(invoiceNumber); // the backend takes the number from the invoice itself
    // The order id comes before the invoice id here, the reverse of this method's own parameters.
    // Both are qint64, so the compiler would not notice a swap.
    co_await SalesDocTable::linkInvoice(ordersKind, orderId, invoiceId);
}
