/*
 * Builds the style sheet text for quotations, orders and sale line cards. Two helpers spread a
 * rule's selectors over the sales screens or the sale line card, and a table of tones yields one
 * block of rules per tone. salesSheet() joins these with its fixed rules and passes the whole
 * through withColours(), so colours are written as @ names up to that point. Widgets are matched
 * by object name and by properties such as look, tone and taken; Qt reads these when it polishes a
 * widget, so a property changed later may need the widget restyled.
 */
#include "AppStyle.h"

#include <QStringList>

namespace {

// Each of `selectors` inside each of the quotation and order lists and editors, as one
// selector list.
QString inSalesScreens(const QStringList &selectors)
{
    QStringList within;
    // A comma separates whole selectors in a style sheet, so the screen is repeated before each
    // one; a prefix put before a joined list would confine only its first entry. Four screens and
    // three field selectors give 12 entries, beginning with "#quotationsScreen QLineEdit". An
    // empty list gives empty text, which would leave the block after it without a selector.
    for (const char *screen : {"#quotationsScreen", "#ordersScreen", "#createQuotationScreen", "#createOrderScreen"})
        for (const QString &selector : selectors)
            within << QLatin1String(screen) + QLatin1Char(' ') + selector;
    return within.join(QStringLiteral(", "));
}

// Each of `selectors` inside a sale line's card, as one selector list.
QString inSaleLineCard(const QStringList &selectors)
{
    QStringList within;
    // Each selector gets its own prefix here too, so cards of another kind are not touched by any
    // entry of the list.
    for (const QString &selector : selectors)
        within << QStringLiteral("DocumentLineCard[kind=\"sale\"] ") + selector;
    return within.join(QStringLiteral(", "));
}

// The looks drawn in a status's colours: its words, its chip, its band, a figure box and an
// outlined action, for every tone a document's status or figure takes.
QString tonedRules()
{
    // The name is matched against a widget's tone property; ink and tint are colour names without
    // their @, which is put on in the loop below.
    struct Tone {
        const char *name, *ink, *tint;
    };
    // Tones may share colours: accepted and done both use salesYes on doneTint, expired and open
    // both use openInk on openTint. A new tone needs one row here, with colour names that
    // withColours() can resolve.
    static const Tone tones[] = {
        {"draft", "draftInk", "draftTint"},        {"sent", "sentInk", "sentTint"},
        {"accepted", "salesYes", "doneTint"},      {"rejected", "salesNo", "rejectedTint"},
        {"expired", "openInk", "openTint"},        {"converted", "convertedInk", "convertedTint"},
        {"open", "openInk", "openTint"},           {"done", "salesYes", "doneTint"},
        {"total", "salesBadge", "pickedTint"},     {"action", "actionInk", "surface"},
    };
    QString rules;
    for (const Tone &tone : tones) {
        // For draft this is [tone="draft"]. It follows the look selector without a space, so both
        // must hold for the same widget; a space would look for a widget inside it.
        const QString is = QStringLiteral("[tone=\"%1\"]").arg(QLatin1String(tone.name));
        const QString ink = QLatin1Char('@') + QLatin1String(tone.ink), tint = QLatin1Char('@') + QLatin1String(tone.tint);
        // %1 is the tone selector, %2 the ink and %3 the tint; one arg() call fills them all,
        // repeated numbers included. For sent the first rule starts
        // QLabel[look="statusInk"][tone="sent"] { color: @sentInk. The band and the figure box
        // take only the tint.
        rules += QStringLiteral("QLabel[look=\"statusInk\"]%1 { color: %2; background: transparent; border: none; }"
                                "QLabel[look=\"toneChip\"]%1 { color: %2; background: %3; border-radius: 8px; padding: 2px 8px; }"
                                "QFrame[look=\"statusBand\"]%1 { background: %3; border-radius: 14px; }"
                                "QFrame[look=\"statBox\"]%1 { background: %3; border-radius: 12px; }"
                                "QPushButton[look=\"toneOutlined\"]%1 { color: %2; border: 1px solid %2; border-radius: 10px;"
                                " padding: 8px; background: @surface; }")
                     .arg(is, ink, tint);
    }
    return rules;
}

} // namespace

