#include "AppStyle.h"

#include <QStringList>

namespace {

// Each of `selectors` inside each of the quotation and order lists and editors, as one
// selector list.
QString inSalesScreens(const QStringList &selectors)
{
    QStringList within;
    for (const char *screen : {"#quotationsScreen", "#ordersScreen", "#createQuotationScreen", "#createOrderScreen"})
        for (const QString &selector : selectors)
            within << QLatin1String(screen) + QLatin1Char(' ') + selector;
    return within.join(QStringLiteral(", "));
}

} // namespace

// Quotations, orders and document lines: the rules of their looks.
QString AppStyle::salesSheet()
{
    // The lists' and editors' fields, and the quotation editor's suggestions; named by the
    // screen, so they win over the general field rules (an error state included) as a style
    // sheet on the screen did.
    const QString fields = inSalesScreens({QStringLiteral("QLineEdit"), QStringLiteral("QPlainTextEdit"), QStringLiteral("QComboBox")});
    const QString focused =
        inSalesScreens({QStringLiteral("QLineEdit:focus"), QStringLiteral("QPlainTextEdit:focus"), QStringLiteral("QComboBox:focus")});
    const QString editorRules =
        fields + QStringLiteral(" { background: @surface; border: 1px solid @border; border-radius: 10px; padding: 8px 10px;"
                                " color: @text; }")
        + focused + QStringLiteral(" { border: 1px solid @brand; }") + inSalesScreens({QStringLiteral("QComboBox:disabled")})
        + QStringLiteral(" { color: @muted; background: @page; }")
        + QStringLiteral("#createQuotationScreen QPushButton#customerSuggestion, #createQuotationScreen QPushButton#itemSuggestion"
                         " { text-align: left; padding: 6px 10px; background: @surface; border: 1px solid @border;"
                         " border-radius: 8px; }")
        + QStringLiteral("#quotationsBottomBar, #ordersBottomBar { background: @surface; border-top: 1px solid @border; }");
    return withColours(editorRules + QStringLiteral(
        "QLabel[look=\"numberBadge\"] { color: @salesBadge; background: transparent; border: none; }"
        "QLabel[look=\"numberMark\"] { color: @salesYes; background: transparent; border: none; }"
        "QLabel[look=\"numberMark\"][taken=\"true\"] { color: @salesNo; }"
        "QFrame#numberCard[taken=\"true\"] { border-color: @salesNo; }"
        "QLabel[look=\"linked\"] { color: @salesYes; background: transparent; border: none; }"));
}
