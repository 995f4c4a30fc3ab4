#pragma once

#include "screens/documents/ReportPdfSheet.h"
#include "services/items/StockReportService.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <memory>
#include <optional>

class ActionRunner;
template <typename Rows>
class LiveQuery;
struct StockReportPdfResult;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QStackedLayout;

// The stock report: total stock value, the counts of items in and out of stock and every item
// (archived ones too) with its stock, average batch cost and stock value, 50 at a time as the
// list is scrolled; follows the table "items" live. "Export PDF" makes the report PDF and offers
// to preview or share it.
// Cost and value are hidden from a member whose context hides sensitive data.
class StockReportScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int pageSize = 50;

    using Row = StockReportRow;
    using Summary = StockReportSummary;

    explicit StockReportScreen(QWidget *parent = nullptr);
    // A PDF still being made is not wanted any more.
    ~StockReportScreen() override;

    bool isLoading() const;
    bool isLoadingMore() const;
    // While the PDF is made, its sheet is open, or it is being shared.
    bool isExporting() const;
    bool hasMore() const;
    int offset() const;
    const Summary &summary() const;
    const QList<Row> &rows() const;
    // Set when the first page could not be read; the list offers "Retry".
    std::optional<QString> listError() const;
    QScrollArea *scrollArea() const { return m_scroll; }

    QCoro::Task<void> _loadReport();
    QCoro::Task<void> _loadMoreItems();
    QCoro::Task<void> _exportPdf();

private:
    struct Report;
    // Cards for rows read further join those shown, and the list keeps its place; a report
    // that differs otherwise is drawn afresh.
    void _onReportChanged();
    void _redraw();
    void _appendCards(const QList<Row> &rows);
    void _onScroll();
    QWidget *_card(const Row &row, bool hide);
    void _showExporting();
    void _offerPdf(const StockReportPdfResult &pdf);

    ActionRunner *m_runner;
    ReportPdfSheet::Progress m_progress;
    LiveQuery<Report> *m_report;
    bool m_offering = false;
    // What the page shows.
    StockReportOpening m_shown;

    QStackedLayout *m_stack;
    QWidget *m_loadingPanel;
    QScrollArea *m_scroll;
    QVBoxLayout *m_column = nullptr;
    QVBoxLayout *m_list = nullptr;
    QWidget *m_moreMark = nullptr;
    QPushButton *m_exportButton;
    QWidget *m_exportBusy;
};
