/*
 * Converts a purchase bill header between its JSON row and the struct. Reading takes in the whole
 * row, including the fields the backend sets, while writing sends out only what the application
 * decides, so the two directions are deliberately not mirror images. The totals are copied as
 * given in both directions; nothing here recomputes them or checks that they add up.
 */
#include "PurchaseBill.h"

#include "models/RowRead.h"

// Any type other than "non_gst_purchase", even an empty or unknown one, reads as a GST purchase.
QString PurchaseBillType::label(const QString &type)
{
    return type == nonGst ? QStringLiteral("Non-GST Purchase") : QStringLiteral("GST Purchase");
}

PurchaseBill PurchaseBill::fromMap(const QJsonObject &map)
{
    using namespace RowRead;
    PurchaseBill bill;
    // Both ids stay empty when the row has none, which keeps "no supplier record" apart from a
    // real id.
    bill.id = RowRead::optionalInteger(map, QStringLiteral("id"));
    bill.billNumber = text(map, QStringLiteral("bill_number"));
    bill.createdAt = text(map, QStringLiteral("created_at"));
    bill.supplierId = RowRead::optionalInteger(map, QStringLiteral("supplier_id"));
    bill.supplierNameSnapshot = text(map, QStringLiteral("supplier_name_snapshot"));
    bill.supplierPhoneSnapshot = text(map, QStringLiteral("supplier_phone_snapshot"));
    bill.supplierAddressSnapshot = text(map, QStringLiteral("supplier_address_snapshot"));
    bill.supplierStateSnapshot = text(map, QStringLiteral("supplier_state_snapshot"));
    bill.supplierTaxIdSnapshot = text(map, QStringLiteral("supplier_tax_id_snapshot"));
    // The three fallbacks repeat the struct's member defaults, so a row lacking these keys reads
    // like a fresh bill: GST purchase, cash, paid. Change them together.
    bill.purchaseBillType = text(map, QStringLiteral("purchase_bill_type"), PurchaseBillType::gst);
    bill.paymentMode = text(map, QStringLiteral("payment_mode"), QStringLiteral("cash"));
    bill.paymentStatus = text(map, QStringLiteral("payment_status"), QStringLiteral("paid"));
    bill.paidAmount = number(map, QStringLiteral("paid_amount"));
    bill.dueAmount = number(map, QStringLiteral("due_amount"));
    bill.notes = text(map, QStringLiteral("notes"));
    bill.subtotal = number(map, QStringLiteral("subtotal"));
    bill.taxAmount = number(map, QStringLiteral("tax_amount"));
    bill.inputTaxCreditAmount = number(map, QStringLiteral("input_tax_credit_amount"));
    bill.blockedTaxAmount = number(map, QStringLiteral("blocked_tax_amount"));
    bill.grandTotal = number(map, QStringLiteral("grand_total"));
    return bill;
}

// Leaves out id, bill number, creation time, payment status, paid and due amounts. Feeding the
// result back to fromMap therefore loses them: a "partial" bill would come back as "paid" with
// both amounts 0.
QJsonObject PurchaseBill::toBillParams() const
{
    // A bill without a supplier id still carries the key, with null as its value. Both branches
    // are wrapped in QJsonValue because the conditional needs one common type.
    return QJsonObject{
        {QStringLiteral("supplier_id"), supplierId ? QJsonValue(*supplierId) : QJsonValue()},
        {QStringLiteral("supplier_name_snapshot"), supplierNameSnapshot},
        {QStringLiteral("supplier_phone_snapshot"), supplierPhoneSnapshot},
        {QStringLiteral("supplier_address_snapshot"), supplierAddressSnapshot},
        {QStringLiteral("supplier_state_snapshot"), supplierStateSnapshot},
        {QStringLiteral("supplier_tax_id_snapshot"), supplierTaxIdSnapshot},
        {QStringLiteral("purchase_bill_type"), purchaseBillType},
        {QStringLiteral("payment_mode"), paymentMode},
        {QStringLiteral("notes"), notes},
        {QStringLiteral("subtotal"), subtotal},
        {QStringLiteral("tax_amount"), taxAmount},
        {QStringLiteral("input_tax_credit_amount"), inputTaxCreditAmount},
        {QStringLiteral("blocked_tax_amount"), blockedTaxAmount},
        {QStringLiteral("grand_total"), grandTotal},
    };
}
