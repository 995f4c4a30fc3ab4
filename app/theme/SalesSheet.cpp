#include "AppStyle.h"

// Quotations, orders and document lines: the rules of their looks.
QString AppStyle::salesSheet()
{
    return withColours(QStringLiteral(""));
}
