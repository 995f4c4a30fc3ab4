// Rules every input follows whatever screen made it: the mouse wheel, pasted line breaks and
// number fields, tried through the window on the real screens.
#include "AwaitTask.h"
#include "InteractionWindow.h"
#include "TestBackend.h"
#include "items/ItemsTestWorld.h"
#include "screens/items/AddItemScreen.h"
#include "screens/items/AdjustStockDialog.h"
#include "screens/ledger/LedgerSheets.h"
#include "screens/parties/AddCustomerScreen.h"
#include "services/items/ItemService.h"
#include "services/parties/CustomerService.h"
#include "utils/TypedNumber.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/PaymentEntryDialog.h"
#include "widgets/PrimaryButton.h"
#include "widgets/ToggleSwitch.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A page taller than its window with one of each wheel-driven input in the middle.
struct TallPage {
    // The inputs start without a parent. The layout hands them to the page and setWidget hands the
    // page to the area, so the area ends up owning every widget and is the only one the test has
    // to push.
    QScrollArea *area = new QScrollArea;
    QComboBox *combo = new QComboBox;
    QSpinBox *spin = new QSpinBox;
    QSlider *slider = new QSlider(Qt::Horizontal);

    TallPage()
    {
        // Fixed spacing alone makes about 2400 pixels (300 above, 200 after each input, 1500 at
        // the end), so the page overflows a 400 pixel window whatever height the style gives the
        // inputs.
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->addSpacing(300);
        combo->addItems({"Gujarat", "Haryana", "Kerala"});
        combo->setPlaceholderText("Select state");
        // This has to follow addItems, because filling an empty combo box without a placeholder
        // selects its first entry. From -1, a wheel step down that reached the combo box would
        // move it to 0 and show up in the test.
        combo->setCurrentIndex(-1);
        spin->setRange(0, 100);
        // The middle of the range, so a wheel step in either direction would change the value. At
        // 0 or 100 a step towards the limit would go unnoticed. The slider is set up the same way.
        spin->setValue(50);
        slider->setRange(0, 100);
        slider->setValue(50);
        for (QWidget *input : {static_cast<QWidget *>(combo), static_cast<QWidget *>(spin), static_cast<QWidget *>(slider)}) {
            column->addWidget(input);
            column->addSpacing(200);
        }
        // Leaves room to scroll further down even when the last input is in view. Without it the
        // bar could already be at its maximum and the "page scrolled" check would fail.
        column->addSpacing(1500);
        area->setWidget(page);
        area->setWidgetResizable(true);
    }
};

// Gives the three kinds of input one comparable form: the index for a combo box ("-1" when nothing
// is chosen), the number for the others. Pass only these three kinds, since the last branch casts
// to QSlider without checking.
QString valueOf(const QWidget *input)
{
    if (auto *combo = qobject_cast<const QComboBox *>(input))
        return QString::number(combo->currentIndex());
    if (auto *spin = qobject_cast<const QSpinBox *>(input))
        return QString::number(spin->value());
    return QString::number(static_cast<const QSlider *>(input)->value());
}

} // namespace

