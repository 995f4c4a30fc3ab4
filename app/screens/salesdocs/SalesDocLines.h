#pragma once

#include "models/BillItem.h"
#include "models/Item.h"
#include "services/quotations/QuotationPricing.h"

#include <QList>
#include <functional>

class ActionRunner;
class QWidget;

// The item lines of the order and quotation editors.
namespace SalesDocLines {

inline BillItem &billOf(BillItem &line) { return line; }
inline BillItem &billOf(QuotationDraftLine &line) { return line.bill; }

// One of `item` at its selling price, priced as the item is.
BillItem lineOf(const Item &item);

// One more of `item` where a line holds it already, else a new line of one.
template <typename Line>
void addOrRaise(QList<Line> &lines, const Item &item)
{
    if (item.id) {
        for (Line &line : lines) {
            if (billOf(line).item.id == item.id) {
                billOf(line).quantity += 1;
                return;
            }
        }
    }
    Line line;
    billOf(line) = lineOf(item);
    lines.append(line);
}

// Opens the barcode scanner over `screen` (whose runner `runner` is); the item whose barcode was
// read (the server asked) goes to `add`, else the user is told none matched or why it could not
// be looked up.
void scanInto(ActionRunner *runner, QWidget *screen, std::function<void(const Item &)> add);

} // namespace SalesDocLines
