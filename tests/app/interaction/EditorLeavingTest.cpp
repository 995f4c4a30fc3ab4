// The document, item and party editors through the window: an untouched form leaves at once by its back arrow;
// a changed one asks "Discard changes?" from the back arrow and from the window's close button,
// keeps everything on "Keep editing", and goes on "Discard" without saving anything.
#include "InteractionWindow.h"
#include "TestBackend.h"
#include "items/ItemsTestWorld.h"
#include "screens/invoices/CreateInvoiceScreen.h"
#include "screens/items/AddItemScreen.h"
#include "screens/orders/CreateOrderScreen.h"
#include "screens/parties/AddCustomerScreen.h"
#include "screens/parties/AddSupplierScreen.h"
#include "screens/purchases/AddExpenseScreen.h"
#include "screens/purchases/PurchaseBillScreen.h"
#include "screens/quotations/CreateQuotationScreen.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/Navigator.h"
#include "widgets/UnsavedChanges.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The dialog is a top-level window of its own, so it is looked for among the application's windows
// and not under the screen. Null means no question is showing. The visibility check leaves out a
// dialog that is closed but not yet deleted, so the test can also wait for null after an answer.
ConfirmDialog *openQuestion()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<ConfirmDialog *>(top); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// A screen may hold more than one widget of this name, so the one on view is chosen: a click
// through the window needs a place where the button is really drawn. Null when none is visible.
QWidget *shownBackButton(QWidget *screen)
{
    for (QWidget *button : screen->findChildren<QWidget *>(QStringLiteral("backButton")))
        if (button->isVisible())
            return button;
    return nullptr;
}

struct Editor {
    const char *name;
    // Builds a fresh screen at each call; the test needs two per editor, one left untouched and
    // one changed.
    std::function<QWidget *()> make;
    std::function<bool(QWidget *)> loaded;
    // Makes one edit, enough for the form to count as changed.
    std::function<void(InteractionWindow &, QWidget *)> change;
};

// Turns a screen's own getter into a test on a plain QWidget, so that different screen classes fit
// one table. `wanted` is the answer that means ready: false for isLoading, true for
// taxSwitchLoaded. The cast is unchecked, so `make` in the same row must build exactly this
// Screen.
template <typename Screen>
std::function<bool(QWidget *)> loadedWhen(bool (Screen::*ready)() const, bool wanted)
{
    return [ready, wanted](QWidget *screen) { return (static_cast<Screen *>(screen)->*ready)() == wanted; };
}

// The returned function keeps the bare pointers, so both texts must outlive it, as string literals
// do. A missing field ends just this function; the test itself is then stopped by its hasChanges
// check.
std::function<void(InteractionWindow &, QWidget *)> typeInto(const char *field, const char *text)
{
    return [field, text](InteractionWindow &window, QWidget *screen) {
        auto *target = screen->findChild<QWidget *>(QLatin1String(field));
        ASSERT_NE(target, nullptr) << field;
        window.click(target);
        QTest::keyClicks(target, QLatin1String(text));
    };
}

} // namespace

TEST(EditorsThroughTheWindow, LeavingAChangedFormAsksAndAnUntouchedOneGoesAtOnce)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    world.addItem("Basmati Rice", 20, 80, 110, "RICE-5");
    // The customer and supplier forms count as ready at once, and the expense form is changed by
    // choosing a payment tile instead of typing.
    const Editor editors[] = {
        {"invoice", [] { return new CreateInvoiceScreen; }, loadedWhen(&CreateInvoiceScreen::isLoading, false),
         typeInto("phoneField", "98450 12345")},
        {"purchase bill", [] { return new PurchaseBillScreen; }, loadedWhen(&PurchaseBillScreen::isLoading, false),
         typeInto("notesField", "Delivered late")},
        {"quotation", [] { return new CreateQuotationScreen; }, loadedWhen(&CreateQuotationScreen::isLoading, false),
         typeInto("customerNameField", "Meera")},
        {"order", [] { return new CreateOrderScreen; }, loadedWhen(&CreateOrderScreen::isLoading, false),
         typeInto("noteField", "Deliver on Monday")},
        {"expense", [] { return new AddExpenseScreen; }, loadedWhen(&AddExpenseScreen::taxSwitchLoaded, true),
         [](InteractionWindow &window, QWidget *screen) { window.click(screen->findChild<QWidget *>("cashTile")); }},
        {"item", [] { return new AddItemScreen; }, loadedWhen(&AddItemScreen::isLoading, false),
         typeInto("nameField", "Toor Dal")},
        {"customer", [] { return new AddCustomerScreen; }, [](QWidget *) { return true; },
         typeInto("nameField", "Meera Stores")},
        {"supplier", [] { return new AddSupplierScreen; }, [](QWidget *) { return true; },
         typeInto("addressField", "Plot 4, GIDC")},
    };
    for (const Editor &editor : editors) {
        SCOPED_TRACE(editor.name);
        // Each editor gets its own window, because the round ends with the window closed.
        InteractionWindow window;
        Navigator::replaceStack(new QWidget);

        // Untouched: the back arrow leaves at once.
        QPointer<QWidget> untouched = editor.make();
        Navigator::push(untouched);
        WAIT_UNTIL(editor.loaded(untouched), 20000);
        settleEvents();
        ASSERT_NE(shownBackButton(untouched), nullptr);
        window.click(shownBackButton(untouched));
        // The screen may be deleted already or merely taken off the stack, and either counts as
        // left. The null test comes first, so isMounted is not asked about a deleted screen.
        WAIT_UNTIL(untouched.isNull() || !Navigator::isMounted(untouched), 5000);
        EXPECT_EQ(openQuestion(), nullptr);

        // Changed: the back arrow asks; keeping on editing keeps the form.
        QPointer<QWidget> changed = editor.make();
        Navigator::push(changed);
        WAIT_UNTIL(editor.loaded(changed), 20000);
        settleEvents();
        editor.change(window, changed);
        settleEvents();
        // Settles that the edit was noticed before the arrow is pressed; a question that fails to
        // appear is then the arrow's doing, not the edit's.
        ASSERT_TRUE(UnsavedChanges::hasChanges(changed));
        window.click(shownBackButton(changed));
        WAIT_UNTIL(openQuestion() != nullptr, 5000);
        EXPECT_EQ(openQuestion()->findChild<QLabel *>("dialogTitle")->text(), "Discard changes?");
        // Clicked directly, since window.click sends its clicks to the host window and the dialog
        // is another window.
        QTest::mouseClick(openQuestion()->findChild<QWidget *>("cancelButton"), Qt::LeftButton);
        WAIT_UNTIL(openQuestion() == nullptr, 5000);
        settleEvents();
        EXPECT_EQ(Navigator::top(), changed.data());
        EXPECT_TRUE(UnsavedChanges::hasChanges(changed)) << "nothing of the form was lost";

        // The window's close button asks the same; "Discard" then closes it.
        EXPECT_FALSE(window.host.close());
        WAIT_UNTIL(openQuestion() != nullptr, 5000);
        QTest::mouseClick(openQuestion()->findChild<QWidget *>("confirmButton"), Qt::LeftButton);
        // Closing follows from the answer, after the refused close() has returned, so it is waited
        // for.
        WAIT_UNTIL(!window.host.isVisible(), 5000);
    }
}
