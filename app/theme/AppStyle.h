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
    FormPage,           // a page on the page colour whose every field takes the forms' look
    FieldsWithin,       // a container whose every field takes the forms' look
    Ink,          // a text in its "tone"
    LedgerPill,         // a small rounded word on its "tone"'s tint
    LedgerBadge,        // a loan's status on its page, a little wider than a pill
    LedgerGlyph,        // an entry's glyph on its "tone"'s tint
    LedgerAvatar,       // a person's initial in a round of their loan's "tone"
    LedgerAccountGlyph, // an account's glyph on the ledger's front page
    LedgerAccountCard,  // an account's card on the ledger's front page
    LedgerCard,         // a ledger card: an entry made by hand, an expense, a due document
    LedgerQuietCard,    // an entry the system made
    LedgerSummary,      // a total over a list, tinted in its "tone"
    LedgerOpeningCard,  // an opening balance entry, tinted in its "tone"
    LedgerLoanCard,     // a loan in a list, bordered in its "tone"
    LedgerLoanPanel,    // the head of a loan's page, tinted in its "tone"
    LedgerAction,       // an account action in its "tone"
    LedgerFilledAction, // a loan's action, filled with its "tone"
    LedgerTab,          // a tab of an account's sections, filled while chosen
    LedgerSave,         // the opening balance's save
    LedgerNoteSave,     // an entry note's save
    LedgerSheet,        // a ledger bottom sheet, its fields rounded
    LedgerSheetTitle,
    LedgerSheetSubtitle,
    LedgerSheetLabel,   // the label above a sheet's field
    LedgerPrefix,       // "Rs" before an amount field, the amount owed
    LedgerRoute,        // the from and to of a transfer
    LedgerSheetCancel,
    LedgerUseFull,      // fills the amount owed
    LedgerChip,         // a choice in a sheet, filled in its "tone" while chosen
    PartyIntro,         // the line under the parties' title
    PartyCaption,       // the word over a count
    PartyFigure,        // a count in large type
    PartySearchBox,     // the rounded box around the search field, which draws no frame of its own
    PartyQuiet,         // a muted line that keeps the label's own background
    PartyListTitle,     // "Customers", "Archived Suppliers"
    PartyButton,        // a tab or button, "filled" in the brand colour
    PartyEmptyBox,      // the dashed box of an empty list
    PartyEmptyGlyph,
    PartyEmptyTitle,
    PartyIcon,          // a party's glyph on a chip-coloured square
    PartyName,
    PartyDetails,       // phone, email, GST under the name
    PartyTags,
    PartyAction,        // a square glyph button on a party's card
    PartyDocumentRow,   // a document of the party; its border takes the brand colour with the focus
    PartyFormHeading,
    PartyDialog,
    PartyDialogTitle,
    PartyDialogChoice,  // a flat word button in its "tone"
    BusinessBadge,      // an action card's glyph on a chip-coloured square
    BusinessGlyphBox,   // the large glyph in a white rounded box over a start page
    BusinessPreview,    // a chip-coloured box showing a number or name as it will print
    BusinessImagePreview, // the logo or signature as stored, or the words saying there is none
    BusinessRemove,     // a flat word button in the error colour
    DangerCard,         // the deletion pages' warning box
    DangerLine,         // the deletion pages' error on a light red ground
    TeamNote,           // a line of guidance on a chip-coloured ground
    TeamWideNote,       // the same with more room around it
    TeamPreset,         // an access preset, its border in the brand colour while "selected"
    TeamGlyphRound,     // a glyph in a chip-coloured round
    TeamRule,           // the upright line between the team's counts
    TeamAvatar,         // a member's initial on the ground of their "status"
    TeamCode,           // an invite code in a bordered box
    TaxRemove,          // a tax rate's delete glyph
    TaxSheetClose,      // the add-tax sheet's round close button
    TaxNote,            // what a tax rate splits into
    AppMark,            // the app's letter, or a member's, on the brand's gradient; rounder while "large"
    AuthLink,           // a flat link in the brand colour under the sign-in form
    AuthDecoration,     // the dark panel beside the sign-in form
    AuthBack,           // the code page's back arrow
    AuthResend,         // "Resend code", underlined while it can be pressed
    ReportSheetEntry,   // a choice in a report's PDF sheet, shaded on hover
    ReportExportButton, // "PDF" in a report's title bar
    AlertTile,          // a glyph tile on the error colour
    NetWorthCard,       // the dashboard's one dark card
    StatusChip,         // a bill's payment "status" on its tint
    QuickAddButton,     // the round brand-coloured button floating over the dashboard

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
    PurchaseSuggestions, // the purchase editor's supplier and item suggestions, warmer than the others
    PriceTypeChoice,    // a purchase line's "Inclusive" / "Exclusive", filled while checked

    // Quotations, orders and document lines (SalesSheet.cpp).
    NumberBadge,    // a document number's "Auto" / "Manual" badge
    NumberMark,     // the tick after a typed document number; a cross while "taken"
    Linked,         // the line saying a stored customer was linked
    StatusInk,      // words on a document's status band, in its "tone"
    DangerOutlined, // a white button outlined and written in red: deleting
    SalesTab,       // a tab of the order list; filled while "chosen"
    StatusBand,     // a document's status band, tinted by its "tone"
    ToneChip,       // a small status word on its tint, by "tone"
    StatBox,        // a quotation list's figure box, tinted by "tone"
    QuoteTab,       // a tab of the quotation list; green while "chosen"
    ToneOutlined,   // a white button outlined and written in its "tone"

    // The online store and a party's page (StoreSheet.cpp).
    StoreTag,          // a small rounded word on its "tone"'s light tint: an order's status, a category, stock
    StoreStatusBand,   // an online order's status band, tinted and bordered in its "tone"
    StoreInk,          // words in an online order status's "tone"
    StoreAction,       // a status change or the conversion, filled in its "tone", muted while disabled
    StorePlainConfirm, // a question's confirming word in plain dark type, where the answer loses nothing
    StoreShare,        // a sharing button, a glyph over a word, in its "tone"
    StoreThemeCard,    // a storefront theme's card; tinted and bordered in its "tone" while "selected"
    StoreThemeGlyph,   // a theme's glyph in white on its "tone"
    StoreThemeTick,    // the chosen theme's tick in its "tone"
    StoreBanner,       // the banner's picture on the chip colour, and what lies on it
    StoreSync,         // a sync button filled in the brand colour, muted while disabled

};
Q_ENUM_NS(Look)

// Gives `widget` the look; a widget already shown takes it at once.
void mark(QWidget *widget, Look look);
// The same in a tone the look's rules name ("accepted", "open", ...).
void mark(QWidget *widget, Look look, const QString &tone);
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
QString storeSheet();

} // namespace AppStyle
