/*
 * Reads one supplier payment from its row; a row without a payment mode counts as "cash", the same
 * as the member's default.
 */
#include "PurchaseBillPayment.h"

#include "models/RowRead.h"

PurchaseBillPayment PurchaseBillPayment::fromMap(const QJsonObject &map)
{
    using namespace RowRead;
    PurchaseBillPayment payment;
    payment.createdAt = text(map, QStringLiteral("created_at"));
    payment.amount = number(map, QStringLiteral("amount"));
    payment.paymentMode = text(map, QStringLiteral("payment_mode"), QStringLiteral("cash"));
    payment.note = text(map, QStringLiteral("note"));
    return payment;
}
