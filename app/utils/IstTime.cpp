/*
 * Moves instants to India wall time and back by shifting UTC values by a fixed offset.
 */
#include "IstTime.h"

#include <QRegularExpression>

QDateTime IstTime::now()
{
    return toIst(QDateTime::currentDateTimeUtc());
}

QDateTime IstTime::toIst(const QDateTime &dateTime)
{
    // The result stays tagged UTC while its fields read as India's: 20:00Z on 1 March becomes
    // 01:30 on 2 March. A second pass through here would add the offset twice.
    return dateTime.toUTC().addSecs(offsetSeconds);
}

std::optional<QDateTime> IstTime::parseToIst(const QString &text)
{
    QString iso = text.trimmed();
    if (iso.isEmpty())
        return std::nullopt;
    // The database writes "2024-03-01 10:00:00+00"; ISO-8601 readers want "T" and "+00:00".
    if (iso.size() > 10 && iso.at(10) == QLatin1Char(' '))
        iso[10] = QLatin1Char('T');
    // Matches an offset of hours only: "+00" gains its minutes, while "+05:30" ends in ":30" and
    // is left alone.
    static const QRegularExpression shortOffset(QStringLiteral("([+-]\\d\\d)$"));
    // A bare date such as "2024-03-01" ends in "-01", which the pattern would take for an offset.
    if (iso.size() > 10)
        iso.replace(shortOffset, QStringLiteral("\\1:00"));

    QDateTime parsed = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        const QDate date = QDate::fromString(iso, Qt::ISODate);
        if (!date.isValid())
            return std::nullopt;
        parsed = date.startOfDay(); // a date alone is local midnight
    }
    return toIst(parsed);
}

QDateTime IstTime::startOfIstDay(int year, int month, int day)
{
    // India midnight falls on the UTC day before: 2 March begins at 18:30Z on 1 March.
    return QDateTime(QDate(year, month, day), QTime(0, 0), Qt::UTC).addSecs(-offsetSeconds);
}

QDateTime IstTime::startOfToday()
{
    return startOfIstDayContaining(QDateTime::currentDateTimeUtc());
}

QDateTime IstTime::startOfIstDayContaining(const QDateTime &instant)
{
    const QDate day = toIst(instant).date();
    return startOfIstDay(day.year(), day.month(), day.day());
}

QString IstTime::nowUtcIso()
{
    return toUtcIso(QDateTime::currentDateTimeUtc());
}

QString IstTime::toUtcIso(const QDateTime &instant)
{
    // Qt keeps milliseconds only, so the microsecond digits are always zero and left out.
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}
