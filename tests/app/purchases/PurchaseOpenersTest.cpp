// Where the bill and expense screens are opened from: the billing list's purchase cards and the
// account ledger's bill cards and "Expense" action, against the local backend on the offscreen
// platform; and the bill editor's line card at a narrow and a wide width.
#include "AwaitTask.h"
#include "TestBackend.h"
#include "WidgetTest.h"
#include "documents/DocumentFiles.h"
#include "documents/DocumentTestSupport.h"
#include "items/ItemsTestWorld.h"
#include "screens/documents/InvoicePreviewScreen.h"
#include "screens/invoices/BillingScreen.h"
#include "screens/ledger/AccountLedgerDetailScreen.h"
#include "screens/purchases/AddExpenseScreen.h"
#include "screens/purchases/PurchaseBillDetailScreen.h"
#include "screens/purchases/PurchaseBillScreen.h"
#include "services/purchases/PurchaseBillDraft.h"
#include "theme/AppTheme.h"
#include "services/purchases/PurchaseBillService.h"
#include "widgets/IconButton.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/NavigatorHost.h"
#include "widgets/PrimaryButton.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Drives the real screens in a shown window, with a test business in the local backend behind
// them. A test seeds the business and its bill, opens a Window, pushes a screen and waits for its
// load, then follows a tap or menu entry to the screen it puts on top. Payments are made straight
// through the service while the detail screen is open, so the screen underneath can show them only
// by loading again once the detail closes. The helpers settle pending events before they look or
// click, because the screens rebuild their cards asynchronously.
struct Window {
    NavigatorHost host;
    explicit Window(QSize size = QSize(1100, 900))
    {
        host.resize(size);
        host.show();
        host.activateWindow();
        // EXPECT and not ASSERT, because a fatal GoogleTest check returns from its function and
        // cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host)) << "the test window never became active";
    }
};

// A missing label or root gives "(none)", so a comparison fails with a readable value where a null
// pointer would end the run.
QString shown(const QWidget *root, const QString &name)
{
    settleEvents();
    auto *label = root ? root->findChild<QLabel *>(name) : nullptr;
    return label ? label->text() : QStringLiteral("(none)");
}

// Reads the stored balance over the admin connection, past the app's own services. No row reads as
// 0, so a check against 0 could not tell an empty account from a missing one.
double balance(const ItemsTestWorld &world, const char *account)
{
    const PgResult row = TestBackend::admin()->exec(
        "SELECT balance::text FROM account_balances WHERE business_id = $1 AND account_type = $2",
        {world.businessId.toUtf8(), QByteArray(account)});
    return row.rows() ? row.text(0, 0).toDouble() : 0;
}

// Call it before any bill or screen is made, as both users of it do, so that everything after it
// sees the switch off.
void taxSwitchOff(const ItemsTestWorld &world)
{
    TestBackend::admin()->exec("UPDATE business_profiles SET tax_system_enabled = false WHERE business_id = $1",
                               {world.businessId.toUtf8()});
}

// A plain bill on credit from Rao Traders: `quantity` of a new item at 250.
qint64 creditBill(ItemsTestWorld &world, double quantity)
{
    // The 0 is the opening stock and 250 the buying price, which the draft sets again below. With
    // a quantity of 2 the bill comes to 500, the figure the tests start from.
    const Item item = world.addItem(QStringLiteral("Steel Tumbler"), 0, 250, 320);
    PurchaseBillDraft draft;
    draft.addItem(item);
    draft.updateQuantity(0, quantity);
    draft.updateUnitPrice(0, 250);
    PurchaseBill header;
    header.supplierNameSnapshot = QStringLiteral("Rao Traders");
    header.paymentMode = QStringLiteral("credit");
    header.purchaseBillType = PurchaseBillType::nonGst;
    // The totals are worked out from the draft's lines and put on the header, so header and lines
    // go to the backend in agreement.
    const QJsonObject answer = awaitTask(PurchaseBillService::createPurchaseBill(draft.withTotals(header), draft.toLines()));
    return answer.value(QStringLiteral("bill_id")).toInteger();
}

