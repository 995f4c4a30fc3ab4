// What a bill line's number field shows when an action is pressed is what the action reads,
// whether or not the keyboard left the field: a figure typed, or set by an assistive tool, is
// saved as shown, and a figure the line cannot take stops the save in the field's own words.
// The action is pressed as a screen reader presses it, which leaves the keyboard in the field.
#include "AwaitTask.h"
#include "InteractionWindow.h"
#include "TestBackend.h"
#include "items/ItemsTestWorld.h"
#include "screens/invoices/CreateInvoiceScreen.h"
#include "screens/orders/CreateOrderScreen.h"
#include "screens/purchases/PurchaseBillScreen.h"
#include "utils/TypedNumber.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/PrimaryButton.h"
#include "widgets/SuggestionList.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// An editor opened with one line of the item, everything else it needs to save filled in.
struct Editor {
    const char *name;
    // Pushes the editor and returns it with its line in place. The item is passed in for the
    // editors that add it directly; the invoice finds it by its name.
    std::function<QWidget *(const Item &)> open;
    const char *quantityField;
    const char *priceField;
    // Opens both the field's accessible name and its refusals, as in "Unit Price of Salt".
    const char *priceName; // what the price field is called
    const char *saveButton;
    const char *linesTable; // where its saved lines are stored
};

// Adds the line as a person does, by searching and clicking the first suggestion, so an item named
// Salt must exist beforehand. The waits use EXPECT because gtest's ASSERT cannot be used in a
// function that returns a value.
QWidget *openInvoice(const Item &)
{
    auto *screen = new CreateInvoiceScreen;
    Navigator::push(screen);
    EXPECT_TRUE(waitUntil([&] { return !screen->isLoading(); }, 20000));
    type(screen, "itemSearchField", "Salt");
    auto *list = child<SuggestionList>(screen, "itemSuggestions");
    EXPECT_TRUE(waitUntil([&] { return list->isVisible() && list->count() > 0; }, 15000));
    // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to the
    // list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    EXPECT_TRUE(waitUntil([&] { return screen->state().billItems.size() == 1; }, 5000));
    return screen;
}

// Puts the line in directly, without the search, once loading is over.
QWidget *openOrder(const Item &item)
{
    auto *screen = new CreateOrderScreen;
    Navigator::push(screen);
    EXPECT_TRUE(waitUntil([&] { return !screen->isLoading(); }, 15000));
    screen->_addItemToBill(item);
    type(screen, "customerNameField", "Meena Kirana");
    return screen;
}

QWidget *openPurchase(const Item &item)
{
    auto *screen = new PurchaseBillScreen;
    Navigator::push(screen);
    // Waits for the form to be visible as well as for loading to end, since the supplier's name is
    // typed into it next.
    EXPECT_TRUE(
        waitUntil([&] { return !screen->isLoading() && child<QWidget>(screen, "purchaseForm")->isVisible(); }, 15000));
    screen->_addItemToBill(item);
    type(screen, "supplierNameField", "Kumar Traders");
    return screen;
}

const Editor invoice{"invoice", &openInvoice, "quantityField", "priceField", "Price", "saveButton", "invoice_lines"};
const Editor order{"order", &openOrder, "qtyField", "priceField", "Unit Price", "saveOrderButton", "order_items"};
const Editor purchase{"purchase bill", &openPurchase, "quantityField", "priceField", "Rate", "saveButton",
                      "purchase_bill_lines"};

struct Stored {
    int lines = 0;
    double quantity = 0;
    double lineTotal = 0;
};

// Reads the newest line first, so row 0 is the one just saved, while `lines` counts all of the
// business's lines in that table. The table name is put into the text because SQL cannot bind an
// identifier as a parameter; the business id is bound.
Stored stored(const ItemsTestWorld &world, const Editor &editor)
{
    const PgResult rows = TestBackend::admin()->exec(
        QStringLiteral("SELECT quantity::text, line_total::text FROM %1 WHERE business_id = $1 ORDER BY id DESC")
            .arg(QString::fromLatin1(editor.linesTable))
            .toUtf8(),
        {world.businessId.toUtf8()});
    // With nothing stored yet the count is 0, which still serves as the "before" of a first save.
    if (rows.rows() == 0)
        return {};
    return {int(rows.rows()), rows.text(0, 0).toDouble(), rows.text(0, 1).toDouble()};
}

// Presses `button` through its accessibility interface.
void pressAsAScreenReader(QWidget *button)
{
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(button);
    ASSERT_TRUE(node && node->actionInterface()) << "the button offers no action";
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// Keys sends key events to the field; AssistiveTool sets the text through the accessibility
// interface, with no key pressed.
enum class Entry { Keys, AssistiveTool };

} // namespace

