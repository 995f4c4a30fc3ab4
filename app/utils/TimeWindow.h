#pragma once

#include <QDate>
#include <QDateTime>
#include <optional>

// A window of instants for a "created_at" filter: from `start` (inclusive) to `end` (inclusive)
// or `endBefore` (exclusive). Ranges of India days end before the next India midnight, never at
// a last second written out: 23:59:59.5 on the last day is inside.
struct TimeWindow {
    QDateTime start;
    std::optional<QDateTime> end;
    std::optional<QDateTime> endBefore;

    // The `seconds` that end at `nowUtc`, `nowUtc` included.
    static TimeWindow lastSeconds(qint64 seconds, const QDateTime &nowUtc);
    // The India days `first` to `last`: from the India midnight that begins `first` to the India
    // midnight after `last`, that one excluded.
    static TimeWindow indiaDays(const QDate &first, const QDate &last);

    bool contains(const QDateTime &instant) const;
    bool operator==(const TimeWindow &) const = default;
};
