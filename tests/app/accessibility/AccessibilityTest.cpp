// The app read as an assistive tool reads it, through Qt's accessibility interface: every
// editable field has a name, everything clickable can be pressed, menus open from their button's
// actions and the keyboard, and a suggestion is chosen by selecting it.
#include "WidgetTest.h"
#include "WorkspaceFixture.h"
#include "desktop/DesktopShell.h"
#include "desktop/HomeShell.h"
#include "screens/invoices/CreateInvoiceScreen.h"
#include "screens/items/AddItemScreen.h"
#include "screens/ledger/LedgerSheets.h"
#include "screens/orders/CreateOrderScreen.h"
#include "screens/parties/PartyFormScreen.h"
#include "screens/purchases/AddExpenseScreen.h"
#include "screens/purchases/PurchaseBillScreen.h"
#include "screens/quotations/CreateQuotationScreen.h"
#include "screens/taxes/TaxesScreen.h"
#include "widgets/CalendarDialog.h"
#include "widgets/CircularProgressIndicator.h"
#include "widgets/IconButton.h"
#include "widgets/PaymentEntryDialog.h"
#include "widgets/SuggestionList.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <functional>

namespace {

QString describe(QAccessibleInterface *node)
{
    QObject *object = node->object();
    const QString name = object ? object->objectName() : QString();
    return QStringLiteral("%1 \"%2\"").arg(object ? QString::fromLatin1(object->metaObject()->className()) : "?",
                                           name);
}

// Whether `widget` shows itself as clickable: a button, or the pointing hand over it.
bool looksClickable(const QWidget *widget)
{
    if (qobject_cast<const QAbstractButton *>(widget))
        return true;
    return widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor;
}

// What an assistive tool could not use in the shown part of `root`: editable fields without a
// name, clickable widgets without an action.
QStringList accessibilityFaults(QWidget *root)
{
    QStringList faults;
    std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
        if (!node || !node->isValid() || node->state().invisible)
            return;
        auto *widget = qobject_cast<QWidget *>(node->object());
        const bool editable = node->state().editable || node->role() == QAccessible::EditableText
                              || node->role() == QAccessible::ComboBox;
        if (widget && editable && !node->state().readOnly && node->text(QAccessible::Name).trimmed().isEmpty())
            faults << QStringLiteral("field without a name: ") + describe(node);
        if (widget && widget->isEnabled() && looksClickable(widget)) {
            QAccessibleActionInterface *actions = node->actionInterface();
            if (!actions || actions->actionNames().isEmpty())
                faults << QStringLiteral("clickable without an action: ") + describe(node);
        }
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(root));
    return faults;
}

// Runs `action` of `widget`'s interface; false when it does not offer it.
bool doAction(QWidget *widget, const QString &action)
{
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(widget);
    QAccessibleActionInterface *actions = node ? node->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(action))
        return false;
    actions->doAction(action);
    return true;
}

// Whether `open` shows `menu`: looked at while it is open (it runs its own loop), then closed.
bool opensMenu(QMenu *menu, const std::function<void()> &open)
{
    bool shown = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, menu, [&] {
        if (menu->isVisible()) {
            shown = true;
            menu->close();
        }
    });
    look.start(20);
    open();
    waitUntil([&] { return shown; }, 3000);
    look.stop();
    menu->close();
    return shown;
}

} // namespace

TEST(Accessibility, AMenuButtonOpensItsMenuFromEachOfItsActionsAndTheKeyboard)
{
    QWidget window;
    auto *button = new QToolButton(&window);
    button->setText(QStringLiteral("\u22EE"));
    auto *menu = new QMenu(button);
    bool edited = false;
    QObject::connect(menu->addAction(QStringLiteral("Edit")), &QAction::triggered, [&] { edited = true; });
    IconButton::attachMenu(button, menu);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const std::pair<const char *, std::function<void()>> ways[] = {
        {"show-menu action", [&] { EXPECT_TRUE(doAction(button, QAccessibleActionInterface::showMenuAction())); }},
        {"press action", [&] { EXPECT_TRUE(doAction(button, QAccessibleActionInterface::pressAction())); }},
        {"Space", [&] {
             button->setFocus();
             QTest::keyClick(button, Qt::Key_Space);
         }},
        {"click", [&] { QTest::mouseClick(button, Qt::LeftButton); }},
    };
    for (const auto &[name, open] : ways) {
        EXPECT_TRUE(opensMenu(menu, open)) << name << " did not open the menu";
    }
    EXPECT_FALSE(edited) << "opening the menu ran none of its entries";
    menu->actions().first()->trigger();
    EXPECT_TRUE(edited);
}

TEST(Accessibility, ASuggestionIsChosenBySelectionOrActivationButNotByTheKeysHighlight)
{
    SuggestionList list;
    QStringList chosen;
    QObject::connect(&list, &SuggestionList::chosen, [&](const QString &text) { chosen << text; });
    list.setSuggestions({QStringLiteral("Grocery"), QStringLiteral("Dairy"), QStringLiteral("Bakery")});
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));

    // The keys move the highlight without choosing.
    list.setCurrentRow(0);
    list.setCurrentRow(1);
    settleEvents();
    EXPECT_TRUE(chosen.isEmpty()) << chosen.join(", ").toStdString();

    // An assistive tool selects a row through its cell.
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(&list);
    ASSERT_TRUE(table);
    QAccessibleInterface *bakery = nullptr;
    for (int i = 0; i < table->childCount(); ++i)
        if (table->child(i)->text(QAccessible::Name) == QLatin1String("Bakery"))
            bakery = table->child(i);
    ASSERT_TRUE(bakery && bakery->actionInterface());
    bakery->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    WAIT_UNTIL(!chosen.isEmpty(), 3000);
    EXPECT_EQ(chosen, QStringList{"Bakery"});

    // Activation (Enter on the list, a double click) chooses as a click does.
    chosen.clear();
    emit list.itemActivated(list.item(0));
    WAIT_UNTIL(!chosen.isEmpty(), 3000);
    EXPECT_EQ(chosen, QStringList{"Grocery"});
}

