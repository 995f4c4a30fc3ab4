// Items, invoices, purchases, the shell and the shared widgets take their look from the
// application's sheet: the pages, sheets, dialogs and states the sections do not show on their
// own, opened as the application opens them.
#include "BootstrapErrorScreen.h"
#include "LookFixture.h"
#include "desktop/AppBarFrame.h"
#include "desktop/AppDrawer.h"
#include "desktop/DesktopShell.h"
#include "desktop/HomeShell.h"
#include "screens/invoices/DueInvoicesScreen.h"
#include "screens/items/AddItemScreen.h"
#include "screens/items/AdjustStockDialog.h"
#include "screens/items/BarcodeScannerScreen.h"
#include "screens/items/ItemDetailScreen.h"
#include "screens/items/LowStockItemsScreen.h"
#include "screens/items/StockReportScreen.h"
#include "screens/purchases/PurchaseBillDetailScreen.h"
#include "services/purchases/PurchaseBillDraft.h"
#include "services/purchases/PurchaseBillService.h"
#include "utils/IstTime.h"
#include "widgets/BottomSheet.h"
#include "widgets/CodeBoxes.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/DateRangePicker.h"
#include "widgets/MessageBar.h"
#include "widgets/PaymentEntryDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

namespace {

// Taps the shown widget of that name under `root`.
void tap(QWidget *root, const QString &name)
{
    settleEvents();
    // Names repeat across the tree, as with the switcher in the sidebar and in the drawer. Hidden
    // matches are skipped, and if several are visible the last one found is clicked.
    QWidget *target = nullptr;
    for (QWidget *widget : root->findChildren<QWidget *>(name))
        if (widget->isVisible())
            target = widget;
    // A failed ASSERT returns from tap only. The calling test goes on to its next line with
    // nothing clicked.
    ASSERT_TRUE(target) << "no " << name.toStdString();
    QTest::mouseClick(target, Qt::LeftButton);
}

// A window of its own (a dialog): its picture saved beside the pages', and the widgets in it
// that carry a style sheet of their own listed.
void lookAtWindow(const QString &page, QWidget *window)
{
    settleEvents();
    // With the variable unset or empty the folder string is empty and no picture is taken, but the
    // style sheet check below still runs.
    if (const QString folder = qEnvironmentVariable("ZENTU_LOOK_GALLERY"); !folder.isEmpty()) {
        QDir().mkpath(folder);
        QString file = page.toLower();
        // Lower-casing comes first because the pattern keeps only a-z and digits. "Confirm dialog"
        // becomes confirm-dialog.png, and two names that differ only in case or punctuation would
        // write to the same file.
        file.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
        window->grab().save(folder + QLatin1Char('/') + file + QStringLiteral(".png"));
    }
    // findChildren goes through the whole tree below the window but leaves out the window itself,
    // so a sheet set on the dialog is not listed here.
    QStringList own;
    for (QWidget *widget : window->findChildren<QWidget *>())
        if (widget->isVisible() && !widget->styleSheet().isEmpty())
            own << QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(" \"")
                       + widget->objectName() + QLatin1Char('"');
    EXPECT_TRUE(own.isEmpty()) << page.toStdString() << " has widgets with a style sheet of their own:\n  "
                               << own.join(QStringLiteral("\n  ")).toStdString();
}

// Stores a credit bill of one line, 4 at 90, and returns its id. The totals and the lines both
// come from the same draft, so header and lines agree. An answer without bill_id would give 0.
qint64 purchaseBill(const Item &item)
{
    PurchaseBillDraft draft;
    draft.addItem(item);
    // Index 0 is the line addItem has just made, so the item has to be added before its quantity
    // and price are set.
    draft.updateQuantity(0, 4);
    draft.updateUnitPrice(0, 90);
    PurchaseBill header;
    header.supplierNameSnapshot = QStringLiteral("Rao Wholesale");
    header.supplierPhoneSnapshot = QStringLiteral("9845098765");
    header.paymentMode = QStringLiteral("credit");
    header.notes = QStringLiteral("Monthly stock");
    return awaitTask(PurchaseBillService::createPurchaseBill(draft.withTotals(header), draft.toLines()))
        .value("bill_id")
        .toInteger();
}

} // namespace