// The wheel over a combo box, spin box or slider scrolls the page and leaves the value alone,
// also when the keyboard is on it (as after picking a choice); the page's own scroll bar still
// scrolls.
TEST(AppWideInput, WheelOverAnInputScrollsThePageInstead)
{
    InteractionWindow window(QSize(500, 400));
    auto *page = new TallPage;
    Navigator::push(page->area);
    QScrollBar *bar = page->area->verticalScrollBar();
    // The bar has no range until the page has been laid out in the window, and until then the
    // wheel would have nothing to scroll.
    WAIT_UNTIL(bar->maximum() > 0, 5000);

    const struct {
        const char *name;
        QWidget *input;
    } inputs[] = {{"combo box", page->combo}, {"spin box", page->spin}, {"slider", page->slider}};
    for (const auto &row : inputs) {
        SCOPED_TRACE(row.name);
        // The 150 pixel margin keeps the input away from the top and bottom edges. This call can
        // move the bar itself, so the starting position is read only after it and its events are
        // done.
        page->area->ensureWidgetVisible(row.input, 0, 150);
        settleEvents();
        const QString before = valueOf(row.input);
        const int scrolled = bar->value();
        window.wheel(row.input);
        EXPECT_EQ(valueOf(row.input), before) << "the value changed under the wheel";
        EXPECT_GT(bar->value(), scrolled) << "the page did not scroll";
        // Qt's combo and spin boxes take focus from the wheel by default, so an unchanged value is
        // not enough: the keyboard must not move to an input the user only scrolled past.
        EXPECT_FALSE(row.input->hasFocus()) << "the wheel took the keyboard";
    }

    // The same round with the keyboard on the input. A rule that held back the wheel only from
    // unfocused inputs would pass the first loop and fail here.
    for (const auto &row : inputs) {
        SCOPED_TRACE(row.name);
        page->area->ensureWidgetVisible(row.input, 0, 150);
        row.input->setFocus();
        settleEvents();
        const QString before = valueOf(row.input);
        const int scrolled = bar->value();
        window.wheel(row.input);
        EXPECT_EQ(valueOf(row.input), before) << "the focused input's value changed under the wheel";
        EXPECT_GT(bar->value(), scrolled) << "the page did not scroll over the focused input";
    }

    // QScrollBar and QSlider share the base class QAbstractSlider, so a rule that kept the wheel
    // from every slider-like widget would also stop the scroll bar. This step catches that.
    const int scrolled = bar->value();
    window.wheel(bar);
    EXPECT_GT(bar->value(), scrolled) << "the scroll bar itself scrolls";
}

// The case a shop owner met: scrolling the customer form over the State box.
TEST(AppWideInput, ScrollingTheCustomerFormKeepsSelectState)
{
    // The window is kept low so that the form does not fit and has something to scroll.
    InteractionWindow window(QSize(900, 420));
    auto *form = new AddCustomerScreen;
    Navigator::push(form);
    auto *picker = named<QComboBox>(form, "statePicker");
    auto *scroll = named<QScrollArea>(form, "formScroll");
    ASSERT_TRUE(picker && scroll);
    WAIT_UNTIL(scroll->verticalScrollBar()->maximum() > 0, 5000);
    scroll->ensureWidgetVisible(picker, 0, 120);
    settleEvents();
    const int scrolled = scroll->verticalScrollBar()->value();
    window.wheel(picker);
    window.wheel(picker);
    // Index -1 means no state is chosen. The current text is then empty, as the placeholder a
    // combo box shows does not count as its text.
    EXPECT_EQ(picker->currentIndex(), -1);
    EXPECT_EQ(picker->currentText(), QString());
    EXPECT_GT(scroll->verticalScrollBar()->value(), scrolled);
}

