#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// The two kinds of purchase bill ("purchase_bill_type").
namespace PurchaseBillType {
inline const QString gst = QStringLiteral("gst_purchase");
inline const QString nonGst = QStringLiteral("non_gst_purchase");
// "GST Purchase", or "Non-GST Purchase" for "non_gst_purchase".
QString label(const QString &type);
} // namespace PurchaseBillType

// One purchase bill header, a row of "purchase_bills": the supplier as it was when the bill was
// written, the bill's type and payment mode, and its totals. Number, time, status, paid and due
// amounts are the backend's.
struct PurchaseBill {
    std::optional<qint64> id;
    QString billNumber;
    QString createdAt;
    std::optional<qint64> supplierId;
    QString supplierNameSnapshot;
    QString supplierPhoneSnapshot;
    QString supplierAddressSnapshot;
    QString supplierStateSnapshot;
    QString supplierTaxIdSnapshot;
    QString purchaseBillType = PurchaseBillType::gst;
    QString paymentMode = QStringLiteral("cash");
    QString paymentStatus = QStringLiteral("paid");
    double paidAmount = 0;
    double dueAmount = 0;
    QString notes;
    double subtotal = 0;
    double taxAmount = 0;
    double inputTaxCreditAmount = 0;
    double blockedTaxAmount = 0;
    double grandTotal = 0;

    // TypeError when a number or id has the wrong kind of value.
    static PurchaseBill fromMap(const QJsonObject &map);
    // "p_bill": the fourteen keys the application decides, in their order.
    QJsonObject toBillParams() const;

    bool operator==(const PurchaseBill &) const = default;
};
