#pragma once

#include "models/Quotation.h"
#include "models/QuotationLine.h"

#include <QList>

// A quotation with its lines in line-id order.
struct QuotationBundle {
    Quotation quotation;
    QList<QuotationLine> lines;

    bool operator==(const QuotationBundle &) const = default;
};