// Text pasted into one-line fields loses its line breaks and tabs; a multi-line field keeps
// them. The saved customer's name is on one line.
TEST(AppWideInput, PastedLineBreaksBecomeSpacesInOneLineFields)
{
    // The last part of this test saves a customer and reads it back through the service, so it
    // needs the backend. The world is declared before the window and therefore outlives it.
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    InteractionWindow window;
    auto *form = new AddCustomerScreen;
    Navigator::push(form);

    // Breaks at either end vanish, while one inside becomes a single space together with the
    // spaces around it: "5 \n 2nd" is kept as "5 2nd". Spaces away from a break stay as they are,
    // so "Ramesh  Kumar" keeps both. The Unicode paragraph separator U+2029 counts as a break too.
    const struct {
        const char *field;
        QString pasted;
        QString kept;
    } rows[] = {
        {"nameField", "Ramesh\nKumar", "Ramesh Kumar"},
        {"nameField", "\r\nRamesh  Kumar\r\n", "Ramesh  Kumar"},
        {"phoneField", "98765\t43210", "98765 43210"},
        {"emailField", "ramesh@example.in\n", "ramesh@example.in"},
        {"gstField", "24AAAAA0000A1Z5 \n 2nd line", "24AAAAA0000A1Z5 2nd line"},
        {"nameField", QString::fromUtf8("Ramesh\u2029Kumar Traders"), "Ramesh Kumar Traders"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.field);
        auto *field = named<QLineEdit>(form, row.field);
        ASSERT_NE(field, nullptr);
        field->setFocus();
        // Paste inserts at the cursor, and some fields appear in several rows, so text left from
        // an earlier row would mix with the new one.
        field->clear();
        QGuiApplication::clipboard()->setText(row.pasted);
        // Sent as the platform's paste shortcut, so the text takes the route a user's paste takes
        // and not that of setText, which is tried further down.
        QTest::keySequence(field, QKeySequence::Paste);
        EXPECT_EQ(field->text(), row.kept);
    }
    auto *address = named<QPlainTextEdit>(form, "addressField");
    address->setFocus();
    QGuiApplication::clipboard()->setText("12 MG Road\nAhmedabad");
    QTest::keySequence(address, QKeySequence::Paste);
    EXPECT_EQ(address->toPlainText(), "12 MG Road\nAhmedabad");
    // Tab leaves the multi-line field for the next one instead of typing a tab into it.
    QTest::keyClick(address, Qt::Key_Tab);
    settleEvents();
    EXPECT_FALSE(address->hasFocus()) << "Tab stayed in the address";
    EXPECT_EQ(address->toPlainText(), "12 MG Road\nAhmedabad");

    // Set from code (a stored value, a drop) takes the same way.
    auto *name = named<QLineEdit>(form, "nameField");
    // This also replaces what the last pasted row left in the field, and it is the name the saved
    // customer is expected to carry at the end.
    name->setText("Ramesh\nKumar\tand Sons");
    EXPECT_EQ(name->text(), "Ramesh Kumar and Sons");

    auto *picker = named<QComboBox>(form, "statePicker");
    picker->setFocus();
    // Down moves from "nothing chosen" to a real entry, and the assert makes sure of it before the
    // form is saved.
    QTest::keyClick(picker, Qt::Key_Down);
    ASSERT_GE(picker->currentIndex(), 0);
    auto *save = named<PrimaryButton>(form, "saveButton");
    named<QScrollArea>(form, "formScroll")->ensureWidgetVisible(save);
    settleEvents();
    // Saving closes the form and may delete it. The guarded pointer turns null in that case, so
    // the wait below tests it first and never asks the Navigator about a dead widget.
    const QPointer<QWidget> closing(form);
    window.click(save);
    WAIT_UNTIL(!closing || !Navigator::isMounted(closing), 15000);
    // One match shows that the click saved the customer once, and the name shows that the cleaned
    // text is what was stored, not just what the field displayed.
    const QList<Customer> saved = awaitTask(CustomerService::getCustomersPaginated(10, "Ramesh")).data;
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first().name, "Ramesh Kumar and Sons");
}

