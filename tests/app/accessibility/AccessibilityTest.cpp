// The app read as an assistive tool reads it, through Qt's accessibility interface: every
// control has a name it can say, everything clickable can be pressed, a switch or choice card
// does the same from its Toggle action as from the pointer, menus open from their button's
// actions without holding the caller and can be walked, and a suggestion is chosen by selecting
// it.
#include "AwaitTask.h"
#include "TestBackend.h"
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
#include "services/items/ItemService.h"
#include "services/parties/CustomerService.h"
#include "widgets/CalendarDialog.h"
#include "widgets/CircularProgressIndicator.h"
#include "widgets/FormFields.h"
#include "widgets/IconButton.h"
#include "widgets/InputPolicy.h"
#include "widgets/PaymentEntryDialog.h"
#include "widgets/PrimaryButton.h"
#include "widgets/SuggestionList.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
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

// What the node lets a person do: its actions, leaving out the focus move every widget offers.
QStringList usesOf(QAccessibleInterface *node)
{
    QAccessibleActionInterface *actions = node->actionInterface();
    QStringList uses = actions ? actions->actionNames() : QStringList();
    uses.removeAll(QAccessibleActionInterface::setFocusAction());
    return uses;
}

// A control a person uses: a field (read-only ones too: they are read and copied), a box, or
// anything with an action.
bool isControl(QAccessibleInterface *node, const QWidget *widget)
{
    switch (node->role()) {
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
        return true;
    default:
        break;
    }
    return node->state().editable || !usesOf(node).isEmpty() || (widget && looksClickable(widget));
}

// What a screen reader says for the node. On this desktop a combo box's name is its current
// value, so its name proper is the one it was given (or its label's).
QString spokenName(QAccessibleInterface *node, const QWidget *widget)
{
    if (node->role() == QAccessible::ComboBox && widget) {
        if (!widget->accessibleName().isEmpty())
            return widget->accessibleName();
        const auto labels = node->relations(QAccessible::Labelled);
        return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name);
    }
    return node->text(QAccessible::Name);
}

// Whether `text`, drawn by a button or a label with a buddy, holds a lone '&' (which those take
// for a mnemonic mark: it vanishes from the text drawn and from the name read).
bool hasMnemonicMark(QString text)
{
    return text.remove(QStringLiteral("&&")).contains(QLatin1Char('&'));
}

// What an assistive tool could not use in the shown part of `root`: controls without a name it
// can say (a glyph is none), clickable widgets without an action, and texts that lose an '&'.
QStringList accessibilityFaults(QWidget *root)
{
    static const QRegularExpression sayable(QStringLiteral("[\\p{L}\\p{N}]"));
    QStringList faults;
    std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
        if (!node || !node->isValid() || node->state().invisible)
            return;
        auto *widget = qobject_cast<QWidget *>(node->object());
        if (widget && widget->isEnabled() && isControl(node, widget)
            && !spokenName(node, widget).contains(sayable))
            faults << QStringLiteral("control without a name: ") + describe(node) + QStringLiteral(" reads \"")
                          + node->text(QAccessible::Name) + QLatin1Char('"');
        if (widget && widget->isEnabled() && looksClickable(widget) && usesOf(node).isEmpty())
            faults << QStringLiteral("clickable without an action: ") + describe(node);
        if (auto *button = qobject_cast<QAbstractButton *>(widget); button && hasMnemonicMark(button->text()))
            faults << QStringLiteral("button text losing its '&': ") + describe(node);
        if (auto *label = qobject_cast<QLabel *>(widget); label && label->buddy()) {
            QTextDocument shown;
            shown.setHtml(label->text());
            const QString text = label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text())
                                     ? label->text()
                                     : shown.toPlainText();
            if (hasMnemonicMark(text))
                faults << QStringLiteral("label text losing its '&': ") + describe(node);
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

// Whether `open` returns with `menu` open. A call that opened it in a loop of its own would
// return only once it closed: a timer closes it after a while, so such a call fails here.
bool returnsWithMenuOpen(QMenu *menu, const std::function<void()> &open)
{
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, menu, [menu] { menu->close(); });
    rescue.start(3000);
    open();
    const bool shown = menu->isVisible();
    rescue.stop();
    return shown;
}

// The node of `object` under `node`, looked for as an assistive tool walks the tree.
QAccessibleInterface *findNode(QAccessibleInterface *node, const QObject *object)
{
    if (!node || !node->isValid())
        return nullptr;
    if (node->object() == object)
        return node;
    for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface *found = findNode(node->child(i), object))
            return found;
    return nullptr;
}

} // namespace

TEST(Accessibility, AMenuButtonOpensItsMenuWithoutHoldingTheCallerAndTheMenuCanBeWalked)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *button = new QToolButton(&window);
    button->setText(QStringLiteral("\u22EE"));
    layout->addWidget(button);
    auto *menu = new QMenu(button);
    bool edited = false;
    QAction *edit = menu->addAction(QStringLiteral("Edit"));
    QObject::connect(edit, &QAction::triggered, [&] { edited = true; });
    IconButton::attachMenu(button, menu, QStringLiteral("Invoice actions"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), "Invoice actions");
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
        EXPECT_TRUE(returnsWithMenuOpen(menu, open)) << name << " did not come back with the menu open";
        menu->close();
        WAIT_UNTIL(!menu->isVisible(), 3000);
    }
    EXPECT_FALSE(edited) << "opening the menu ran none of its entries";

    // Open, the menu hangs under its button in the tree, and its entry is pressed from there.
    ASSERT_TRUE(returnsWithMenuOpen(menu, [&] { doAction(button, QAccessibleActionInterface::showMenuAction()); }));
    QAccessibleInterface *menuNode = findNode(QAccessible::queryAccessibleInterface(&window), menu);
    ASSERT_TRUE(menuNode) << "the open menu is not in the window's tree";
    QAccessibleInterface *entry = findNode(menuNode, edit);
    ASSERT_TRUE(entry && entry->actionInterface());
    EXPECT_EQ(entry->text(QAccessible::Name), "Edit");
    entry->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    WAIT_UNTIL(edited, 3000);
    menu->close();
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

