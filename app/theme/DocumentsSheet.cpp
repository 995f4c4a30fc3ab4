#include "AppStyle.h"

// Items, invoices, purchases, the shell and the shared widgets: the rules of their looks.
QString AppStyle::documentsSheet()
{
    return withColours(QStringLiteral(""));
}