// First every page in the table is pushed over a blank screen, looked at and popped. Then the real
// home shell is opened, and the overlays and layouts that belong to it are shown one after
// another, each put away before the next picture.
TEST_F(Look, ItemsInvoicesPurchasesAndTheSharedWidgetsTakeTheirLookFromTheApplicationSheet)
{
    const Shop shop = openShop();
    const QList<Item> items = awaitTask(ItemService::getItems());
    ASSERT_FALSE(items.isEmpty());
    // openShop adds two items, rice and oil. The order they are listed in is not relied on: if the
    // first is not the rice, the last one is.
    const Item rice = items.first().name.startsWith(QStringLiteral("Basmati")) ? items.first() : items.last();
    const qint64 billId = purchaseBill(rice);
    // Moves the shop's invoice two days into the past so the overdue page has a row. It is a
    // credit invoice of 240 with 100 paid, so 140 is still owed.
    TestBackend::admin()->exec("UPDATE invoices SET due_date = $1::date WHERE id = $2",
                               {IstTime::now().date().addDays(-2).toString(Qt::ISODate).toUtf8(),
                                QByteArray::number(shop.invoiceId)});

    // The pages are pushed over a screen, so each one can be popped again.
    Navigator::replaceStack(new QWidget);
    // The table holds functions rather than widgets, so each page is built only when its turn
    // comes, after the previous one has been popped. The captures by reference are fine because
    // rice and billId outlive the loop.
    const std::pair<QString, std::function<QWidget *()>> pages[] = {
        {"Item detail", [&] { return new ItemDetailScreen(rice); }},
        {"Edit Item", [&] { return new AddItemScreen(rice); }},
        {"Stock report", [] { return new StockReportScreen; }},
        {"Low stock", [] { return new LowStockItemsScreen; }},
        {"Adjust stock", [&] { return new AdjustStockDialog(rice); }},
        {"Payment entry", [] {
             // 140 matches what is left on the shop's invoice, 240 less the 100 paid.
             return new PaymentEntryDialog(QStringLiteral("Receive Payment"), QStringLiteral("INV-0001 · Asha Traders"), 140,
                                           QStringLiteral("Record Payment"));
         }},
        {"Overdue invoices", [] { return new DueInvoicesScreen(DueInvoicesFilter::overdue); }},
        {"Purchase bill detail", [&] { return new PurchaseBillDetailScreen(billId); }},
        {"Barcode scanner", [] { return new BarcodeScannerScreen; }},
        {"Bootstrap error", [] { return new BootstrapErrorScreen(QStringLiteral("The server did not answer."), {}); }},
        {"Date range picker", [] {
             // The day is read once, so the dates cannot fall on either side of midnight. The
             // chosen range runs from today less 6 to today, seven days counting both ends, and
             // lies within the three months.
             const QDate today = IstTime::now().date();
             return new DateRangePicker(today.addMonths(-3), today, DateRange{today.addDays(-6), today});
         }},
        {"Code boxes", [] {
             // The page is not on screen while it is being built, so focus is set from a zero
             // timer that fires once events run again. Giving the boxes as the timer's context
             // drops the call if they are destroyed first.
             auto *page = new QWidget;
             auto *column = new QVBoxLayout(page);
             auto *boxes = new CodeBoxes(page, 8);
             column->addWidget(boxes);
             column->addStretch();
             // The first box takes the keyboard, as a code step shows it.
             QTimer::singleShot(0, boxes, [boxes] { boxes->findChild<QLineEdit *>(QStringLiteral("otpBox0"))->setFocus(); });
             return page;
         }},
    };
    for (const auto &[name, make] : pages)
        openPage(name, make());

    // The cast gives null when the gate shows some other page, and the message then names that
    // page.
    auto *shell = qobject_cast<HomeShell *>(openGate());
    ASSERT_TRUE(shell) << "the gate showed " << pageName().toStdString();
    WAIT_UNTIL(shell->desktopShell(), 5000);
    shell->selectSection(QStringLiteral("Items"));
    WAIT_EQ(shell->shownSection(), QStringLiteral("Items"), 5000);

    // A message bar over the page.
    MessageBar::Options lasting;
    // The bar has to outlast look, which may wait up to 15 seconds for spinners and 10 more for
    // the page to stop changing. 60 seconds leaves room for both.
    lasting.durationMs = 60000;
    MessageBar::show(&*host, QStringLiteral("Item saved"), lasting);
    look(QStringLiteral("Message bar"));
    // Deleted at once instead of waiting out its minute, so the bar is not in the pictures that
    // follow.
    for (QWidget *bar : host->findChildren<QWidget *>(QStringLiteral("MessageBar")))
        delete bar;

    // The business switcher opened in the sidebar, then the sidebar collapsed.
    tap(shell, QStringLiteral("businessSwitcher"));
    look(QStringLiteral("Business switcher open"));
    // The second tap closes the switcher again, so the collapsed sidebar is pictured without it.
    tap(shell, QStringLiteral("businessSwitcher"));
    shell->desktopShell()->_toggleSidebar();
    WAIT_EQ(shell->desktopShell()->sidebarColumnWidth(), DesktopShell::collapsedWidth, 5000);
    look(QStringLiteral("Sidebar collapsed"));
    shell->desktopShell()->_toggleSidebar();
    WAIT_EQ(shell->desktopShell()->sidebarColumnWidth(), DesktopShell::expandedWidth, 5000);

    // A sheet rising over the page.
    QPointer<QLabel> sheetText = new QLabel(QStringLiteral("A sheet's content"));
    // The task is kept but not awaited, because the test itself has to go on and close the sheet.
    // The QPointer turns null when the label is destroyed, which is how the wait below knows the
    // sheet's content is gone.
    QCoro::Task<QVariant> sheet = BottomSheet::open(shell, sheetText, {0.5, 0.3, 0.94});
    look(QStringLiteral("Bottom sheet"));
    BottomSheet::close(sheetText);
    WAIT_UNTIL(!sheetText, 5000);

    // A confirmation, a window of its own.
    {
        ConfirmDialog dialog(shell, QStringLiteral("Delete item?"), QStringLiteral("Basmati Rice 1kg will be archived."),
                             QStringLiteral("Delete"), QStringLiteral("Cancel"));
        // show returns at once, where exec would block the test until someone answered the dialog.
        dialog.show();
        WAIT_UNTIL(dialog.isVisible(), 5000);
        lookAtWindow(QStringLiteral("Confirm dialog"), &dialog);
        dialog.reject();
    }

    // The narrow layout: the app bar, then its drawer with the business switcher open.
    host->resize(1000, 720);
    // The shell changes its layout some time after the resize, so the app bar is waited for before
    // it is used. Going back to 1280 wide at the end brings the desktop layout back in the same
    // way.
    WAIT_UNTIL(shell->appBarFrame(), 5000);
    look(QStringLiteral("Narrow app bar"));
    tap(shell, QStringLiteral("menuButton"));
    WAIT_UNTIL(shell->appBarFrame()->isDrawerOpen(), 5000);
    look(QStringLiteral("Drawer"));
    // The search starts at the drawer, so a switcher of the same name elsewhere in the shell
    // cannot be clicked instead.
    tap(shell->appBarFrame()->drawer(), QStringLiteral("businessSwitcher"));
    look(QStringLiteral("Drawer business switcher open"));
    host->resize(1280, 720);
    WAIT_UNTIL(shell->desktopShell(), 5000);
}
