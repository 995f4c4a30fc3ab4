#include "SalesDocLines.h"

#include "screens/items/BarcodeScannerScreen.h"
#include "widgets/ActionRunner.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"

namespace SalesDocLines {

BillItem lineOf(const Item &item)
{
    BillItem line;
    line.item = item;
    line.quantity = 1;
    line.price = item.sellPrice;
    line.pricingMode = item.pricingMode;
    return line;
}

void scanInto(ActionRunner *runner, QWidget *screen, const QList<Item> *items, std::function<void(const Item &)> add)
{
    runner->load([] { return Navigator::push(new BarcodeScannerScreen()); },
                 [screen, items, add = std::move(add)](QVariant result) {
                     if (result.typeId() != QMetaType::QString)
                         return;
                     const QString code = result.toString().trimmed().toLower();
                     for (const Item &item : *items) {
                         if (item.barcodeValue.trimmed().toLower() == code) {
                             add(item);
                             return;
                         }
                     }
                     MessageBar::show(screen, QStringLiteral("No item found for scanned barcode/QR"));
                 });
}

} // namespace SalesDocLines
