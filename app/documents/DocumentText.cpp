/*
 * Formats stored values as the texts that documents print, with no state of its own. Instants are
 * converted to India time, while calendar dates keep the day as written, so the two must not be
 * swapped.
 */
#include "DocumentText.h"

#include "utils/CurrencyFormat.h"
#include "utils/IstTime.h"

#include <QDate>
#include <QLocale>

QString DocumentText::safeText(const QString &text, const QString &fallback)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

QString DocumentText::money(double amount)
{
    return CurrencyFormat::format(amount);
}

QString DocumentText::instantText(const QString &stored, const QString &pattern)
{
    const std::optional<QDateTime> ist = IstTime::parseToIst(stored);
    if (!ist)
        return stored;
    // Month names and AM/PM in English whatever the machine's language.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(*ist, pattern);
}

QString DocumentText::calendarDateText(const QString &stored, const QString &pattern)
{
    const QString trimmed = stored.trimmed();
    // Only the first ten characters are parsed: "2024-04-05T22:30" gives 5 April, while
    // "2024-04-05x" is rejected below and returned unchanged.
    QDate date = QDate::fromString(trimmed.left(10), Qt::ISODate);
    // Only a plain date, or a date followed by a time, counts.
    if (trimmed.size() > 10 && trimmed.at(10) != QLatin1Char('T') && trimmed.at(10) != QLatin1Char(' '))
        date = {};
    if (!date.isValid())
        return stored;
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(date, pattern);
}

QString DocumentText::fileNamePart(const QString &number)
{
    QString part;
    part.reserve(number.size());
    for (const QChar c : number) {
        // Compared against ASCII ranges rather than isLetter(), which would let accented letters
        // and other scripts through. "INV/24-25/007" becomes "INV_24-25_007".
        const ushort u = c.unicode();
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_'
                           || u == '-';
        part.append(plain ? c : QLatin1Char('_'));
    }
    return part;
}
