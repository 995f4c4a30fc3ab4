/*
 * Turns stored statuses, stock numbers, times and search texts into what the store's screens show
 * or compare, each function working from its arguments alone.
 */
#include "StoreTexts.h"

#include "utils/DateText.h"

#include <QLocale>
#include <cmath>

namespace StoreTexts {

QString statusTone(const QString &status)
{
    for (const char *known : {"new", "accepted", "rejected", "delivered"})
        if (status == QLatin1String(known))
            return status;
    return QStringLiteral("other");
}

QString stockFigure(double stock)
{
    QString text = QString::number(stock, 'g', QLocale::FloatingPointShortest);
    // A whole number comes out bare, so 12 gives "12" and gains ".0"; "1e+20", "inf" and "nan"
    // stay as they are.
    if (std::isfinite(stock) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString dateOrNever(const std::optional<QString> &stored)
{
    return stored && !stored->trimmed().isEmpty() ? DateText::instantDateTime(*stored) : QStringLiteral("Never");
}

bool matches(const QString &text, const QString &query)
{
    return text.toLower().contains(query);
}

} // namespace StoreTexts