// What a number field reads from a text: a number only where a person would have typed one.
TEST(AppWideInput, NumberTextsAreReadOnlyWhenTheyAreNumbers)
{
    using State = TypedNumber::State;
    using Kind = TypedNumber::Kind;
    // A value goes with Complete only; Empty, Partial, Invalid and TooLarge all give none, so an
    // empty field is not read as 0. Both groupings are accepted, 1,25,000 and 1,234,567, but
    // "12,50" is Partial and gives neither 12.5 nor 1250. The limit is ten million million:
    // 9999999999999.99 passes, while 10000000000000 is TooLarge with or without commas.
    const struct {
        QString text;
        Kind kind;
        State state;
        std::optional<double> value;
    } rows[] = {
        {"1250", Kind::Decimal, State::Complete, 1250},
        {" 1,250.50 ", Kind::Decimal, State::Complete, 1250.5},
        {"1,25,000", Kind::Decimal, State::Complete, 125000},
        {"12.", Kind::Decimal, State::Complete, 12},
        {".5", Kind::Decimal, State::Complete, 0.5},
        {"", Kind::Decimal, State::Empty, std::nullopt},
        {"1,", Kind::Decimal, State::Partial, std::nullopt},
        {".", Kind::Decimal, State::Partial, std::nullopt},
        {"1e3", Kind::Decimal, State::Invalid, std::nullopt},
        {"12.5.6", Kind::Decimal, State::Invalid, std::nullopt},
        {"abc", Kind::Decimal, State::Invalid, std::nullopt},
        {"-5", Kind::Decimal, State::Invalid, std::nullopt},
        {"+5", Kind::Decimal, State::Invalid, std::nullopt},
        {"12,34,567.25", Kind::Decimal, State::Complete, 1234567.25},
        {"1,234,567", Kind::Whole, State::Complete, 1234567},
        // Commas that do not group: a European "12,50" is never 1250.
        {"12,50", Kind::Money, State::Partial, std::nullopt},
        {"12,5", Kind::Decimal, State::Partial, std::nullopt},
        {"1,2500", Kind::Decimal, State::Partial, std::nullopt},
        {"1234,567", Kind::Decimal, State::Partial, std::nullopt},
        {"1,2,500", Kind::Decimal, State::Partial, std::nullopt},
        {"1,250.", Kind::Decimal, State::Complete, 1250},
        {"1,25.50", Kind::Money, State::Partial, std::nullopt},
        {"1,,000", Kind::Decimal, State::Invalid, std::nullopt},
        {",100", Kind::Decimal, State::Invalid, std::nullopt},
        {"1.5,0", Kind::Decimal, State::Invalid, std::nullopt},
        {"1 000", Kind::Decimal, State::Invalid, std::nullopt},
        {"0x1A", Kind::Decimal, State::Invalid, std::nullopt},
        {"inf", Kind::Decimal, State::Invalid, std::nullopt},
        {"1234567890123456", Kind::Decimal, State::TooLarge, std::nullopt},
        {"99,99,99,99,99,999.99", Kind::Money, State::Complete, 9999999999999.99},
        {"10000000000000", Kind::Money, State::TooLarge, std::nullopt},
        {"1,00,00,00,00,00,000", Kind::Decimal, State::TooLarge, std::nullopt},
        {"100000000000000000000", Kind::Money, State::TooLarge, std::nullopt},
        {"10000000000000", Kind::Whole, State::TooLarge, std::nullopt},
        {QString::fromUtf8("१२३"), Kind::Decimal, State::Invalid, std::nullopt},
        {"14", Kind::Whole, State::Complete, 14},
        {"1,000", Kind::Whole, State::Complete, 1000},
        {"14.5", Kind::Whole, State::Invalid, std::nullopt},
    };
    // Both functions run on every row so that they cannot drift apart: a text that check does not
    // call Complete must not get a number from parse. Comparing optionals also tells "no value"
    // from a value of 0.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(TypedNumber::check(row.text, row.kind), row.state);
        EXPECT_EQ(TypedNumber::parse(row.text, row.kind), row.value);
    }
}