template <typename T>
T *awaitTop()
{
    // The callers fail on the null this answers when the screen never comes.
    T *top = nullptr;
    // The cast gives null for a screen of another type, so the wait runs on while the old screen
    // is still on top. The lambda leaves the pointer it found in top.
    EXPECT_TRUE(waitUntil([&] { return (top = qobject_cast<T *>(Navigator::top())) != nullptr; }, 5000))
        << "no " << T::staticMetaObject.className() << " on top";
    return top;
}

// Several widgets can share a name, and those on a hidden tab are skipped. isVisibleTo asks
// whether the widget would show if root did, so root itself need not be on screen.
QWidget *visibleChild(const QWidget *root, const QString &name)
{
    settleEvents();
    for (QWidget *widget : root->findChildren<QWidget *>(name))
        if (widget->isVisibleTo(root))
            return widget;
    return nullptr;
}

void tap(QWidget *widget)
{
    // This returns from tap alone; the test that called it goes on with the failure recorded.
    ASSERT_NE(widget, nullptr);
    settleEvents();
    QTest::mouseClick(widget, Qt::LeftButton);
}

// The card menu's entry `text` of the first purchase card.
QAction *menuEntry(BillingScreen *screen, const QString &text)
{
    auto *button = qobject_cast<QToolButton *>(visibleChild(screen, QStringLiteral("cardMenu")));
    EXPECT_NE(button, nullptr) << "no card menu";
    if (!button || !IconButton::menuOf(button))
        return nullptr;
    QStringList texts;
    // The labels passed over are gathered so that a failed search can say what the menu did offer.
    for (QAction *action : IconButton::menuOf(button)->actions()) {
        if (action->text() == text)
            return action;
        texts << action->text();
    }
    ADD_FAILURE() << "no " << text.toStdString() << " in " << texts.join(QStringLiteral(", ")).toStdString();
    return nullptr;
}

} // namespace

