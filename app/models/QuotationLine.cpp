/*
 * Converts one quotation line between its row and the struct, leaving the pricing fields to
 * LineSnapshot. The line's own "id" is checked on reading but not kept, so toMap has none to
 * write.
 */
#include "QuotationLine.h"

#include "models/LineSnapshot.h"
#include "models/RowRead.h"
#include "models/RowWrite.h"
#include "utils/AppException.h"

#include <QJsonValue>
#include <cmath>

QuotationLine QuotationLine::fromMap(const QJsonObject &row)
{
    using namespace RowRead;
    // The result is dropped on purpose: the call is there so that a malformed "id" fails the whole
    // row.
    optionalTruncated(row, QStringLiteral("id"));
    QuotationLine line;
    line.quotationId = optionalTruncated(row, QStringLiteral("quotation_id"));
    line.itemId = optionalTruncated(row, QStringLiteral("item_id"));
    line.itemNameSnapshot = text(row, QStringLiteral("item_name_snapshot"));
    line.skuSnapshot = text(row, QStringLiteral("sku_snapshot"));
    line.hsnCodeSnapshot = text(row, QStringLiteral("hsn_code_snapshot"));
    LineSnapshot::readPricing(line, row);
    // A row without the key reads as false, so the line is not treated as marked "No Tax" by the
    // user.
    line.noTax = flag(row.value(QStringLiteral("no_tax")), false);
    return line;
}

QJsonObject QuotationLine::toMap() const
{
    QJsonObject map;
    map.insert(QStringLiteral("quotation_id"), RowWrite::orNull(quotationId));
    LineSnapshot::write(*this, map);
    map.insert(QStringLiteral("no_tax"), noTax);
    return map;
}