// What a field says of a text it cannot take, in the words of the form.
TEST(AppWideInput, NumberFieldsSayWhatIsWrongInTheUsersWords)
{
    using Kind = TypedNumber::Kind;
    const QString notANumber = "Price must be a number, like 1250 or 1,250.50.";
    const QString notWhole = "Credit Due Days must be a whole number, like 14.";
    // 10 lakh crore is 10 x 100,000 x 10,000,000, a 1 with 13 zeros. The limit itself is refused,
    // so 9999999999999.99 in the rows below is still accepted.
    const QString tooLarge = "Price is too large: it must be less than 10 lakh crore (1,00,00,00,00,00,000).";
    // An empty answer means no complaint: "12." reads as 12, and blanks count as nothing entered.
    // Unfinished texts such as "." or "12,50" get the same words as plain typos. "1e20" is refused
    // for its letter, not its size, so it is not called too large.
    const struct {
        QString text;
        const char *label;
        Kind kind;
        QString says;
    } rows[] = {
        {"abc-5", "Price", Kind::Money, notANumber},
        {"-5", "Credit Due Days", Kind::Whole, notWhole},
        {"1e20", "Price", Kind::Money, notANumber},
        {"12.", "Price", Kind::Money, ""},
        {"12,50", "Price", Kind::Money, notANumber},
        {".", "Price", Kind::Money, notANumber},
        {"100000000000000000000", "Price", Kind::Money, tooLarge},
        {"10000000000000", "Price", Kind::Money, tooLarge},
        {"9999999999999.99", "Price", Kind::Money, ""},
        {"  ", "Price", Kind::Money, ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(TypedNumber::refusal(row.text, row.label, row.kind), row.says);
    }
}

// On the screens: a typo cannot be typed or pasted into a number field, the field says why, and
// a typo that got in anyway stops the save with the field's name instead of saving 0.
TEST(AppWideInput, NumberFieldsRefuseTyposAndSayWhy)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    InteractionWindow window;
    auto *form = new AddItemScreen;
    Navigator::push(form);
    // The fields are used only once the form has finished loading, so that loading cannot
    // interfere with what the test types.
    WAIT_UNTIL(!form->isLoading(), 15000);

    // Pasting is all or nothing, typing goes key by key. Pasted "1e3" leaves the field empty,
    // while typed "1e3" loses only the "e" and becomes "13"; typed "12.5.6" loses its second point
    // and becomes "12.56". The complaint stays up although the keys after the refused one were
    // accepted.
    const struct {
        const char *field;
        const char *label;
        bool paste;
        QString input;
        QString kept;
        const char *says; // after the label; nothing said when empty
    } rows[] = {
        {"purchasePriceField", "Purchase Price", true, "1e3", "", " must be a number"},
        {"purchasePriceField", "Purchase Price", false, "1e3", "13", " must be a number"},
        {"sellPriceField", "Sell Price", false, "12.5.6", "12.56", " must be a number"},
        {"sellPriceField", "Sell Price", true, " 1,250.50\n", "1,250.50", ""},
        {"openingStockField", "Opening Stock", false, "abc", "", " must be a number"},
        {"lowStockAlertField", "Low Stock Alert", true, "-4", "", " must be a number"},
        {"lowStockAlertField", "Low Stock Alert", false, "-4", "4", " must be a number"},
        // Past the server's limit: kept as typed or pasted, never cut to fewer digits, and said.
        {"sellPriceField", "Sell Price", false, "100000000000000000000", "100000000000000000000", " is too large"},
        {"purchasePriceField", "Purchase Price", true, "10000000000000", "10000000000000", " is too large"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.field) + " <- " + row.input.toStdString());
        auto *field = named<QLineEdit>(form, row.field);
        ASSERT_NE(field, nullptr);
        field->setFocus();
        field->clear();
        // Cleared after the field and before the input, so a message from the row before can
        // neither satisfy this row's check nor break a row that expects silence.
        MessageBar::clear(form);
        if (row.paste) {
            QGuiApplication::clipboard()->setText(row.input);
            QTest::keySequence(field, QKeySequence::Paste);
        } else {
            QTest::keyClicks(field, row.input);
        }
        EXPECT_EQ(field->text(), row.kept);
        // Only the start of the message is compared here; the saves below compare whole sentences.
        if (*row.says)
            EXPECT_TRUE(MessageBar::currentText(form).startsWith(QString::fromLatin1(row.label) + row.says))
                << MessageBar::currentText(form).toStdString();
        else
            EXPECT_EQ(MessageBar::currentText(form), "");
    }

    // A figure past the limit, typed in full, is refused at saving in the same words.
    named<QLineEdit>(form, "nameField")->setText("Huge Price Item");
    // A valid purchase price leaves the sell price as the figure for the save to complain about.
    named<QLineEdit>(form, "purchasePriceField")->setText("100");
    auto *huge = named<QLineEdit>(form, "sellPriceField");
    huge->setFocus();
    huge->clear();
    QTest::keyClicks(huge, "100000000000000000000");
    // Typing the figure has already raised the same message. It is wiped so that the one read
    // after the click can only come from the save.
    MessageBar::clear(form);
    auto *saveHuge = named<PrimaryButton>(form, "saveButton");
    form->findChild<QScrollArea *>()->ensureWidgetVisible(saveHuge);
    settleEvents();
    window.click(saveHuge);
    EXPECT_EQ(MessageBar::currentText(form), TypedNumber::tooLarge("Sell Price"));
    // Pending events run before the search, so a save started by mistake gets the chance to reach
    // the backend and be found.
    settleEvents();
    EXPECT_TRUE(awaitTask(ItemService::getItemsPaginated(10, "Huge Price")).items.isEmpty());

    // A typo set from outside the keyboard is caught at saving.
    named<QLineEdit>(form, "nameField")->setText("Typo Check Item");
    named<QLineEdit>(form, "purchasePriceField")->setText("100");
    // setText does not pass through the key-by-key refusal: typed, this text would end as "12.56",
    // but set from code it stays whole and only the check at saving can stop it.
    named<QLineEdit>(form, "sellPriceField")->setText("12.5.6");
    auto *save = named<PrimaryButton>(form, "saveButton");
    form->findChild<QScrollArea *>()->ensureWidgetVisible(save);
    settleEvents();
    window.click(save);
    EXPECT_EQ(MessageBar::currentText(form), "Sell Price must be a number, like 1250 or 1,250.50.");
    settleEvents();
    // The form must stay open with the user's entries after a refused save, and the search by name
    // shows that no item was stored.
    EXPECT_TRUE(Navigator::isMounted(form));
    EXPECT_TRUE(awaitTask(ItemService::getItemsPaginated(10, "Typo Check")).items.isEmpty());

    // The adjust sheet's quantity.
    Item item;
    // The sheet is only typed into and never saved, so the item needs no stored counterpart.
    item.id = 0;
    item.name = "Sheet";
    item.unitOfMeasure = "Piece";
    auto *sheet = new AdjustStockDialog(item);
    Navigator::push(sheet);
    auto *quantity = named<QLineEdit>(sheet, "quantityField");
    quantity->setFocus();
    QTest::keyClicks(quantity, "abc");
    // Each letter is refused on its own, so nothing at all is left in the field.
    EXPECT_EQ(quantity->text(), "");
    EXPECT_EQ(MessageBar::currentText(sheet), "Adjustment Quantity must be a number, like 1250 or 1,250.50.");
}