// Quotations, orders and document lines: the rules of their looks.
QString AppStyle::salesSheet()
{
    // The lists' and editors' fields, and the quotation editor's suggestions; named by the
    // screen, so they win over the general field rules (an error state included) as a style
    // sheet on the screen did.
    const QString fields = inSalesScreens({QStringLiteral("QLineEdit"), QStringLiteral("QPlainTextEdit"), QStringLiteral("QComboBox")});
    // The state belongs to each selector: adding :focus after the finished field list would reach
    // only its last entry, and the other fields would show the brand border all the time.
    const QString focused =
        inSalesScreens({QStringLiteral("QLineEdit:focus"), QStringLiteral("QPlainTextEdit:focus"), QStringLiteral("QComboBox:focus")});
    // The plain block sets the full look and the state blocks change only what differs: focus
    // replaces the border, while radius and padding stay as they were. A selector with a state is
    // more specific, so it wins over the plain one.
    const QString editorRules =
        fields + QStringLiteral(" { background: @surface; border: 1px solid @border; border-radius: 10px; padding: 8px 10px;"
                                " color: @text; }")
        + focused + QStringLiteral(" { border: 1px solid @brand; }") + inSalesScreens({QStringLiteral("QComboBox:disabled")})
        + QStringLiteral(" { color: @muted; background: @page; }")
        + QStringLiteral("#createQuotationScreen QPushButton#customerSuggestion, #createQuotationScreen QPushButton#itemSuggestion"
                         " { text-align: left; padding: 6px 10px; background: @surface; border: 1px solid @border;"
                         " border-radius: 8px; }")
        + QStringLiteral("#quotationsBottomBar, #ordersBottomBar { background: @surface; border-top: 1px solid @border; }");
    // A sale line's card (the invoice editor's).
    const QString lineCard =
        QStringLiteral("DocumentLineCard[kind=\"sale\"]#lineCard { background: @surface; border: 1px solid @border;"
                       " border-radius: 12px; }")
        + inSaleLineCard({QStringLiteral("QLabel#lineName")})
        + QStringLiteral(" { font-size: 15px; font-weight: 700; color: @text; }")
        + inSaleLineCard({QStringLiteral("QLabel#lineSku"), QStringLiteral("QLabel#lineUnit"), QStringLiteral("QLabel#lineStock"),
                          QStringLiteral("QLabel#lineTax"), QStringLiteral("QLabel#lineHsn")})
        + QStringLiteral(" { color: @muted; }")
        + inSaleLineCard({QStringLiteral("QLabel#lineRate"), QStringLiteral("QLabel#lineQty"), QStringLiteral("QLabel#lineTaxRate")})
        + QStringLiteral(" { color: @text; }") + inSaleLineCard({QStringLiteral("QLabel#lineTotal")})
        + QStringLiteral(" { background: @chip; border-radius: 6px; padding: 2px 6px; font-weight: 700; color: @text; }")
        + inSaleLineCard({QStringLiteral("QLabel#lineFigureHeader")}) + QStringLiteral(" { color: @muted; font-size: 11px; }")
        + inSaleLineCard({QStringLiteral("QLabel#unitChip")})
        + QStringLiteral(" { background: @chip; border-radius: 8px; padding: 4px 8px; }")
        + inSaleLineCard({QStringLiteral("QToolButton#removeLine"), QStringLiteral("QToolButton#decreaseQty"),
                          QStringLiteral("QToolButton#increaseQty")})
        + QStringLiteral(" { border: 1px solid @border; border-radius: 8px; background: @surface; color: @text; font-size: 16px; }");
    // tonedRules() is added inside the call because its text holds @ names too. In the rules
    // below, a state such as [taken="true"] adds an attribute to its base selector and so outranks
    // it, giving only the values that change: a taken numberMark turns to salesNo and keeps its
    // transparent background.
    return withColours(editorRules + lineCard + QStringLiteral(
        "QLabel[look=\"numberBadge\"] { color: @salesBadge; background: transparent; border: none; }"
        "QLabel[look=\"numberMark\"] { color: @salesYes; background: transparent; border: none; }"
        "QLabel[look=\"numberMark\"][taken=\"true\"] { color: @salesNo; }"
        "QFrame#numberCard[taken=\"true\"] { border-color: @salesNo; }"
        "QLabel[look=\"linked\"] { color: @salesYes; background: transparent; border: none; }"
        // An order's invoice card, the quotation's converted banner, bars and alternate lines.
        "OrderDetailScreen QFrame#invoiceCard, QuotationDetailScreen QFrame#convertedBanner"
        " { background: @doneTint; border-radius: 14px; }"
        "QuotationDetailScreen QFrame#appBar { background: @surface; border-bottom: 1px solid @border; }"
        "QuotationDetailScreen QFrame#detailBottomBar { background: @surface; border-top: 1px solid @border; }"
        "QuotationDetailScreen QFrame#lineRow[alt=\"true\"] { background: @altRowTint; border: none; }"
        "QPushButton[look=\"dangerOutlined\"] { color: @salesNo; border: 1px solid @salesNo; border-radius: 10px;"
        " padding: 8px; background: @surface; }"
        // The quotation list's tabs.
        "QPushButton[look=\"quoteTab\"] { background: @surface; color: @quietTab; border: 1px solid @border;"
        " border-radius: 16px; padding: 6px 14px; }"
        "QPushButton[look=\"quoteTab\"][chosen=\"true\"] { background: @doneTint; color: @salesYes;"
        " border: 1px solid @salesYes; font-weight: 600; }"
        // The order list's tabs and cards.
        "QPushButton[look=\"salesTab\"] { background: @surface; color: @salesBadge; border: 1px solid @border;"
        " border-radius: 10px; padding: 8px; }"
        "QPushButton[look=\"salesTab\"][chosen=\"true\"] { background: @salesBadge; color: @surface; }"
        "PressableCard#orderCard { background: @surface; border: 1px solid @border; border-radius: 14px; }"
        "PressableCard#orderCard[picked=\"true\"] { background: @pickedTint; border: 2px solid @salesBadge; }"
        "PressableCard#quotationCard { background: @surface; border: 1px solid @border; border-radius: 14px; }")
        + tonedRules());
}