TEST(Accessibility, TextsWithAnAmpersandShowAndReadAsTheyStand)
{
    QWidget form;
    auto *column = new QVBoxLayout(&form);
    QPlainTextEdit *terms = FormFields::addText(column, QStringLiteral("termsField"), QStringLiteral("Terms & Conditions"),
                                                QStringLiteral("Enter terms and conditions"));
    auto *save = new PrimaryButton(QStringLiteral("Save & Continue"), &form);
    column->addWidget(save);
    QLabel *label = nullptr;
    for (QLabel *candidate : form.findChildren<QLabel *>())
        if (candidate->buddy() == terms)
            label = candidate;
    ASSERT_TRUE(label) << "the field's label is linked to it";
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    EXPECT_EQ(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), "Terms & Conditions");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(terms)->text(QAccessible::Name), "Terms & Conditions");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(save)->text(QAccessible::Name), "Save & Continue");
    EXPECT_EQ(save->label(), "Save & Continue");

    // Drawn as a label of the same text that names no field draws it.
    QLabel plain(&form);
    plain.setFont(label->font());
    plain.setPalette(label->palette());
    plain.setTextFormat(Qt::RichText);
    plain.setText(QStringLiteral("Terms &amp; Conditions"));
    plain.setGeometry(QRect(QPoint(0, 0), label->size()));
    plain.show();
    settleEvents();
    EXPECT_EQ(label->grab().toImage(), plain.grab().toImage()) << "the '&' of the label is drawn as it stands";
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

    // A business with the tax system on, so the screens show their tax controls too.
    void openTaxedBusiness()
    {
        InputPolicy::install(*qobject_cast<QApplication *>(QCoreApplication::instance())); // as the application does
        signIn(newUser(QStringLiteral("owner")));
        const QString businessId = createBusiness(QStringLiteral("Mehta General Store"));
        TestBackend::admin()->exec("UPDATE business_profiles SET tax_system_enabled = true, address = 'MG Road', "
                                   "state = 'Maharashtra', gst_number = '27ABCDE1234F1Z5' WHERE business_id = $1",
                                   {businessId.toUtf8()});
    }

    // Runs the Toggle action of the widget named `name`, as a screen reader or switch access does.
    static void toggle(QWidget *screen, const char *name)
    {
        auto *widget = screen->findChild<QWidget *>(QLatin1String(name));
        ASSERT_TRUE(widget) << name;
        ASSERT_TRUE(doAction(widget, QAccessibleActionInterface::toggleAction())) << name << " offers no Toggle";
    }
};

} // namespace

TEST_F(AccessibleScreens, ChoiceCardsActOnTheirToggleActionAsOnAClick)
{
    openTaxedBusiness();
    auto *expense = new AddExpenseScreen;
    QCoro::Task<QVariant> shown = Navigator::push(expense);
    WAIT_UNTIL(expense->taxSwitchLoaded(), 15000);
    ASSERT_TRUE(expense->taxSwitch());
    const auto checked = [&](const char *name) { return expense->findChild<QAbstractButton *>(name)->isChecked(); };

    toggle(expense, "cashTile");
    WAIT_EQ(expense->sourceAccount().value_or(QString()), QStringLiteral("cash"), 3000);
    EXPECT_TRUE(checked("cashTile"));
    // Toggled again, the chosen card stays chosen: the screen decides what shows.
    toggle(expense, "cashTile");
    settleEvents();
    EXPECT_EQ(expense->sourceAccount().value_or(QString()), "cash");
    EXPECT_TRUE(checked("cashTile"));
    toggle(expense, "nonGstExpenseTile");
    WAIT_EQ(expense->expenseType().value_or(QString()), ExpenseType::nonGst, 3000);
    EXPECT_TRUE(checked("nonGstExpenseTile"));
    EXPECT_FALSE(checked("gstExpenseTile"));
    toggle(expense, "bankTile");
    WAIT_EQ(expense->sourceAccount().value_or(QString()), QStringLiteral("bank"), 3000);
    EXPECT_FALSE(checked("cashTile"));
    Navigator::popTop();

    auto *bill = new PurchaseBillScreen;
    shown = Navigator::push(bill);
    WAIT_UNTIL(!bill->isLoading(), 15000);
    toggle(bill, "gstBillChoice");
    QLabel *title = nullptr;
    WAIT_UNTIL((title = bill->findChild<QLabel *>(QStringLiteral("billTypeTitle"))) != nullptr, 3000);
    EXPECT_EQ(title->text(), "GST Bill");
    Navigator::popTop();
}

TEST_F(AccessibleScreens, EachSectionAndFormCanBeUsedThroughTheAccessibilityInterface)
{
    openTaxedBusiness();
    // Rows in the lists, so their cards and menus are walked too.
    Item item;
    item.name = QStringLiteral("Basmati Rice & Dal");
    item.unitOfMeasure = QStringLiteral("Piece");
    item.sellPrice = 120;
    item.purchasePrice = 90;
    item.stock = 50;
    awaitTask(ItemService::addItem(item));
    Customer customer;
    customer.name = QStringLiteral("Asha & Sons");
    customer.phone = QStringLiteral("9845012345");
    awaitTask(CustomerService::addCustomer(customer));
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
