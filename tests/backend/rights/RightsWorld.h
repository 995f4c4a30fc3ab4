#pragma once

#include "../purchases/PurchasesClient.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>

// One business with a member for each column of backend/sql/RIGHTS.md and one document of each
// kind, written by the owner: an item with stock, a sales invoice (with cost and profit), a
// credit purchase bill from a supplier, a quotation, a manual ledger entry, an expense and a
// loan in the credit book. "other" owns another business.
struct RightsWorld {
    // In the order of the rights table's columns.
    enum Actor { Owner, Full, Items, Quotes, Bills, Cashier, Collector, Orders, HiddenFull, HiddenBills, Other, ActorCount };
    static const QStringList actorNames;

    BusinessWorld w;
    QString users[ActorCount];
    qint64 itemId = 0, invoiceId = 0, billId = 0, supplierId = 0, quotationId = 0;

    static RightsWorld make();
    PurchasesClient as(Actor actor) const { return PurchasesClient(users[actor], w.businessA); }
};
