/*
 * Maps each live table to the two strings a change channel needs: its backend table name and the
 * column its rows are filtered on.
 */
#include "LiveTable.h"

QString LiveTables::name(LiveTable table)
{
    switch (table) {
    case LiveTable::Invoices:
        return QStringLiteral("invoices");
    case LiveTable::PurchaseBills:
        return QStringLiteral("purchase_bills");
    case LiveTable::Customers:
        return QStringLiteral("customers");
    case LiveTable::Suppliers:
        return QStringLiteral("suppliers");
    case LiveTable::Items:
        return QStringLiteral("items");
    case LiveTable::Quotations:
        return QStringLiteral("quotations");
    case LiveTable::Orders:
        return QStringLiteral("orders");
    case LiveTable::AccountBalances:
        return QStringLiteral("account_balances");
    case LiveTable::CollectionAssignments:
        return QStringLiteral("invoice_collection_assignments");
    case LiveTable::CollectionReceipts:
        return QStringLiteral("collection_payment_receipts");
    case LiveTable::TaxRates:
        return QStringLiteral("tax_rates");
    case LiveTable::BusinessProfiles:
        return QStringLiteral("business_profiles");
    }
    // Reached only for a value that is no enumerator, such as a cast integer, and gives an empty
    // name. The switch has no default, so a compiler that warns about unhandled enumerators points
    // here when a table is added to the enum.
    return {};
}

QString LiveTables::filterColumn(LiveTable table)
{
    // Balances are kept per signed-in user; everything else belongs to the active business.
    return table == LiveTable::AccountBalances ? QStringLiteral("user_id") : QStringLiteral("business_id");
}
