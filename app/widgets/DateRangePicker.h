#pragma once

#include <QCoroTask>
#include <QDate>
#include <QWidget>
#include <optional>

class QCalendarWidget;
class QLabel;
class QPushButton;

// A span of whole days, first and last included.
struct DateRange {
    QDate start;
    QDate end;
    bool operator==(const DateRange &) const = default;
};

// Picks a range of days on one calendar: the first tap sets the start, the second the end (an
// earlier day swaps them; the same day twice is a range of one day), a third tap starts over.
// The days between are shaded. Only days from `first` to `last` can be tapped. "Save" answers
// the range; "Cancel" or dismissing answers nothing.
class DateRangePicker : public QWidget {
    Q_OBJECT
public:
    DateRangePicker(QDate first, QDate last, std::optional<DateRange> initial, QWidget *parent = nullptr);

    // Opens the picker in a bottom sheet over the window of `context`.
    static QCoro::Task<std::optional<DateRange>> pick(QWidget *context, QDate first, QDate last,
                                                      std::optional<DateRange> initial = std::nullopt);

    // The range chosen so far: none until a start is tapped; a lone start is a range of one day.
    std::optional<DateRange> range() const;
    QCalendarWidget *calendar() const { return m_calendar; }
    void tapDay(QDate day);

signals:
    void answered(std::optional<DateRange> range);

private:
    void _refresh();

    QDate m_first, m_last;
    QDate m_start, m_end;
    QCalendarWidget *m_calendar;
    QLabel *m_summary;
    QPushButton *m_save;
};

Q_DECLARE_METATYPE(DateRange)
