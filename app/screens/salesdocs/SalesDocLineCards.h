#pragma once

#include "models/BillItem.h"
#include "models/TaxRate.h"

#include <QString>
#include <functional>
#include <optional>

class QFrame;
class QWidget;

// The cards of a sales document's lines, in the two ways the editors offer: a line that a sheet
// edits ("lineCard": name, price × quantity, tax, total, edit and remove) and a line that sets
// its price and quantity in place ("orderLineCard").
namespace SalesDocLineCards {

// What the card's controls do to its line.
struct Actions {
    std::function<void()> edit;
    std::function<void()> remove;
    std::function<void()> raise;
    std::function<void()> lower;
    std::function<void(double)> setQuantity;
    std::function<void(double)> setPrice;
};

// The card of a line edited in a sheet; `rate` is the tax it is charged, `total` its total.
QFrame *sheetCard(QWidget *host, const BillItem &line, const std::optional<TaxRate> &rate, double total,
                  const Actions &actions);
// The card of a line edited in place.
QFrame *inPlaceCard(QWidget *host, const BillItem &line, const Actions &actions);
// An in-place card showing `line` again, leaving the field being typed in as it is.
void refresh(QWidget *card, const BillItem &line);
// A price as the in-place card shows it: whole rupees without decimals, else exactly two.
QString price(double value);

} // namespace SalesDocLineCards
