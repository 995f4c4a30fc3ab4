#include "StoreTexts.h"

#include "utils/DateText.h"

#include <QLocale>
#include <cmath>

namespace StoreTexts {

QColor statusColour(const QString &status)
{
    if (status == QLatin1String("new"))
        return QColor(0x1E, 0x63, 0xC4);
    if (status == QLatin1String("accepted"))
        return QColor(0x2E, 0x7D, 0x32);
    if (status == QLatin1String("rejected"))
        return QColor(0xC6, 0x28, 0x28);
    if (status == QLatin1String("delivered"))
        return QColor(0x00, 0x89, 0x7B);
    return QColor(0x75, 0x75, 0x75);
}

QString stockFigure(double stock)
{
    QString text = QString::number(stock, 'g', QLocale::FloatingPointShortest);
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
