/*
 * Puts together the style sheet text for the shared widgets, the shell and the item, invoice and
 * purchase screens, and hands it out as one string. The fixed rules are constant text; the rules
 * that repeat one block over a row of similar selectors are built in loops. Colours stand in the
 * text as @names, which Qt style sheets do not know, so the joined text goes through withColours
 * before it is returned. Widgets are picked by class, object name or dynamic property (look, tone,
 * selected). Qt does not restyle a widget when such a property changes later, so code that changes
 * one must repolish the widget.
 */
#include "AppStyle.h"

#include <QStringList>

namespace {

// The shared widgets: sheets, dialogs, pickers, the message bar, buttons.
const char *widgetRules =
    // First, so that the looks after it, and rules by name, fill what they fill inside a card list.
    "QWidget[look=\"cardListViewport\"], QWidget[look=\"cardListViewport\"] * { background: transparent; }"
    "BottomSheet > QFrame#bottomSheetPanel { background: @surface; border-top-left-radius: 20px;"
    " border-top-right-radius: 20px; }"
    "QScrollArea#bottomSheetScroll, QScrollArea#bottomSheetScroll > QWidget > QWidget { background: @surface; }"
    "QFrame[look=\"sheetHandleBar\"] { background: @border; border-radius: 2px; }"
    "QPushButton[look=\"sheetClose\"] { border: 1px solid @border; border-radius: 18px; background: @surface; }"
    "QPushButton[look=\"textAction\"] { border: none; background: transparent; color: @brand; font-weight: 600; }"
    "QPushButton[look=\"dangerTextAction\"] { border: none; background: transparent; color: @error; font-weight: 600; }"
    "QLabel[look=\"pickerTitle\"] { font-size: 16pt; font-weight: 700; color: @text; }"
    "DateRangePicker QLabel#rangeSummary { color: @brand; font-size: 11pt; font-weight: 600; }"
    "QPushButton[look=\"filledButton\"] { background: @brand; color: @onBrand; border-radius: 12px; font-weight: 600; }"
    "QPushButton[look=\"filledButton\"]:disabled { background: @faded; }"
    "QPushButton[look=\"brandButton\"] { background: @brand; color: @onBrand; border: none; border-radius: 10px;"
    " padding: 9px 16px 9px 16px; font-weight: 600; }"
    "QPushButton[look=\"brandButton\"]:disabled { background: @brand; color: @onBrand; }"
    "QPushButton[look=\"titleAction\"], QToolButton[look=\"titleAction\"] { border: none; background: transparent;"
    " font-size: 20px; color: @text; }"
    "QPushButton[look=\"titleAction\"]:hover, QToolButton[look=\"titleAction\"]:hover { background: @chip;"
    " border-radius: 20px; }"
    "QPushButton[look=\"titleAction\"]:disabled, QToolButton[look=\"titleAction\"]:disabled { color: @muted; }"
    "QLabel[look=\"errorText\"] { color: @error; background: transparent; border: none; }"
    "QWidget#MessageBar { background: @text; border-radius: 8px; }"
    "QWidget#MessageBar QLabel { color: @onBrand; font-size: 14px; background: transparent; }"
    "SuggestionList { background: @surface; border: 1px solid @border; border-radius: 10px; }"
    "SuggestionList::item { padding: 6px; color: @text; border-bottom: 1px solid @chip; }"
    "SuggestionList::item:hover, SuggestionList::item:selected { background: @chip; color: @text; }"
    // The payment sheet: white, with its fields lightly filled.
    "QWidget#paymentEntryDialog, QWidget#paymentEntryPage { background: @surface; }"
    "QWidget#paymentEntryDialog QLineEdit, QWidget#paymentEntryDialog QPlainTextEdit,"
    " QWidget#paymentEntryDialog QComboBox { background: @fieldFill; border: 1px solid @border; border-radius: 10px;"
    " padding: 8px 10px; color: @text; }"
    "QWidget#paymentEntryDialog QLineEdit:focus, QWidget#paymentEntryDialog QPlainTextEdit:focus,"
    " QWidget#paymentEntryDialog QComboBox:focus { border: 1px solid @brand; }"
    "QWidget#paymentEntryDialog QPushButton#closeButton { border: 1px solid @border; border-radius: 8px;"
    " background: @surface; }"
    "QWidget#paymentEntryDialog QFrame#dueBox { background: @page; border: 1px solid @border; border-radius: 12px; }"
    "QWidget#paymentEntryDialog QFrame#sheetFooter { background: @surface; border-top: 1px solid @border; }"
    "QWidget#paymentEntryDialog QPushButton#cancelButton { background: @surface; border: 1px solid @border;"
    " border-radius: 14px; color: @text; font-weight: 600; }"
    "QWidget#BootstrapErrorScreen QPushButton#retryButton { padding: 10px 16px; }";

// The shell: the narrow layout's app bar and drawer, the desktop sidebar and title bar.
const char *shellRules =
    "AppBarFrame > QWidget#appBar { background: @surface; border-bottom: 1px solid @border; }"
    "AppBarFrame > QWidget#appBar > QPushButton#menuButton { border: none; background: transparent; font-size: 20px;"
    " color: @text; padding: 6px 10px; }"
    "AppBarFrame > QWidget#drawerScrim { background: rgba(0,0,0,0.38); }"
    "DrawerItem > QLabel#selectedDot { background: @brand; border-radius: 3px; }"
    "DrawerItem > QLabel#newTag { background: rgba(192,139,94,0.16); border-radius: 6px; padding: 1px 6px; }"
    "AppDrawer QLabel#appIcon { background: @surface; border: 1px solid @border; border-radius: 10px; }"
    "DesktopNavItem > QLabel#navBadge { background: rgba(107, 90, 78, 0.45); border-radius: 6px; padding: 1px 6px; }"
    "QScrollArea#sidebarList { background: transparent; }"
    "QScrollBar[look=\"sidebarScrollBar\"]:vertical { width: 6px; background: transparent; }"
    "QScrollBar[look=\"sidebarScrollBar\"]::handle:vertical { background: rgba(255,255,255,0.15); border-radius: 3px; }"
    "QScrollBar[look=\"sidebarScrollBar\"]::add-line:vertical, QScrollBar[look=\"sidebarScrollBar\"]::sub-line:vertical"
    " { height: 0; }"
    "DesktopSidebar QLabel#connectedDot { background: @online; border-radius: 4px; }"
    "DesktopSidebar QLabel#appIcon { background: @brand; border-radius: 8px; color: @onBrand; }"
    "SidebarToggleButton { background: rgba(255,255,255,0.06); color: @sidebarText; border: 1px solid"
    " rgba(255,255,255,0.10); border-radius: 8px; font-size: 16px; padding: 0; }"
    "SidebarToggleButton:hover { background: rgba(255,255,255,0.14); color: @onBrand;"
    " border-color: rgba(255,255,255,0.30); }"
    "QWidget#DesktopTitlebar { background: @surface; border-bottom: 1px solid @border; }"
    "DesktopTitlebar QWidget#businessPill { background: @page; border: 1px solid @border; border-radius: 16px; }"
    "DesktopTitlebar QLabel#businessPillInitial { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 @brand,"
    " stop:1 @brandLight); border-radius: 5px; color: @onBrand; }"
    "DesktopTitlebar QLabel#userSquare { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 @brand,"
    " stop:1 @brandLight); border-radius: 8px; color: @onBrand; }"
    "QWidget#memberCard[tone=\"dark\"] { background: rgba(255,255,255,0.05); border-radius: 10px; }"
    "QWidget#memberCard[tone=\"dark\"] QLabel#memberTag { background: rgba(192,139,94,0.18); border-radius: 5px;"
    " padding: 1px 6px; }"
    "QWidget#memberCard[tone=\"light\"] { background: rgba(107,90,78,0.08); border-radius: 10px; }"
    "QWidget#memberCard[tone=\"light\"] QLabel#memberTag { background: rgba(107,90,78,0.14); border-radius: 5px;"
    " padding: 1px 6px; }"
    // The business switcher, dark in the sidebar and light in the drawer.
    "BusinessSwitcher[tone=\"dark\"] QFrame#businessSwitcher { background: rgba(255,255,255,0.06); border-radius: 12px; }"
    "BusinessSwitcher[tone=\"dark\"] QLabel#businessInitial[active=\"true\"] { background: @brand; border-radius: 8px;"
    " color: @onBrand; }"
    "BusinessSwitcher[tone=\"dark\"] QLabel#businessInitial[active=\"false\"] { background: rgba(255,255,255,0.10);"
    " border-radius: 8px; color: @onBrand; }"
    "BusinessSwitcher[tone=\"dark\"] QWidget#businessDropdown { background: @sidebarDropdown; border-radius: 12px; }"
    "BusinessSwitcher[tone=\"dark\"] QFrame[activeRow=\"true\"] { background: rgba(107,90,78,0.35); border-radius: 8px; }"
    "BusinessSwitcher#businessSwitcherFrame { background: @surface; border: 1px solid @border; border-radius: 12px; }"
    "BusinessSwitcher#businessSwitcherFrame[open=\"true\"] { border: 1px solid @faded; }"
    "BusinessSwitcher[tone=\"light\"] QLabel#businessInitial[active=\"true\"] { background: qlineargradient(x1:0, y1:0,"
    " x2:1, y2:1, stop:0 @brand, stop:1 @brandLight); border-radius: 8px; color: @onBrand; }"
    "BusinessSwitcher[tone=\"light\"] QLabel#businessInitial[active=\"false\"] { background: @chip; border-radius: 8px;"
    " color: @secondaryText; }";

// Items, invoices and purchases.
const char *screenRules =
    "QLabel[look=\"brandText\"] { color: @brand; background: transparent; border: none; }"
    "QLabel[look=\"secondaryText\"] { color: @subtleText; background: transparent; border: none; }"
    "QLabel[look=\"alarmText\"] { color: @alarm; background: transparent; border: none; }"
    "QLabel[look=\"pendingText\"] { color: @pending; background: transparent; border: none; }"
    "QLabel[look=\"heroCaption\"] { color: @heroCaption; background: transparent; border: none; }"
    "QLabel[look=\"heroValue\"] { color: @onBrand; background: transparent; border: none; }"
    "QLabel[look=\"heroNote\"] { color: @heroNote; background: transparent; border: none; }"
    "QLabel[look=\"itemTile\"] { background: @chip; border-radius: 10px; color: @brand; }"
    "QLabel[look=\"softBadge\"] { background: @chip; color: @brand; border: none; border-radius: 8px; padding: 2px 8px; }"
    "QLabel[look=\"liveTag\"] { color: @success; background: @successTint; border-radius: 8px; padding: 2px 8px; }"
    "QToolButton[look=\"moreButton\"] { border: none; font-size: 18px; color: @text; }"
    "QToolButton[look=\"moreButton\"]::menu-indicator { image: none; }"
    "QPushButton[look=\"modeCard\"] { text-align: left; padding: 10px 14px; background: @surface;"
    " border: 1px solid @border; border-radius: 14px; color: @text; }"
    "QPushButton[look=\"modeCard\"]:checked { background: @brandTint; border: 2px solid @brand; }"
    "QPushButton[look=\"choiceTile\"] { background: @surface; border: 1px solid @tileBorder; border-radius: 12px; }"
    "QPushButton[look=\"choiceTile\"]:checked { background: @tileChosen; border: 2px solid @tileAccent; }"
    "QPushButton[look=\"deleteGlyph\"] { border: none; font-size: 16px; color: @deleteRed; }"
    "SuggestionList[look=\"purchaseSuggestions\"] { background: @surface; border: 1px solid @tileBorder;"
    " border-radius: 10px; }"
    "SuggestionList[look=\"purchaseSuggestions\"]::item { padding: 6px; border-bottom: 1px solid @suggestionRule;"
    " color: @text; }"
    "SuggestionList[look=\"purchaseSuggestions\"]::item:hover, SuggestionList[look=\"purchaseSuggestions\"]::item:selected"
    " { background: @suggestionHover; color: @text; }"
    "QPushButton[look=\"priceTypeChoice\"] { border: 1px solid @choiceBorder; border-radius: 8px; padding: 6px 12px;"
    " background: @surface; }"
    "QPushButton[look=\"priceTypeChoice\"]:checked { background: @tileAccent; color: @surface; }"
    "QFrame[look=\"ruleLine\"] { color: @border; }"
    "QLabel[look=\"summaryFigure\"] { color: @text; }"
    "QLabel[look=\"summaryFigure\"][muted=\"true\"] { color: @muted; }"
    "QLabel[look=\"summaryFigure\"][emphasised=\"true\"] { font-size: 17px; font-weight: 700; }"
    "QFrame[look=\"documentCard\"] { background: @surface; border: 1px solid @border; border-radius: 14px; }"
    "QFrame[look=\"documentCard\"][selected=\"true\"] { background: @chip; border: 1.3px solid @text; }"
    "QPushButton[look=\"segmentTab\"] { background: @surface; color: @text; border: 1px solid @border;"
    " border-radius: 10px; padding: 9px; font-weight: 600; }"
    "QPushButton[look=\"segmentTab\"][selected=\"true\"] { background: @text; color: @surface; }"
    "QPushButton[look=\"collectionTab\"] { background: @surface; color: @text; border: 1px solid @border;"
    " border-radius: 10px; padding: 8px; font-weight: 600; }"
    "QPushButton[look=\"collectionTab\"][selected=\"true\"] { background: @successTint; color: @success;"
    " border: 1px solid @success; }"
    "QLabel[look=\"collectionChip\"] { border-radius: 8px; padding: 3px 8px; }"
    "QLabel[look=\"collectionChip\"][tone=\"plain\"] { background: @chip; color: @text; }"
    "QLabel[look=\"collectionChip\"][tone=\"partial\"] { background: @chip; color: @clay; }"
    "QLabel[look=\"collectionChip\"][tone=\"alarm\"] { background: @alarmTint; color: @alarm; }"
    "QLabel[look=\"collectionChip\"][tone=\"amber\"] { background: @amberTint; color: @amber; }"
    "QLabel[look=\"collectionChip\"][tone=\"success\"] { background: @successTint; color: @success; }"
    "QLabel[look=\"collectionChip\"][tone=\"note\"] { background: @amberTint; color: @text; }"
    "QLabel[look=\"collectionChip\"][tone=\"brand\"] { background: @brand; color: @surface; }"
    "QPushButton[look=\"collectionPrimary\"] { background: @successTint; color: @success; border: none;"
    " border-radius: 10px; padding: 9px 14px; font-weight: 600; }"
    "QPushButton[look=\"collectionPrimary\"]:disabled { background: @chip; color: @muted; }"
    "QPushButton[look=\"collectionOutlined\"] { background: @surface; border-radius: 10px; padding: 8px 12px;"
    " font-weight: 600; }"
    "QPushButton[look=\"collectionOutlined\"][tone=\"brand\"] { color: @brand; border: 1px solid @brand; }"
    "QPushButton[look=\"collectionOutlined\"][tone=\"amber\"] { color: @amber; border: 1px solid @amber; }"
    "QPushButton[look=\"collectionOutlined\"][tone=\"alarm\"] { color: @alarm; border: 1px solid @alarm; }"
    "QPushButton[look=\"collectionOutlined\"][tone=\"plain\"] { color: @text; border: 1px solid @text; }"
    "QPushButton[look=\"collectionOutlined\"]:disabled { color: @muted; border-color: @muted; }"
    // Everything in a warm scroll area takes the page colour (cards included); its transparent
    // page, a hero card and an outlined button keep their own fills.
    "QScrollArea[look=\"warmScroll\"] > QWidget#qt_scrollarea_viewport,"
    " QScrollArea[look=\"warmScroll\"] > QWidget#qt_scrollarea_viewport * { background: @page; }"
    "QScrollArea[look=\"warmScroll\"] > QWidget#qt_scrollarea_viewport > QWidget[look=\"transparent\"]"
    " { background: transparent; }"
    "QScrollArea[look=\"warmScroll\"] > QWidget#qt_scrollarea_viewport QFrame#heroStockCard { background: @text;"
    " border-radius: 16px; }"
    "QScrollArea[look=\"warmScroll\"] > QWidget#qt_scrollarea_viewport QFrame#heroStockCard QLabel"
    " { background: transparent; }"
    "QScrollArea[look=\"warmScroll\"] > QWidget#qt_scrollarea_viewport QPushButton[look=\"outlinedButton\"]"
    " { background: @surface; }"
    // One of a kind, by name.
    "QWidget#itemsScreen, QWidget#adjustStockDialog { background: @page; }"
    "QWidget#itemsScreen QLineEdit#searchField { padding-left: 30px; }"
    "QWidget#itemsScreen QFrame[look=\"card\"] { background: @surface; }"
    "QWidget#itemsScreen QFrame#itemsBottomBar { background: @surface; border-top: 1px solid @border; }"
    "QWidget#adjustStockDialog QFrame#sheetFooter { background: @surface; border-top: 1px solid @border; }"
    "QWidget#adjustStockDialog QPushButton#rateChip { background: @chip; border: none; border-radius: 14px;"
    " padding: 6px 12px; color: @text; }"
    "QWidget#addItemScreen QLabel#imagePreview { background: @page; border: 1px dashed @border; border-radius: 12px;"
    " color: @muted; }"
    "QWidget#addItemScreen QPushButton#removeImageButton { background: @text; color: @onBrand; border-radius: 16px; }"
    "QWidget#lowStockItemsScreen QPushButton#lowStockCard { background: @surface; border: 1px solid @border;"
    " border-radius: 14px; text-align: left; }"
    "QScrollArea#billingScroll, QWidget#billingHolder, QWidget#billingBody { background: transparent; }"
    "QScrollArea#receiveScroll, QWidget#receiveBody { background: transparent; }"
    "QFrame#reviewFooter { background: @surface; border-top: 1px solid @border; }";

// A code's digit boxes, by their names too: a form's rule for its fields must not pad them.
QString codeBoxRules()
{
    // Collects selectors rather than whole rules, so that the boxes can share a single declaration
    // block. Joining a list also puts the separator between entries only; a comma left over before
    // the opening brace would make the selector list invalid.
    QStringList boxes;
    // Object names count from zero: i = 0 gives QLineEdit#otpBox0[look="codeBox"] and the last
    // pass, i = 5, gives the same with otpBox5. A field must have both the name and the look to
    // match, so a box named otpBox6, or one without the look property, would get none of these
    // sizes. The limit here and the names given to the boxes have to change together.
    for (int i = 0; i < 6; ++i)
        boxes << QStringLiteral("QLineEdit#otpBox%1[look=\"codeBox\"]").arg(i);
    // Both parts of the selector are needed to win the padding. A form's "QWidget#addItemScreen
    // QLineEdit" weighs one name and two types; a box weighs one name, one property and one type.
    // A property counts for more than a type, so padding: 0 beats the form's 8px 10px even though
    // fieldRules is added later. With the name alone, or the look alone, the box would weigh less
    // than the form's rule and be padded. Border and fill are not set here and come from whatever
    // other rules match the box.
    return boxes.join(QStringLiteral(", ")) + QStringLiteral(" { font-size: 22px; font-weight: 700; padding: 0; }");
}

// The screens whose line, multi-line and combo fields are drawn as the forms draw them.
QString fieldRules()
{
    // To give another screen these fields, add its object name here; the rules below then cover
    // its line, multi-line and combo fields together. The list must not be empty, or the first
    // rule would begin with a bare comma. paymentEntryDialog has field rules of its own in
    // widgetRules, filled with @fieldFill instead of @surface. Added here, it would match two sets
    // of equal weight, and this one, coming later, would replace that fill.
    const QStringList screens{QStringLiteral("QWidget#itemsScreen"), QStringLiteral("QWidget#adjustStockDialog"),
                              QStringLiteral("QWidget#addItemScreen")};
    // Repeats the screen in front of the field for each entry, because a comma starts a wholly new
    // selector: "QWidget#itemsScreen, QWidget#addItemScreen QLineEdit" would style the items
    // screen itself. Called with QLineEdit, it returns "QWidget#itemsScreen QLineEdit,
    // QWidget#adjustStockDialog QLineEdit, QWidget#addItemScreen QLineEdit". It borrows the list
    // by reference, so it must not outlive this function.
    const auto within = [&](const QString &field) {
        QStringList selectors;
        // The space between the two parts means "anywhere below", so a field matches however
        // deeply layouts and containers nest it. Without it the text would run together as
        // QWidget#itemsScreenQLineEdit, which is just another object name. A state travels with
        // the argument: QLineEdit:focus stays attached to the field, so the rule asks whether the
        // field has focus and not the screen.
        for (const QString &screen : screens)
            selectors << screen + QLatin1Char(' ') + field;
        // The result has no comma at either end. Whoever lines up several results must put ", "
        // between them and follow the last one with a block.
        return selectors.join(QStringLiteral(", "));
    };
    // Makes three rules. The first gives nine selectors, three field types on three screens, their
    // full look. The second matches the same nine in focus and recolours the border; the width
    // stays 1px, so the text does not shift, and radius and padding still come from the first. The
    // third is for combo boxes only: disabled line and multi-line fields keep the ordinary look
    // here. A state adds weight, so the later two win over the first in any order. The items
    // screen's searchField rule names two objects and so outweighs the 10px left padding with its
    // 30px.
    return within(QStringLiteral("QLineEdit")) + QStringLiteral(", ") + within(QStringLiteral("QPlainTextEdit"))
           + QStringLiteral(", ") + within(QStringLiteral("QComboBox"))
           + QStringLiteral(" { background: @surface; border: 1px solid @border; border-radius: 10px;"
                            " padding: 8px 10px; color: @text; }")
           + within(QStringLiteral("QLineEdit:focus")) + QStringLiteral(", ") + within(QStringLiteral("QPlainTextEdit:focus"))
           + QStringLiteral(", ") + within(QStringLiteral("QComboBox:focus")) + QStringLiteral(" { border: 1px solid @brand; }")
           + within(QStringLiteral("QComboBox:disabled")) + QStringLiteral(" { color: @muted; background: @page; }");
}

} // namespace

// Items, invoices, purchases, the shell and the shared widgets: the rules of their looks.
QString AppStyle::documentsSheet()
{
    // Where two selectors weigh the same, the later one wins, so the order of the pieces counts.
    // The cardListViewport rule in widgetRules ties with looks such as itemTile in screenRules,
    // one property and one type each; as itemTile comes later, it keeps its @chip fill inside a
    // card list. The constants are read as Latin-1, so they should hold plain ASCII: a UTF-8
    // character would turn into several wrong ones. Colours are filled in once, over the whole
    // text. @brand is also the start of @brandLight, so a plain replacement of the short name in
    // one piece would damage the longer one.
    return withColours(QString::fromLatin1(widgetRules) + QString::fromLatin1(shellRules) + codeBoxRules()
                       + fieldRules() + QString::fromLatin1(screenRules));
}