TEST(LineFigures, AnActionReadsWhatTheLineFieldShowsWithoutLeavingIt)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    // With tax off, a line's total is plainly quantity times price: 2.5 at 20 gives 50.
    TestBackend::admin()->exec("UPDATE business_profiles SET tax_system_enabled = false WHERE business_id = $1",
                               {world.businessId.toUtf8()});
    const Item salt = world.addItem("Salt", 100, 10, 20);
    // A copy to put back at the end, because the steps replaced below are shared by the whole
    // program.
    CreateInvoiceScreen::DocumentSteps steps = CreateInvoiceScreen::documentSteps();
    // Gives back a few fixed bytes, so the save does not depend on a real PDF being made.
    CreateInvoiceScreen::documentSteps().make = [](Invoice invoice, QList<InvoiceLine>) -> QCoro::Task<InvoiceDocument> {
        co_return InvoiceDocument{QByteArray("%PDF-1.4"), invoice.invoiceNumber + ".pdf"};
    };
    // The object name is how the loop below recognises that the preview has opened.
    CreateInvoiceScreen::documentSteps().preview = [](const InvoiceDocument &, const QString &) {
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("invoicePreview"));
        return page;
    };
    InteractionWindow window;
    window.host.activateWindow();
    // A widget has the keyboard focus only in an active window, and the hasFocus check on refused
    // rows depends on that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.host));

    const QString mustBeANumber = " must be a number, like 1250 or 1,250.50.";
    // A row with a refusal expects no save, and its two figures go unused. Otherwise the field not
    // edited keeps its opening value: a price of "1,250.50" with quantity 1 gives 1250.5, and a
    // purchase quantity of 6 at the item's rate of 10 gives 60.
    const struct {
        const Editor &editor;
        bool quantity; // else the price
        Entry entry;
        QString text;
        QString refusal;      // what the press says, when it saves nothing
        double savedQuantity; // else what is saved
        double savedTotal;
    } rows[] = {
        {invoice, true, Entry::Keys, "0", "Quantity of Salt must be more than 0.", 0, 0},
        {invoice, true, Entry::Keys, "", "Quantity of Salt" + mustBeANumber, 0, 0},
        {invoice, true, Entry::Keys, "2.5", {}, 2.5, 50},
        {invoice, true, Entry::AssistiveTool, "3", {}, 3, 60},
        {invoice, false, Entry::Keys, "1,", "Price of Salt" + mustBeANumber, 0, 0},
        {invoice, false, Entry::Keys, "100000000000000000000", TypedNumber::tooLarge("Price of Salt"), 0, 0},
        {invoice, false, Entry::AssistiveTool, "1,250.50", {}, 1, 1250.5},
        {order, true, Entry::Keys, "0", "Quantity of Salt must be more than 0.", 0, 0},
        {order, true, Entry::AssistiveTool, "4", {}, 4, 80},
        {order, false, Entry::Keys, "", "Unit Price of Salt" + mustBeANumber, 0, 0},
        {order, false, Entry::Keys, "12.5", {}, 1, 12.5},
        {purchase, true, Entry::Keys, "0.000", "Quantity of Salt must be more than 0.", 0, 0},
        {purchase, true, Entry::AssistiveTool, "6", {}, 6, 60},
        {purchase, false, Entry::Keys, "10000000000000", TypedNumber::tooLarge("Rate of Salt"), 0, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.editor.name) + (row.quantity ? " quantity" : " price") + " <- \""
                     + row.text.toStdString() + "\"");
        // Lines saved by earlier rows stay in the table, so each row is judged by the difference
        // from this count.
        const Stored before = stored(world, row.editor);
        QPointer<QWidget> screen = row.editor.open(salt);
        settleEvents();
        auto *field = child<QLineEdit>(screen, row.quantity ? row.editor.quantityField : row.editor.priceField);
        auto *save = child<PrimaryButton>(screen, row.editor.saveButton);
        ASSERT_TRUE(field && save);
        // Each line's fields are named for an assistive tool with the item they stand for.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name),
                  QString::fromLatin1(row.quantity ? "Quantity" : row.editor.priceName) + " of Salt");
        field->setFocus();
        if (row.entry == Entry::Keys) {
            // Selecting first makes the typing replace the old figure. An empty text has no keys
            // to send and would leave that figure standing, so Backspace deletes the selection
            // instead.
            field->selectAll();
            if (row.text.isEmpty())
                QTest::keyClick(field, Qt::Key_Backspace);
            else
                QTest::keyClicks(field, row.text);
        } else {
            QAccessible::queryAccessibleInterface(field)->setText(QAccessible::Value, row.text);
        }
        // Guards the premise of the test: if the field altered or dropped part of the entry, the
        // results below would say nothing about this row's text.
        ASSERT_EQ(field->text(), row.text) << "the field shows what was entered";

        // Removes any earlier message, so that the one read after the press comes from this press.
        MessageBar::clear(screen);
        pressAsAScreenReader(save);
        if (!row.refusal.isEmpty()) {
            WAIT_EQ(MessageBar::currentText(screen), row.refusal, 5000);
            EXPECT_FALSE(save->isLoading()) << "the save went ahead";
            EXPECT_EQ(field->text(), row.text) << "the refused figure is still shown";
            EXPECT_TRUE(field->hasFocus());
            EXPECT_EQ(stored(world, row.editor).lines, before.lines);
            // A refused editor stays open, so it is taken off here before the next row opens its
            // own.
            Navigator::pop(screen);
            WAIT_UNTIL(!screen || !Navigator::isMounted(screen), 5000);
            continue;
        }
        // The save runs on after the press returns, so the table is polled until exactly one more
        // line is there.
        WAIT_UNTIL(stored(world, row.editor).lines == before.lines + 1, 15000);
        const Stored after = stored(world, row.editor);
        EXPECT_DOUBLE_EQ(after.quantity, row.savedQuantity);
        EXPECT_DOUBLE_EQ(after.lineTotal, row.savedTotal);
        // The invoice editor closes with the preview it opens; the others close at once.
        const auto previewShown = [] {
            return Navigator::top() && Navigator::top()->objectName() == QLatin1String("invoicePreview");
        };
        // Accepts either ending: the preview on top, or the editor already gone. `screen` turns
        // null when the editor is deleted, and is tested before isMounted uses it.
        WAIT_UNTIL(previewShown() || !screen || !Navigator::isMounted(screen), 15000);
        if (previewShown())
            Navigator::popTop();
        // After the preview is popped the invoice editor must go too, so the next row does not
        // start above a leftover screen.
        WAIT_UNTIL(!screen || !Navigator::isMounted(screen), 15000);
    }
    // Puts the real steps back for tests that run later in the same process.
    CreateInvoiceScreen::documentSteps() = steps;
}
