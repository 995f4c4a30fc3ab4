/*
 * Lets a person mark a span of days on a calendar and hands it back to an awaiting caller. Clicks
 * on the calendar go to tapDay(), which moves m_start and m_end and then has _refresh() redraw the
 * days, the summary and the Save button from range(). The buttons emit answered(), which pick()
 * turns into the closing value of the sheet it awaits. An invalid m_end means that only the first
 * day has been tapped.
 */
#include "DateRangePicker.h"

#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "utils/DateText.h"
#include "widgets/BottomSheet.h"
#include "widgets/CalendarDialog.h"
#include "widgets/IconButton.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace {
QString dayText(QDate day)
{
    return DateText::day(day);
}
} // namespace

DateRangePicker::DateRangePicker(QDate first, QDate last, std::optional<DateRange> initial, QWidget *parent)
    : QWidget(parent), m_first(first), m_last(last)
{
    setObjectName(QStringLiteral("dateRangePicker"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(12);

    auto *head = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Select Date Range"), this);
    AppStyle::mark(title, AppStyle::PickerTitle);
    head->addWidget(title, 1);
    auto *close = new QPushButton(this);
    IconButton::makeSheetClose(close);
    connect(close, &QPushButton::clicked, this, [this] { emit answered(std::nullopt); });
    head->addWidget(close);
    column->addLayout(head);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("rangeSummary"));
    column->addWidget(m_summary);

    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("rangeCalendar"));
    m_calendar->setGridVisible(false);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setDateRange(first, last);
    m_calendar->setMinimumHeight(280);
    CalendarDialog::nameArrows(m_calendar);
    connect(m_calendar, &QCalendarWidget::clicked, this, &DateRangePicker::tapDay);
    column->addWidget(m_calendar, 1);

    auto *actions = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setMinimumHeight(44);
    connect(cancel, &QPushButton::clicked, this, [this] { emit answered(std::nullopt); });
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setMinimumHeight(44);
    AppStyle::mark(m_save, AppStyle::FilledButton);
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (const std::optional<DateRange> chosen = range())
            emit answered(chosen);
    });
    actions->addWidget(cancel, 1);
    actions->addWidget(m_save, 1);
    column->addLayout(actions);

    if (initial && initial->start.isValid() && initial->end.isValid()) {
        // Held inside the offered days, then swapped if reversed: with 1 to 31 March on offer, 20
        // February to 10 March becomes 1 to 10 March.
        m_start = qBound(first, initial->start, last);
        m_end = qBound(first, initial->end, last);
        if (m_end < m_start)
            std::swap(m_start, m_end);
        // Selecting a day turns the calendar to its month without emitting clicked(), so this does
        // not count as a tap.
        m_calendar->setSelectedDate(m_end);
    } else {
        m_calendar->setSelectedDate(last);
    }
    _refresh();
}

QCoro::Task<std::optional<DateRange>> DateRangePicker::pick(QWidget *context, QDate first, QDate last,
                                                           std::optional<DateRange> initial)
{
    auto *picker = new DateRangePicker(first, last, initial);
    connect(picker, &DateRangePicker::answered, picker, [picker](std::optional<DateRange> chosen) {
        // No choice closes the sheet with an empty QVariant, which cannot convert to DateRange and
        // so comes out of the check after the await as nullopt.
        BottomSheet::close(picker, chosen ? QVariant::fromValue(*chosen) : QVariant());
    });
    const BottomSheet::Options size{0.8, 0.6, 0.94};
    const QVariant answer = co_await BottomSheet::open(context, picker, size);
    if (!answer.canConvert<DateRange>())
        co_return std::nullopt;
    co_return answer.value<DateRange>();
}

std::optional<DateRange> DateRangePicker::range() const
{
    if (!m_start.isValid())
        return std::nullopt;
    // A missing end is filled with the start, so Save can be used after a single tap.
    return DateRange{m_start, m_end.isValid() ? m_end : m_start};
}

void DateRangePicker::tapDay(QDate day)
{
    // This method is public, so the limits are checked here as well as by the calendar's own date
    // range.
    if (!day.isValid() || day < m_first || day > m_last)
        return;
    // Taps on 10, 5 and 20 March: the first sets the start, the second is earlier and gives 5 to
    // 10, and the third finds both ends set and starts over at 20.
    if (!m_start.isValid() || m_end.isValid()) {
        m_start = day;
        m_end = QDate();
    } else if (day < m_start) {
        m_end = m_start;
        m_start = day;
    } else {
        m_end = day;
    }
    _refresh();
}

void DateRangePicker::_refresh()
{
    // A null date clears the format of every day; without this the days of an earlier range would
    // stay coloured.
    m_calendar->setDateTextFormat(QDate(), QTextCharFormat());
    if (const std::optional<DateRange> chosen = range()) {
        QTextCharFormat between;
        between.setBackground(AppColors::brandTint);
        QTextCharFormat edge;
        edge.setBackground(AppColors::brand);
        edge.setForeground(AppColors::onBrand);
        for (QDate d = chosen->start; d <= chosen->end; d = d.addDays(1))
            m_calendar->setDateTextFormat(d, d == chosen->start || d == chosen->end ? edge : between);
        // range() gives a lone start and a finished one-day range the same two dates, so m_end
        // itself has to be asked which of them it is.
        m_summary->setText(chosen->start == chosen->end && !m_end.isValid()
                               ? dayText(chosen->start) + QStringLiteral(" – pick the last day")
                               : dayText(chosen->start) + QStringLiteral(" – ") + dayText(chosen->end));
    } else {
        m_summary->setText(QStringLiteral("Pick the first day"));
    }
    m_save->setEnabled(range().has_value());
}