// Enter on the focused button presses it outside dialogs, whatever kind of button it is, as Space
// does; in a dialog Enter keeps running only the explicit default.
TEST(AppWideInput, EnterPressesTheFocusedButtonOutsideDialogs)
{
    InteractionWindow window;
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    // Each handler adds its own word, so the list shows which buttons were pressed, in what order
    // and how often.
    QStringList pressed;
    auto *push = new QPushButton(QStringLiteral("Share"), page);
    QObject::connect(push, &QPushButton::clicked, [&] { pressed << "push"; });
    auto *tool = new QToolButton(page);
    tool->setText(QStringLiteral("Edit"));
    QObject::connect(tool, &QToolButton::clicked, [&] { pressed << "tool"; });
    auto *primary = new PrimaryButton(QStringLiteral("Save Item"), page);
    primary->setOnPressed([&] { pressed << "primary"; });
    auto *toggle = new ToggleSwitch(page);
    // The switch reports its new state. It starts off, so one press adds "on"; an Enter handled
    // twice would add "off" as well and break the comparison.
    QObject::connect(toggle, &ToggleSwitch::toggled, [&](bool on) { pressed << (on ? "on" : "off"); });
    for (QWidget *button : std::initializer_list<QWidget *>{push, tool, primary, toggle})
        column->addWidget(button);
    column->addStretch();
    QCoro::Task<QVariant> shown = Navigator::push(page);
    WAIT_UNTIL(page->isVisible(), 5000);

    for (QWidget *button : std::initializer_list<QWidget *>{push, tool, primary, toggle}) {
        button->setFocus();
        WAIT_UNTIL(button->hasFocus(), 3000);
        // The key goes to the window and not to the button, so it reaches the focused widget the
        // way a real key press does, through any handling the application puts in between.
        QTest::keyClick(window.host.windowHandle(), Qt::Key_Return);
        settleEvents();
    }
    EXPECT_EQ(pressed, QStringList({"push", "tool", "primary", "on"}));

    // Declared after the window that owns it, so the dialog is destroyed first and the window does
    // not try to delete an object on the stack.
    QDialog dialog(&window.host);
    auto *buttons = new QVBoxLayout(&dialog);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
    // Push buttons in a QDialog are auto-default, so in plain Qt a focused Cancel would take over
    // Enter. Marking OK as the default lets the test show that focus does not change which button
    // Enter runs.
    ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    QStringList answered;
    QObject::connect(cancel, &QPushButton::clicked, [&] { answered << "cancel"; });
    QObject::connect(ok, &QPushButton::clicked, [&] { answered << "ok"; });
    dialog.show();
    // A widget only has keyboard focus while its window is active, so focusing Cancel before this
    // could leave the next wait hanging until it times out.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    cancel->setFocus();
    WAIT_UNTIL(cancel->hasFocus(), 3000);
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
    settleEvents();
    EXPECT_EQ(answered, QStringList{"ok"}) << "in a dialog Enter runs the explicit default only";
    Navigator::popTop();
}

