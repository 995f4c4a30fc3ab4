#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// India Standard Time: a fixed +05:30 with no daylight saving, whatever the machine's zone.
// "Wall time" values are UTC-tagged values whose calendar fields read as the clock in India; they
// are for showing and for taking calendar fields, never for comparing with instants.
class IstTime {
public:
    static constexpr qint64 offsetSeconds = 19800;

    static QDateTime now();                                    // India wall time
    static QDateTime toIst(const QDateTime &dateTime);         // instant -> India wall time
    static std::optional<QDateTime> parseToIst(const QString &text);
    static QDateTime startOfIstDay(int year, int month, int day); // instant (UTC)
    static QDateTime startOfToday();                            // instant (UTC)
    static QDateTime startOfIstDayContaining(const QDateTime &instant);
    static QString nowUtcIso();
    static QString toUtcIso(const QDateTime &instant);
};