// Takes one bill of 500 through the whole list: payments of 200 and 100, then an edit to 1,000,
// then its PDF. Each step relies on the figures the one before it left behind.
TEST(PurchaseOpeners, TheBillingListOpensViewsEditsAndPrintsAPurchaseBill)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    taxSwitchOff(world);
    const qint64 billId = creditBill(world, 2);
    QTemporaryDir folder;
    // The download further down is written here, where the test can open it by name.
    DocumentFiles::setTemporaryFolderForTesting(folder.path());
    Window window;
    auto *list = new BillingScreen;
    Navigator::push(list);
    list->_setActiveTab(BillingScreen::Tab::purchases);
    WAIT_UNTIL(!list->isLoading() && list->purchaseBills().size() == 1, 15000);
    EXPECT_TRUE(visibleChild(list, QStringLiteral("documentCard"))->toolTip().isEmpty());

    // A tap opens the bill; a payment made there shows on the card once the detail closes.
    tap(visibleChild(list, QStringLiteral("documentCard")));
    auto *detail = awaitTop<PurchaseBillDetailScreen>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->billId(), billId);
    WAIT_UNTIL(!detail->isLoading(), 15000);
    awaitTask(PurchaseBillService::payPurchaseBill(billId, 200, QStringLiteral("cash"), QString()));
    Navigator::pop(detail);
    // Waiting for the end of loading is not enough, since the reload may not have begun right
    // after the pop. The paid amount is what proves that fresh data arrived.
    WAIT_UNTIL(!list->isLoading() && !list->purchaseBills().isEmpty() && list->purchaseBills()[0].paidAmount == 200, 15000);
    EXPECT_EQ(shown(list, "cardPaid"), "Paid Rs. 200.00");

    // "View" does what a tap does.
    QAction *view = menuEntry(list, QStringLiteral("View"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isEnabled());
    view->trigger();
    detail = awaitTop<PurchaseBillDetailScreen>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->billId(), billId);
    WAIT_UNTIL(!detail->isLoading(), 15000);
    awaitTask(PurchaseBillService::payPurchaseBill(billId, 100, QStringLiteral("bank"), QString()));
    Navigator::pop(detail);
    // The second payment adds to the first: 200 + 100 = 300.
    WAIT_UNTIL(!list->isLoading() && !list->purchaseBills().isEmpty() && list->purchaseBills()[0].paidAmount == 300,
               15000);

    // "Edit" opens the editor on the stored bill; a saved change reloads the list.
    QAction *edit = menuEntry(list, QStringLiteral("Edit"));
    ASSERT_NE(edit, nullptr);
    edit->trigger();
    auto *editor = awaitTop<PurchaseBillScreen>();
    ASSERT_NE(editor, nullptr);
    // A QPointer turns null when its object is deleted, which is how the test sees that the editor
    // closed itself after saving. The plain pointer must not be used after that.
    QPointer<PurchaseBillScreen> editorAlive(editor);
    EXPECT_TRUE(editor->isEditing());
    WAIT_UNTIL(!editor->isLoading(), 15000);
    ASSERT_EQ(editor->draft().lines.size(), 1);
    settleEvents();
    ASSERT_TRUE(child<QWidget>(editor, "saveButton")->isVisible());
    // Four at 250 makes the 1,000 that the list must show after the save.
    type(editor, "quantityField", QStringLiteral("4"));
    // Pressed where it is, whether or not the page has it scrolled into view.
    child<PrimaryButton>(editor, "saveButton")->click();
    // The message is built only if the wait fails, and then the editor still exists, so reading
    // its message bar is valid.
    EXPECT_TRUE(waitUntil([&] { return !editorAlive; }, 15000))
        << MessageBar::currentText(editor).toStdString();
    ASSERT_FALSE(editorAlive);
    WAIT_UNTIL(!list->isLoading() && !list->purchaseBills().isEmpty() && list->purchaseBills()[0].grandTotal == 1000, 15000);
    EXPECT_EQ(shown(list, "cardTotal"), "Rs. 1,000.00");

    // "Download" writes the bill's PDF and shows it in the preview under its own title.
    QAction *download = menuEntry(list, QStringLiteral("Download"));
    ASSERT_NE(download, nullptr);
    download->trigger();
    auto *preview = awaitTop<InvoicePreviewScreen>();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->title(), "Purchase Bill");
    EXPECT_FALSE(preview->offersPayment());
    // creditBill sets no number, so the one given on saving is read back from the list.
    const QString number = list->purchaseBills()[0].billNumber;
    // The name is rebuilt here with the rule the PDF service follows: each run of characters other
    // than ASCII letters, digits, underscore and hyphen becomes one underscore.
    QFile written(folder.path() + QStringLiteral("/purchase_bill_")
                  + QString(number).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_\\-]+")), QStringLiteral("_"))
                  + QStringLiteral(".pdf"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << written.fileName().toStdString();
    const QString text = pdfText(written.readAll()).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("Bill Number ") + number)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Steel Tumbler 4 Piece Rs. 250.00 Rs. 1,000.00"))) << text.toStdString();
    // 300 of the new total of 1,000 is paid, hence "Partial".
    EXPECT_TRUE(text.contains(QStringLiteral("Payment Status Partial"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Payment Mode Credit"))) << text.toStdString();
    Navigator::pop(preview);
    DocumentFiles::setTemporaryFolderForTesting(std::nullopt);

    // A bill that is gone by the time its PDF is asked for.
    PurchaseBill gone;
    // No card exists for such a bill, so the download is called directly and awaited. It must end
    // in a message on the list, with no preview pushed.
    gone.id = billId + 100000;
    awaitTask(list->_downloadPurchaseBillFromList(gone));
    EXPECT_EQ(MessageBar::currentText(list), "Purchase bill not found");
    EXPECT_EQ(Navigator::top(), list);

    // In selection mode a tap selects instead of opening.
    list->_startSelectionForPurchaseBill(billId);
    list->_togglePurchaseBillSelection(billId);
    list->_startSelectionForPurchaseBill(billId);
    settleEvents();
    tap(visibleChild(list, QStringLiteral("documentCard")));
    EXPECT_EQ(Navigator::top(), list);
    EXPECT_TRUE(list->selectedPurchaseBillIds().isEmpty());
}

// Purchase bills are refused by the server to a member whose figures are hidden, "full_control"
// too: the billing list offers them no purchases tab and no way to add a bill.
TEST(PurchaseOpeners, TheBillingListLeavesPurchasesOutForAHiddenMember)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    creditBill(world, 1);
    const ItemsTestWorld::Person hidden = ItemsTestWorld::newPerson();
    // The last argument hides the figures from this member, even though the permission granted is
    // "full_control".
    ItemsTestWorld::join(world.owner, world.businessId, hidden, {QStringLiteral("full_control")}, true);
    Window window;
    // The owner goes first as the control: one bill seen there means that the member's zero comes
    // from being refused and not from an empty business.
    for (const bool asHidden : {false, true}) {
        world.signIn(asHidden ? hidden : world.owner, world.businessId);
        auto *list = new BillingScreen;
        Navigator::push(list);
        WAIT_UNTIL(!list->isLoading(), 15000);
        EXPECT_EQ(list->purchaseBills().size(), asHidden ? 0 : 1);
        EXPECT_EQ(child<QPushButton>(list, "tabPurchases")->isVisibleTo(list), !asHidden);
        // The tab is forced even for the member, whose button for it is hidden, to show that the
        // add button stays away on that path too.
        list->_setActiveTab(BillingScreen::Tab::purchases);
        EXPECT_EQ(child<QWidget>(list, "addPurchaseBillButton")->isVisibleTo(list), !asHidden);
        Navigator::pop(list);
    }
}

// Follows one set of figures through two ledgers: a bill of 500 is half paid from cash, then a
// rent of 300 leaves cash as well, and the cash ledger must end at -550.
TEST(PurchaseOpeners, TheLedgerOpensItsBillsAndRecordsExpensesThenReloads)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    taxSwitchOff(world);
    const qint64 billId = creditBill(world, 2);
    Window window;

    // Liability: the unpaid bill opens its detail; a payment there shows once it closes.
    auto *liability = new AccountLedgerDetailScreen(QStringLiteral("liability"));
    Navigator::push(liability);
    WAIT_UNTIL(!liability->isLoading(), 15000);
    tap(visibleChild(liability, QStringLiteral("tabInvoices")));
    EXPECT_EQ(shown(liability, "billCardDue"), "Rs. 500.00");
    tap(visibleChild(liability, QStringLiteral("billCard")));
    auto *detail = awaitTop<PurchaseBillDetailScreen>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->billId(), billId);
    WAIT_UNTIL(!detail->isLoading(), 15000);
    awaitTask(PurchaseBillService::payPurchaseBill(billId, 250, QStringLiteral("cash"), QString()));
    Navigator::pop(detail);
    // Polls the label itself, as the reload starts only after the detail closes. The 250 paid
    // leaves 250 of the 500 due, and the liability balance must agree with the card.
    WAIT_EQ(shown(liability, "billCardDue"), QStringLiteral("Rs. 250.00"), 15000);
    EXPECT_EQ(shown(liability, "balanceValue"), "Rs. 250.00");
    Navigator::pop(liability);

    // Cash: "Expense" opens the add-expense screen on this account, holding every action until it
    // closes; closing without saving changes nothing.
    auto *cash = new AccountLedgerDetailScreen(QStringLiteral("cash"));
    Navigator::push(cash);
    WAIT_UNTIL(!cash->isLoading(), 15000);
    // Taken before the add screen opens, so that closing it unsaved can be shown to start no
    // further load.
    const int loadsBefore = cash->loadsStarted();
    auto *expenseButton = qobject_cast<QPushButton *>(visibleChild(cash, QStringLiteral("expenseButton")));
    ASSERT_NE(expenseButton, nullptr);
    EXPECT_TRUE(expenseButton->isEnabled());
    tap(expenseButton);
    auto *add = awaitTop<AddExpenseScreen>();
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->sourceAccount(), std::optional<QString>(QStringLiteral("cash")));
    EXPECT_TRUE(cash->isBusy());
    for (const char *name : {"addButton", "reduceButton", "transferButton", "expenseButton"})
        EXPECT_FALSE(child<QPushButton>(cash, name)->isEnabled()) << name;
    Navigator::pop(add);
    // The ledger is released a little after the pop, so its buttons and load count are checked
    // once it is no longer busy.
    WAIT_UNTIL(!cash->isBusy(), 5000);
    EXPECT_EQ(cash->loadsStarted(), loadsBefore);
    EXPECT_TRUE(child<QPushButton>(cash, "expenseButton")->isEnabled());

    // Saved: the ledger reloads with the expense card and the lower balance.
    tap(visibleChild(cash, QStringLiteral("expenseButton")));
    add = awaitTop<AddExpenseScreen>();
    ASSERT_NE(add, nullptr);
    QPointer<AddExpenseScreen> addAlive(add);
    // The form reads the tax switch asynchronously; the test moves on to the next step only when
    // that has arrived.
    WAIT_UNTIL(add->taxSwitchLoaded(), 15000);
    // One button serves both steps: this press leads to the details, and the press after the
    // amount is typed saves the expense.
    click(add, "bottomButton");
    ASSERT_TRUE(add->onDetailsStep());
    child<QComboBox>(add, "categoryBox")->setCurrentIndex(0);
    type(add, "amountField", QStringLiteral("300"));
    click(add, "bottomButton");
    WAIT_UNTIL(!addAlive, 15000);
    WAIT_UNTIL(!cash->isBusy() && !cash->isLoading(), 15000);
    // The card uses a true minus sign followed by a space, the balance below a plain hyphen with
    // no space; the two formats are not interchangeable.
    EXPECT_EQ(shown(cash, "expenseAmount"), "− Rs. 300.00");
    EXPECT_EQ(shown(cash, "expenseCategory"), "Rent");
    // The bill's 250 and this 300 left the cash.
    EXPECT_EQ(shown(cash, "balanceValue"), "-Rs. 550.00");
    EXPECT_NEAR(balance(world, "cash"), -550, 1e-9);
}

