#pragma once

#include "models/ProfitLossReport.h"
#include "models/ReportsSnapshot.h"
#include "services/reports/ReportPeriod.h"
#include "widgets/DateRangePicker.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

template <typename Rows>
class LiveQuery;
class QVBoxLayout;

// The "Reports" section: the profit and loss of a chosen period with its expense breakdown,
// counts, revenue allocation and (with the tax switch on) GST summary, the balances as they
// stand now, and the way into the sales, stock and outstanding reports.
//
// Only the newest load's answer is shown, and a failed load shows its
// failure with "Retry" instead of any figures, so figures are only ever shown under the period
// they were read for.
class ReportsScreen : public QWidget {
    Q_OBJECT
public:
    // What one load read, and for which period.
    struct Figures {
        ReportPeriod period = ReportPeriod::ThisMonth;
        ReportRange range;
        bool taxEnabled = false;
        ReportsSnapshot snapshot;
        ProfitLossReport report;
    };

    explicit ReportsScreen(QWidget *parent = nullptr);

    bool isLoading() const;
    ReportPeriod period() const { return m_period; }
    std::optional<Figures> figures() const;
    std::optional<QString> failure() const;

    // Reads everything again for the chosen period.
    QCoro::Task<void> reload();
    // Chooses a period other than "Custom Range" and reads it; the chosen one reads again.
    QCoro::Task<void> selectPeriod(ReportPeriod period);
    // Chooses the India days `range` covers and reads them.
    QCoro::Task<void> selectCustomRange(DateRange range);
    // Asks for the days of a custom range; a cancel changes nothing.
    QCoro::Task<void> pickCustomRange();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Reads the figures of the period chosen now.
    QCoro::Task<Figures> _readChosenPeriod() const;
    void _redraw();
    QWidget *_periodPicker(QWidget *parent);

    QVBoxLayout *m_body;
    bool m_started = false;
    ReportPeriod m_period = ReportPeriod::ThisMonth;
    std::optional<DateRange> m_customRange;
    // The figures of the chosen period; the newest load started wins.
    LiveQuery<Figures> *m_figures;
};
