/*
 * Makes a new line from an item and runs the scan that finds an item by barcode. scanInto opens
 * the scanner, passes the text it returns to addScanned, and that asks the server and hands the
 * first matching item to the caller's `add`. Both steps are asynchronous, so scanInto returns
 * before anything has been added.
 */
#include "SalesDocLines.h"

#include "screens/items/BarcodeScannerScreen.h"
#include "services/items/ItemService.h"
#include "widgets/ActionRunner.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"


namespace SalesDocLines {

// The item, its price and its pricing mode are copied, so later edits to the line leave the item
// as it was. No tax rate is set here.
BillItem lineOf(const Item &item)
{
    BillItem line;
    line.item = item;
    line.quantity = 1;
    line.price = item.sellPrice;
    line.pricingMode = item.pricingMode;
    return line;
}

namespace {

// The item whose barcode is `code` to `add`, as the server finds it among every item. The runner
// lives inside `screen`: what it answers, it answers while the screen is open.
QCoro::Task<void> addScanned(ActionRunner *runner, QWidget *screen, QString code, std::function<void(const Item &)> add)
{
    auto finding = runner->load([code] { return ItemService::getItemsNamed(code); },
                                [screen, code, add](const QList<Item> &found) {
                                    // The lookup may return several items, so the barcode itself
                                    // is compared, ignoring case and outer spaces: " AB12 "
                                    // matches "ab12". The first match is taken.
                                    const QString wanted = code.trimmed().toLower();
                                    for (const Item &item : found) {
                                        if (item.barcodeValue.trimmed().toLower() == wanted) {
                                            add(item);
                                            return;
                                        }
                                    }
                                    MessageBar::show(screen, QStringLiteral("No item found for scanned barcode/QR"));
                                });
    // A lookup that fails is reported here, and one that succeeds without a match is reported in
    // the callback above, so the user can tell the two apart.
    const std::optional<QString> failure = co_await std::move(finding);
    if (failure)
        MessageBar::show(screen, QStringLiteral("Could not look up the scanned code: ") + *failure);
}

} // namespace

void scanInto(ActionRunner *runner, QWidget *screen, std::function<void(const Item &)> add)
{
    runner->load([] { return Navigator::push(new BarcodeScannerScreen()); },
                 [runner, screen, add = std::move(add)](QVariant result) {
                     // Any result other than a string ends the scan without a message.
                     if (result.typeId() != QMetaType::QString)
                         return;
                     // The task is not awaited: a QCoro task starts running at once and carries on
                     // by itself. addScanned takes `code` and `add` by value, so they outlive this
                     // callback.
                     addScanned(runner, screen, result.toString(), add);
                 });
}

} // namespace SalesDocLines
