#pragma once

#include "SalesReportData.h"
#include "screens/documents/ReportPdfSheet.h"

#include <QCoroTask>
#include <QWidget>
#include <memory>
#include <optional>

class ActionRunner;
template <typename Rows>
class LiveQuery;
class QPushButton;
class QVBoxLayout;

// The sales report: net sales of today, the last 7 or 30 days or a custom range of India dates,
// split into GST and non-GST sales with the tax collected, the invoice count, profit and daily
// averages, and a bar per India day. "Export PDF" makes the report PDF and offers to preview or
// share it. Profit reads "Hidden" for a member whose context hides sensitive data.
class SalesReportScreen : public QWidget {
    Q_OBJECT
public:
    explicit SalesReportScreen(QWidget *parent = nullptr);
    // A PDF still being made is not wanted any more.
    ~SalesReportScreen() override;

    bool isLoading() const;
    // Loads still on their way: the latest and any older one it overtook.
    bool hasLoadsRunning() const;
    // While the PDF is made, its sheet is open, or it is being shared.
    bool isExporting() const;
    SalesRangeType rangeType() const { return m_type; }
    const std::optional<DateRange> &customRange() const { return m_custom; }
    const SalesReport &report() const;
    // Set when the last load failed; the page offers "Retry" in place of the figures.
    std::optional<QString> loadFailure() const;

    // Reads the period's figures; a load started later wins over this one, whenever it ends.
    QCoro::Task<void> _loadReport();
    QCoro::Task<void> _selectRange(SalesRangeType type);
    QCoro::Task<void> _pickCustomRange();
    QCoro::Task<void> _exportPdf();
    // The India dates the PDF covers.
    DateRange _currentDateRange() const;
    QString _rangeLabel() const;

private:
    void _redraw();
    QWidget *_page();
    // The parts of the page, top to bottom.
    QWidget *_rangeChips(QWidget *column);
    void _addTrend(QWidget *column, QVBoxLayout *layout);
    void _addSnapshot(QWidget *column, QVBoxLayout *layout);
    void _addNotes(QWidget *column, QVBoxLayout *layout);
    void _showExporting();

    ActionRunner *m_runner;
    ReportPdfSheet::Progress m_progress;
    bool m_offering = false;
    SalesRangeType m_type = SalesRangeType::last30Days;
    std::optional<DateRange> m_custom;
    // The period's figures; the newest load started wins.
    LiveQuery<SalesReport> *m_report;

    QVBoxLayout *m_outer;
    QWidget *m_body = nullptr;
    QPushButton *m_exportButton;
    QWidget *m_exportBusy;
};
