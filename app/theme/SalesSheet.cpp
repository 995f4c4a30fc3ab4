#include "AppStyle.h"

// Quotations, orders and document lines: the rules of their looks.
QString AppStyle::salesSheet()
{
    return withColours(QStringLiteral(
        "QLabel[look=\"numberBadge\"] { color: @salesBadge; background: transparent; border: none; }"
        "QLabel[look=\"numberMark\"] { color: @salesYes; background: transparent; border: none; }"
        "QLabel[look=\"numberMark\"][taken=\"true\"] { color: @salesNo; }"
        "QFrame#numberCard[taken=\"true\"] { border-color: @salesNo; }"
        "QLabel[look=\"linked\"] { color: @salesYes; background: transparent; border: none; }"));
}
