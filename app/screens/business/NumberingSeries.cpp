/*
 * Turns the texts typed for a document series into usable numbers and previews the next document
 * number. Typed numbers pass through readNumber, which yields none for unreadable text, and
 * startNumber and currentNumber then put a usable value in its place. Both previews work out the
 * start first, because the current number is corrected against it. Nothing is kept between calls,
 * and today's date comes in as an argument.
 */
#include "NumberingSeries.h"

#include <QRegularExpression>
#include <limits>

namespace NumberingSeries {

std::optional<qint64> readNumber(const QString &text)
{
    // Digits with at most one sign pass, so "1.5", "1,000" and empty text are turned away before
    // the conversion. The pattern is static to be compiled only once.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!whole.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    if (!ok)
        return std::nullopt; // beyond the column's range
    return value;
}

qint64 startNumber(const QString &text)
{
    const std::optional<qint64> value = readNumber(text);
    return value && *value >= 1 ? *value : 1;
}

qint64 currentNumber(const QString &text, qint64 start)
{
    const std::optional<qint64> value = readNumber(text);
    if (!value || *value < 0)
        return 0;
    // With start 100, a typed 50 becomes 99, so the next number is 100. A typed 0 stays 0, and 99
    // or more is kept. For start 1 or 2 the range is empty.
    if (*value >= 1 && *value <= start - 2)
        return start - 1;
    return *value;
}

QString prefix(const QString &text, const QString &fallback)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

QString defaultFinancialYear(const QDate &today)
{
    // January to March belong to the year that began the April before. The modulo is applied to
    // each year separately, so 2099 gives "99-00".
    const int startYear = today.month() >= 4 ? today.year() : today.year() - 1;
    return QStringLiteral("%1-%2").arg(startYear % 100, 2, 10, QLatin1Char('0')).arg((startYear + 1) % 100, 2, 10,
                                                                                         QLatin1Char('0'));
}

QString financialYear(const QString &text, const QDate &today)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? defaultFinancialYear(today) : trimmed;
}

QString nextNumberText(qint64 start, qint64 current)
{
    // Adding 1 to the largest qint64 would overflow, so that value stays as it is. Four digits is
    // a minimum width: start 1 and current 41 give "0042", while 12345 keeps its five digits.
    const qint64 afterCurrent = current == std::numeric_limits<qint64>::max() ? current : current + 1;
    return QStringLiteral("%1").arg(qMax(afterCurrent, start), 4, 10, QLatin1Char('0'));
}

QString invoicePreview(const QString &prefixText, const QString &fallbackPrefix, const QString &yearText,
                       const QString &startText, const QString &currentText, const QDate &today)
{
    const qint64 start = startNumber(startText);
    return prefix(prefixText, fallbackPrefix) + QLatin1Char('/') + financialYear(yearText, today) + QLatin1Char('/')
           + nextNumberText(start, currentNumber(currentText, start));
}

QString quotationPreview(const QString &prefixText, const QString &startText, const QString &currentText)
{
    const qint64 start = startNumber(startText);
    return prefix(prefixText, QStringLiteral("QT")) + QLatin1Char('-') + nextNumberText(start, currentNumber(currentText, start));
}

bool hasMinimumTaxDetails(const QString &name, const QString &address, const QString &state, const QString &gst)
{
    return !name.trimmed().isEmpty() && !address.trimmed().isEmpty() && !state.trimmed().isEmpty()
           && !gst.trimmed().isEmpty();
}

} // namespace NumberingSeries
