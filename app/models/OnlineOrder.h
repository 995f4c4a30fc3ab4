#pragma once

#include "models/InvoiceSources.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

// Where a customer's order from the storefront stands; the storefront and the local copy carry
// the same value.
namespace OnlineOrderStatus {
inline const QString newOrder = QStringLiteral("new");
inline const QString open = QStringLiteral("open");
inline const QString accepted = QStringLiteral("accepted");
inline const QString rejected = QStringLiteral("rejected");
inline const QString delivered = QStringLiteral("delivered");
// The statuses an order counts as open in.
inline const QStringList openStatuses = {newOrder, open};
} // namespace OnlineOrderStatus

// A storefront order pulled into the business: a row of "online_orders".
struct OnlineOrder {
    std::optional<qint64> id;
    QString remoteOrderId; // its "catalogue_orders" row
    QString customerName;
    QString customerPhone;
    QString customerAddress;
    QString customerNote;
    QString orderStatus = OnlineOrderStatus::newOrder;
    double grandTotal = 0;
    QString createdAt;
    QString fetchedAt;
    bool isConvertedToInvoice = false;
    std::optional<qint64> localInvoiceId;

    // TypeError when an id is not an integer or the total not a number.
    static OnlineOrder fromMap(const QJsonObject &row);

    // What the invoice editor starts from; its save claims the order by this id.
    InvoiceSource::OnlineOrder invoiceSource() const;

    bool operator==(const OnlineOrder &) const = default;
};