// Opens a new editor at each width, adds the same item and measures its card: each control must
// lie within it, and the rows must stack or sit side by side as the width asks.
TEST(PurchaseOpeners, ALineCardStacksItsRowsWhenNarrowAndKeepsEveryFieldInside)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    TestBackend::admin()->exec("UPDATE business_profiles SET tax_system_enabled = true, state = 'Maharashtra' "
                               "WHERE business_id = $1",
                               {world.businessId.toUtf8()});
    // Stock 12 and buying price 900 come back below as "Current Stock: 12 Piece" and, for a
    // quantity of one, "Rs. 900.00".
    world.addItem(QStringLiteral("Stainless Steel Pressure Cooker 5 Litre"), 12, 900, 1200);

    // The narrow case has to come first. The theme is applied to the whole application in the wide
    // pass and not taken off again, so in the other order the narrow card would be measured with
    // it too.
    const struct {
        int windowWidth;
        bool stacked;
    } cases[] = {{340, true}, {1000, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.windowWidth);
        // The wide card is drawn as the app draws it: the theme's button padding decides what fits.
        if (!c.stacked)
            AppTheme::lightTheme().applyTo(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        Window window(QSize(c.windowWidth, 900));
        auto *editor = new PurchaseBillScreen;
        Navigator::push(editor);
        WAIT_UNTIL(!editor->isLoading(), 15000);
        click(editor, "gstBillChoice");
        type(editor, "itemSearchField", QStringLiteral("Pressure"));
        QListWidget *rows = nullptr;
        // The suggestions arrive after a search, so the list must exist, be visible and hold a row
        // before it can be clicked.
        WAIT_UNTIL((rows = editor->findChild<QListWidget *>("itemSuggestions")) && rows->isVisible() && rows->count() > 0,
                   10000);
        settleEvents();
        // Item rectangles are in viewport coordinates, so the click goes to the viewport and not
        // to the list widget around it.
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(rows->item(0)).center());
        WAIT_EQ(editor->draft().lines.size(), 1, 5000);
        QWidget *card = nullptr;
        // The width is waited for as well, since a card that has not been laid out would make the
        // measurements below meaningless.
        WAIT_UNTIL((card = visibleChild(editor, QStringLiteral("lineCard"))) && card->width() > 0, 5000);
        settleEvents();
        // The card switches layout at 360 pixels; this confirms that each window size puts it on
        // the intended side.
        EXPECT_EQ(card->width() < 360, c.stacked) << card->width();

        // Every fact and control shows, whole, inside the card.
        for (const char *name : {"lineName", "lineSku", "lineUnit", "lineStock", "lineTax", "priceLabel", "priceField",
                                 "priceTypeLabel", "pricing:inclusive", "pricing:exclusive", "minusButton",
                                 "quantityField", "plusButton", "lineTotal", "removeLineButton"}) {
            QWidget *widget = card->findChild<QWidget *>(name);
            ASSERT_NE(widget, nullptr) << name;
            EXPECT_TRUE(widget->isVisibleTo(card)) << name;
            // Mapped into the card's coordinates because the controls may sit in nested
            // containers, where their own positions would not compare.
            const QRect area(widget->mapTo(card, QPoint()), widget->size());
            EXPECT_TRUE(card->rect().contains(area)) << name << " at " << area.x() << "," << area.y() << " "
                                                      << area.width() << "x" << area.height() << " in "
                                                      << card->width();
        }
        // The one-glyph buttons leave their glyph room to be drawn.
        for (const char *name : {"minusButton", "plusButton", "removeLineButton"}) {
            // The room depends on the theme's padding, which the narrow pass runs without, so this
            // check is left to the wide one.
            if (c.stacked)
                break;
            auto *button = card->findChild<QPushButton *>(name);
            ASSERT_NE(button, nullptr) << name;
            QStyleOptionButton option;
            // initFrom copies the size, state and font metrics from the widget but not its text,
            // which is why the text is set separately.
            option.initFrom(button);
            option.text = button->text();
            const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            // The tight rectangle covers the drawn ink alone, without the spacing that a normal
            // text width includes.
            const QRect glyph = button->fontMetrics().tightBoundingRect(button->text());
            EXPECT_GE(room.width(), glyph.width()) << name;
            EXPECT_GE(room.height(), glyph.height()) << name;
        }
        EXPECT_EQ(shown(card, "lineStock"), "Current Stock: 12 Piece");
        EXPECT_EQ(shown(card, "lineTotal"), "Rs. 900.00");

        const auto top = [&](const char *name) { return card->findChild<QWidget *>(name)->mapTo(card, QPoint()).y(); };
        const auto bottomOf = [&](const char *name) {
            QWidget *widget = card->findChild<QWidget *>(name);
            return widget->mapTo(card, QPoint()).y() + widget->height();
        };
        // Narrow: labels over their controls and the total under the quantity row; wide: side by side.
        EXPECT_EQ(top("priceField") >= bottomOf("priceLabel"), c.stacked);
        EXPECT_EQ(top("pricing:inclusive") >= bottomOf("priceTypeLabel"), c.stacked);
        EXPECT_EQ(top("lineTotal") >= bottomOf("quantityField"), c.stacked);

        Navigator::pop(editor);
        settleEvents();
    }
}
