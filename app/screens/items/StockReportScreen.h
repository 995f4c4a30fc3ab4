#pragma once

#include "screens/documents/ReportPdfSheet.h"
#include "services/items/StockReportService.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <memory>
#include <optional>

class ActionRunner;
struct StockReportPdfResult;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QStackedLayout;

// The stock report: total stock value, the counts of items in and out of stock and every item
// (archived ones too) with its stock, average batch cost and stock value, 50 at a time as the
// list is scrolled; "Export PDF" makes the report PDF and offers to preview or share it.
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

    bool isLoading() const { return m_loading; }
    bool isLoadingMore() const { return m_loadingMore; }
    // While the PDF is made, its sheet is open, or it is being shared.
    bool isExporting() const;
    bool hasMore() const { return m_hasMore; }
    int offset() const { return m_offset; }
    const Summary &summary() const { return m_summary; }
    const QList<Row> &rows() const { return m_rows; }
    // Set when the first page could not be read; the list offers "Retry".
    const std::optional<QString> &listError() const { return m_listError; }
    QScrollArea *scrollArea() const { return m_scroll; }

    QCoro::Task<void> _loadReport();
    QCoro::Task<void> _loadMoreItems();
    QCoro::Task<void> _exportPdf();

private:
    void _redraw();
    void _appendCards(const QList<Row> &rows);
    void _onScroll();
    QWidget *_card(const Row &row, bool hide);
    void _showExporting();
    void _offerPdf(const StockReportPdfResult &pdf);

    ActionRunner *m_runner;
    ReportPdfSheet::Progress m_progress;
    bool m_loading = true;
    bool m_offering = false;
    bool m_hasMore = true;
    bool m_loadingMore = false;
    int m_offset = 0;
    Summary m_summary;
    QList<Row> m_rows;
    std::optional<QString> m_listError;

    QStackedLayout *m_stack;
    QWidget *m_loadingPanel;
    QScrollArea *m_scroll;
    QVBoxLayout *m_column = nullptr;
    QVBoxLayout *m_list = nullptr;
    QWidget *m_moreMark = nullptr;
    QPushButton *m_exportButton;
    QWidget *m_exportBusy;
};
