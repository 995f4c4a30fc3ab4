/*
 * Holds the two constant descriptions, one for customers and one for suppliers, that supply the
 * party requests with their tables, columns, function names and messages. They are handed out by
 * reference, by name or by record type, and last as long as the program, so a coroutine may keep
 * the reference while it is suspended.
 */
#include "PartyKind.h"

namespace {

// Filled by position, in the member order of PartyKind. The summary names in both key lists must
// agree, so that callers find "totalDue" whether it came from the function or from the sums.
const PartyKind customersKind{
    QStringLiteral("customers"),
    QStringLiteral("customer"),
    QStringLiteral("customer_id"),
    QStringLiteral("invoices"),
    QStringLiteral("id,invoice_number,created_at,grand_total,paid_amount,due_amount,payment_status"),
    {QStringLiteral("invoices"), QStringLiteral("quotations")},
    QStringLiteral("search_customers_paginated"),
    QStringLiteral("get_customer_summary"),
    {{QStringLiteral("totalSales"), QStringLiteral("total_sales")},
     {QStringLiteral("totalReceived"), QStringLiteral("total_received")},
     {QStringLiteral("totalDue"), QStringLiteral("total_due")}},
    {{QStringLiteral("totalSales"), QStringLiteral("grand_total")},
     {QStringLiteral("totalReceived"), QStringLiteral("paid_amount")},
     {QStringLiteral("totalDue"), QStringLiteral("due_amount")}},
    QStringLiteral("This customer cannot be deleted because linked invoice or quotation history exists."),
};

// Purchase bills are both the documents summed and the only ones that block deletion.
const PartyKind suppliersKind{
    QStringLiteral("suppliers"),
    QStringLiteral("supplier"),
    QStringLiteral("supplier_id"),
    QStringLiteral("purchase_bills"),
    QStringLiteral("id,bill_number,created_at,grand_total,paid_amount,due_amount,payment_status"),
    {QStringLiteral("purchase_bills")},
    QStringLiteral("search_suppliers_paginated"),
    QStringLiteral("get_supplier_summary"),
    {{QStringLiteral("totalPurchase"), QStringLiteral("total_purchase")},
     {QStringLiteral("totalPaid"), QStringLiteral("total_paid")},
     {QStringLiteral("totalDue"), QStringLiteral("total_due")}},
    {{QStringLiteral("totalPurchase"), QStringLiteral("grand_total")},
     {QStringLiteral("totalPaid"), QStringLiteral("paid_amount")},
     {QStringLiteral("totalDue"), QStringLiteral("due_amount")}},
    QStringLiteral("This supplier cannot be deleted because linked purchase bill history exists."),
};

} // namespace

const PartyKind &PartyKind::customers()
{
    return customersKind;
}

const PartyKind &PartyKind::suppliers()
{
    return suppliersKind;
}

// A record type without such a specialisation has no definition of of() and fails to link.
template <>
const PartyKind &PartyKind::of<Customer>()
{
    return customersKind;
}

template <>
const PartyKind &PartyKind::of<Supplier>()
{
    return suppliersKind;
}
