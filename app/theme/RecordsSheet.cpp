#include "AppStyle.h"

// Lists, parties, ledgers, the business's own pages, the store and the dashboard: the rules of their looks.
QString AppStyle::recordsSheet()
{
    return withColours(QStringLiteral(""));
}
