#pragma once

#include <QString>

// The tables whose changes screens follow live. Their names are written here only.
enum class LiveTable {
    Invoices,
    PurchaseBills,
    Customers,
    Suppliers,
    Items,
    Quotations,
    Orders,
    AccountBalances,
    CollectionAssignments,
    CollectionReceipts,
    TaxRates,
    BusinessProfiles,
};

namespace LiveTables {
// The table's name on the backend.
QString name(LiveTable table);
// The column a channel filters on: the active business, or the signed-in user for tables
// kept per user.
QString filterColumn(LiveTable table);
} // namespace LiveTables
