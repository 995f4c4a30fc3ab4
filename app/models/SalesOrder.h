#pragma once

#include "models/CustomerCopy.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace SalesOrderStatus {
inline const QString open = QStringLiteral("open");
inline const QString completed = QStringLiteral("completed");
} // namespace SalesOrderStatus

// The fields SalesOrder::copyWith may change; a member left empty keeps the old value.
struct SalesOrderChanges {
    std::optional<QString> status = {};
    std::optional<std::optional<qint64>> invoiceId = {};
    std::optional<QString> invoiceNumber = {};
    std::optional<std::optional<QString>> createdByMemberId = {};
    std::optional<QString> createdByMemberName = {};
};

// A customer's order before it is invoiced: a row of "orders". No tax; the total is the sum of
// the lines.
struct SalesOrder : DocumentCustomer {
    std::optional<qint64> id;
    QString status = SalesOrderStatus::open;
    QString note;
    double totalAmount = 0;
    std::optional<qint64> invoiceId;
    QString invoiceNumber;
    std::optional<QString> createdByMemberId;
    QString createdByMemberName;
    QString createdAt;
    QString updatedAt;

    // TypeError when an id is not an integer or the total not a number.
    static SalesOrder fromMap(const QJsonObject &row);
    // The thirteen keys, absent values as null; never "id" or times.
    QJsonObject toMap() const;
    SalesOrder copyWith(const SalesOrderChanges &changes = {}) const;

    bool isOpen() const { return status == SalesOrderStatus::open; }
    bool isCompleted() const { return status == SalesOrderStatus::completed; }

    bool operator==(const SalesOrder &) const = default;
};

// One line of an order: copies of the item's name, SKU and unit, a price without tax.
struct SalesOrderItem {
    std::optional<qint64> orderId;
    std::optional<qint64> itemId;
    QString itemName;
    QString sku;
    QString unitOfMeasure = QStringLiteral("Piece");
    double unitPrice = 0;
    double quantity = 1;
    double lineTotal = 0;

    static SalesOrderItem fromMap(const QJsonObject &row);
    QJsonObject toMap() const;

    bool operator==(const SalesOrderItem &) const = default;
};

// An order with its lines in line-id order.
struct OrderBundle {
    SalesOrder order;
    QList<SalesOrderItem> items;

    bool operator==(const OrderBundle &) const = default;
};
