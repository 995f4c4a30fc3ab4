#pragma once

#include <QObject>
#include <QString>

class QWidget;

// The looks the application's one style sheet gives by role. A widget takes a look by its
// "look" property (mark), so it keeps its own object name for finders, and the colours come
// from AppColors in one place instead of a style sheet per widget.
namespace AppStyle {
Q_NAMESPACE

// A look's name in the sheet is its enumerator's, first letter small: Card is [look="card"].
enum Look {
    Page,           // a screen's background
    Transparent,    // a scroll area or body over the page
    TitleBar,       // the white bar with the back arrow and the title
    BackArrow,      // the title bar's back arrow
    Card,           // a white card with a light border
    SectionTitle,   // the heading of a card
    FieldLabel,     // the label above a field
    Text,           // plain dark text
    Muted,          // hints, explanations
    Help,           // the small muted line under a field
    Divider,        // a one-pixel line between parts
    Success,        // a line saying something went right
    OutlinedButton, // a white button with a light border
    ChoiceCard,     // a large outlined button with a title and a line, left aligned
    Field,          // line, multi-line and combo fields drawn as the forms draw them
    TapCard,        // a card that answers a tap: its border takes the brand colour on hover
    Tile,           // a glyph on a rounded chip-coloured square, leading a card
    Hint,           // a rounded chip-coloured box with a line of guidance
    Warning,        // a rounded light red box with an error
    Chip,           // a small rounded action with a word or two; a checkable one filled while chosen
    GlyphButton,    // a flat round button showing one glyph, shaded on hover

    // Lists, parties, ledgers, the business's own pages, the store and the dashboard (RecordsSheet.cpp).

    // Items, invoices, purchases, the shell and the shared widgets (DocumentsSheet.cpp).
    SheetHandleBar,   // the small grey bar a sheet is dragged by
    SheetClose,       // a sheet's round outlined close button
    CodeBox,          // one large digit box of a code
    TextAction,       // a dialog's borderless word in the brand colour
    DangerTextAction, // the same in the error colour, for what cannot be undone
    PickerTitle,      // a picker's heading
    FilledButton,     // a rounded button filled in the brand colour, faded while disabled
    BrandButton,      // a screen's main action along its bottom, filled in the brand colour
    TitleAction,      // a glyph beside a screen's title, shaded round on hover
    SidebarScrollBar, // the dark sidebar's thin scroll bar
    CardListViewport, // a card list's viewport: it and what it holds show the page through, unless
                      // a rule by name or a later look fills them
    ErrorText,        // a line saying what failed
    BrandText,        // a figure or glyph in the brand colour
    SecondaryText,    // the grey-brown label of a label and value row
    AlarmText,        // a count or amount that needs attention (out of stock, unpaid)
    PendingText,      // a partly paid status
    HeroCaption,      // the caption on a dark hero card
    HeroValue,        // the figure on a dark hero card
    HeroNote,         // the small line under it
    ItemTile,         // an item's glyph on a chip-coloured rounded square
    SoftBadge,        // a small brown word on the chip colour ("Archived")
    LiveTag,          // a small green word on light green ("Live")
    MoreButton,       // a card's borderless "more" glyph opening a menu
    ModeCard,         // a large left-aligned choice, outlined in the brand colour while chosen
    ChoiceTile,       // a tile with a title and a line, warm while chosen
    DeleteGlyph,      // a borderless red bin
    RuleLine,         // a drawn line in the border colour
    WarmScroll,       // a scroll area whose content is all on the warm page colour but for its own fills
    SummaryFigure,    // a label or figure of a totals summary: "muted" or plain, larger while "emphasised"
    DocumentCard,     // an invoice's or a bill's card in a list, darker while "selected"
    SegmentTab,       // one of a pair of tabs, filled dark while "selected"
    CollectionTab,    // a collection tab, green while "selected"
    CollectionChip,   // a small word on a tint, the "tone" naming which
    CollectionPrimary,  // the green main action of a collection card
    CollectionOutlined, // a button outlined in the colour its "tone" names

    // Quotations, orders and document lines (SalesSheet.cpp).
    NumberBadge,    // a document number's "Auto" / "Manual" badge
    NumberMark,     // the tick after a typed document number; a cross while "taken"
    Linked,         // the line saying a stored customer was linked
    StatusInk,      // words on a document's status band, in its "tone"
    DangerOutlined, // a white button outlined and written in red: deleting
    SalesTab,       // a tab of the order list; filled while "chosen"

};
Q_ENUM_NS(Look)

// Gives `widget` the look; a widget already shown takes it at once.
void mark(QWidget *widget, Look look);
// Sets a property the sheet's rules select on (a state such as "selected", a "tone") and has
// the widget drawn again by the rules that now match.
void setState(QWidget *widget, const char *property, const QVariant &value);

// `rules` with each colour name written as @name (@brand, @border, ...) replaced by the
// theme's colour of that name in AppColors::named.
QString withColours(QString rules);

// The rules for every look, from the theme's colours; part of the application's sheet.
QString sheet();
QString recordsSheet();
QString documentsSheet();
QString salesSheet();

} // namespace AppStyle