namespace {

class AccessibleScreens : public WorkspaceFixture {
protected:
    // Waits until nothing under the host shows a spinner, so loaded rows are walked too.
    bool loaded()
    {
        return waitUntil([&] {
            for (auto *spinner : host->findChildren<CircularProgressIndicator *>())
                if (spinner->isVisible())
                    return false;
            return true;
        }, 15000);
    }

    void expectUsable(const QString &screen)
    {
        settleEvents();
        EXPECT_TRUE(loaded()) << screen.toStdString() << " kept its spinner";
        const QStringList faults = accessibilityFaults(&*host);
        EXPECT_TRUE(faults.isEmpty()) << screen.toStdString() << ":\n  " << faults.join("\n  ").toStdString();
    }
};

} // namespace

TEST_F(AccessibleScreens, EachSectionAndFormCanBeUsedThroughTheAccessibilityInterface)
{
    signIn(newUser(QStringLiteral("owner")));
    createBusiness(QStringLiteral("Mehta General Store"));
    auto *shell = qobject_cast<HomeShell *>(openGate());
    ASSERT_TRUE(shell) << "the gate showed " << pageName().toStdString();
    ASSERT_TRUE(shell->desktopShell());

    const QStringList sections{"Dashboard", "Items",  "Billing", "Orders",  "Receive Payment", "Quotations",
                               "Customers & Suppliers", "Taxes",   "Ledger",  "Expenses",        "Reports",
                               "Team",      "Settings"};
    for (const QString &section : sections) {
        // The sidebar row is pressed as an assistive tool presses it.
        QWidget *row = nullptr;
        WAIT_UNTIL((row = shell->findChild<QWidget *>(QStringLiteral("navItem:") + section)) != nullptr, 5000);
        ASSERT_TRUE(doAction(row, QAccessibleActionInterface::pressAction())) << section.toStdString();
        WAIT_EQ(shell->shownSection(), section, 5000);
        expectUsable(section);
    }

    // The title bar's "New Invoice" opens the invoice editor.
    QWidget *newInvoice = shell->findChild<QWidget *>(QStringLiteral("newInvoiceButton"));
    ASSERT_TRUE(newInvoice);
    ASSERT_TRUE(doAction(newInvoice, QAccessibleActionInterface::pressAction()));
    WAIT_UNTIL(qobject_cast<CreateInvoiceScreen *>(Navigator::top()), 5000);
    expectUsable(QStringLiteral("invoice editor"));
    Navigator::popTop();

    WAIT_UNTIL(!qobject_cast<CreateInvoiceScreen *>(Navigator::top()), 5000);

    const std::pair<QString, std::function<QWidget *()>> forms[] = {
        {"Add Item", [] { return new AddItemScreen; }},
        {"Add Expense", [] { return new AddExpenseScreen; }},
        {"Purchase Bill", [] { return new PurchaseBillScreen; }},
        {"Create Quotation", [] { return new CreateQuotationScreen; }},
        {"Create Order", [] { return new CreateOrderScreen; }},
        {"Add Customer", [] { return new PartyFormScreen(Customer(), false); }},
        {"Add Supplier", [] { return new PartyFormScreen(Supplier(), false); }},
        {"Receive Payment sheet", [] { return new PaymentEntryDialog("Receive Payment", "INV-0001", 500, "Receive"); }},
        {"Cash entry sheet", [] { return new AccountEntryDialog("Add Entry", "Cash", "in"); }},
        {"Transfer sheet", [] { return new TransferDialog("cash_to_bank"); }},
    };
    for (const auto &[name, make] : forms) {
        QWidget *form = make();
        QCoro::Task<QVariant> shown = Navigator::push(form);
        WAIT_UNTIL(Navigator::top() == form, 5000);
        expectUsable(name);
        Navigator::popTop();
        WAIT_UNTIL(Navigator::top() != form, 5000);
    }

    // Windows of their own: the calendar and the tax template sheet.
    const std::pair<QString, std::function<QDialog *()>> dialogs[] = {
        {"Calendar", [&] {
             return CalendarDialog::open(&*host, "due", "Due date", QDate(2026, 1, 1), QDate(2027, 1, 1),
                                         QDate(2026, 6, 1), [](QDate) {});
         }},
        {"Add Tax sheet", [&] {
             auto *sheet = new AddTaxSheet(&*host);
             sheet->setAttribute(Qt::WA_DeleteOnClose);
             sheet->open();
             return static_cast<QDialog *>(sheet);
         }},
    };
    for (const auto &[name, open] : dialogs) {
        QPointer<QDialog> dialog = open();
        WAIT_UNTIL(dialog->isVisible(), 5000);
        settleEvents();
        const QStringList faults = accessibilityFaults(dialog);
        EXPECT_TRUE(faults.isEmpty()) << name.toStdString() << ":\n  " << faults.join("\n  ").toStdString();
        dialog->close();
    }
}
