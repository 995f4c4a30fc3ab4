/*
 * Reads an invoice line from its row and builds its request entry, with LineSnapshot handling the
 * pricing columns on reading and the whole entry on writing.
 */
#include "InvoiceLine.h"

#include "models/LineSnapshot.h"
#include "models/RowRead.h"

#include <QJsonValue>

using namespace RowRead;

InvoiceLine InvoiceLine::fromMap(const QJsonObject &row)
{
    // Both calls are made for their check alone: the line keeps neither id, but a non-integer in
    // either fails the read.
    strictInteger(row, QStringLiteral("id"));
    strictInteger(row, QStringLiteral("invoice_id"));
    InvoiceLine line;
    line.itemId = strictInteger(row, QStringLiteral("item_id"));
    line.itemNameSnapshot = strictText(row, QStringLiteral("item_name_snapshot"));
    line.skuSnapshot = strictText(row, QStringLiteral("sku_snapshot"));
    line.hsnCodeSnapshot = strictText(row, QStringLiteral("hsn_code_snapshot"));
    LineSnapshot::readPricing(line, row);
    line.costTotal = number(row, QStringLiteral("cost_total"));
    line.profitAmount = number(row, QStringLiteral("profit_amount"));
    return line;
}

QJsonObject InvoiceLine::toRequestMap() const
{
    QJsonObject map;
    LineSnapshot::write(*this, map);
    return map;
}