// A figure past the server's limit stays as typed in a sheet's amount or quantity, and the
// sheet's action says it is too large rather than taking a smaller figure or asking for "a valid
// amount".
TEST(AppWideInput, ASheetSaysAFigurePastTheLimitIsTooLarge)
{
    InteractionWindow window;
    Item item;
    item.id = 0;
    item.name = "Sheet";
    item.unitOfMeasure = "Piece";
    // Each sheet is built by a function, so it comes into being only when its turn comes and just
    // one is open at a time. The payment sheet is opened for 500, yet the expected words are about
    // the limit and not about that sum.
    const struct {
        const char *name;
        std::function<QWidget *()> make;
        const char *field;
        const char *action;
        QString says;
    } sheets[] = {
        {"adjust stock", [&] { return new AdjustStockDialog(item); }, "quantityField", "saveButton",
         TypedNumber::tooLarge("Adjustment Quantity")},
        {"receive payment", [] { return new PaymentEntryDialog("Receive Payment", "INV-0001", 500, "Receive"); },
         "amountField", "confirmButton", TypedNumber::tooLarge("Amount")},
        {"cash entry", [] { return new AccountEntryDialog("Add Entry", "Cash", "in"); }, "amountField",
         "confirmButton", TypedNumber::tooLarge("Amount")},
    };
    for (const auto &sheet : sheets) {
        SCOPED_TRACE(sheet.name);
        // Guarded because popping, or an action that wrongly closes the sheet, may delete it. The
        // checks below look at the pointer before they use it.
        QPointer<QWidget> shown = sheet.make();
        QCoro::Task<QVariant> closing = Navigator::push(shown);
        WAIT_UNTIL(Navigator::top() == shown, 5000);
        settleEvents();
        auto *field = named<QLineEdit>(shown, sheet.field);
        auto *action = named<QAbstractButton>(shown, sheet.action);
        ASSERT_TRUE(field && action);
        field->setFocus();
        QTest::keyClicks(field, "100000000000000000000");
        // All 21 digits must still be there. A field that cut the figure to fit would leave a
        // smaller amount that the action could accept.
        EXPECT_EQ(field->text(), "100000000000000000000");
        // Removes what typing may have said, so the message awaited below is the action's own
        // answer.
        MessageBar::clear(shown);
        window.click(action);
        WAIT_EQ(MessageBar::currentText(shown), sheet.says, 5000);
        EXPECT_TRUE(shown && Navigator::top() == shown) << "the sheet closed on a figure it cannot hold";
        // The sheet is gone before the next one opens, so the check for the top of the Navigator
        // starts afresh in each round.
        Navigator::pop(shown);
        WAIT_UNTIL(!shown || !Navigator::isMounted(shown), 5000);
    }
}
