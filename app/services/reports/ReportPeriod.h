#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// The periods the reports offer, in chip order, and the instants each covers in India time.
enum class ReportPeriod { ThisWeek, ThisMonth, ThisQuarter, ThisYear, Last30Days, LastMonth, LastYear, Custom };

// A period as instants (UTC), `first` and `last` both included. Qt holds milliseconds, so a
// period that ends with a day ends at that day's last millisecond, not at 23:59:59.
struct ReportRange {
    QDateTime first;
    QDateTime last;
    bool operator==(const ReportRange &) const = default;
};

class ReportPeriods {
public:
    static const QList<ReportPeriod> &all();
    // "This Week", "This Month", ..., "Custom Range".
    static QString label(ReportPeriod period);
    // The range of `period` at `nowUtc`. The periods of "this ..." and the last 30 days end at
    // `nowUtc`; a week starts on Monday. Custom takes the India days `firstDay` to `lastDay`, and
    // is none without both of them (or with the last before the first).
    static std::optional<ReportRange> rangeFor(ReportPeriod period, const QDateTime &nowUtc,
                                               const QDate &firstDay = {}, const QDate &lastDay = {});

    // The bounds as the backend reads them (ISO-8601, UTC). An end covers its whole millisecond,
    // so a row stamped at 23:59:59.9995 still belongs to the day that ends there.
    static QString startText(const QDateTime &first);
    static QString endText(const QDateTime &last);
};
