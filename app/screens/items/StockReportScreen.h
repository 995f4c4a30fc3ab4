#pragma once

#include "models/ItemStockValuation.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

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

    struct Row {
        qint64 id = 0;
        QString name;
        QString sku;
        QString category;
        QString unitOfMeasure;
        double stock = 0;
        double purchasePrice = 0;
        double displayPurchasePrice = 0;
        double stockValue = 0;
    };
    struct Summary {
        double totalStockValue = 0;
        qint64 totalItems = 0;
        qint64 inStock = 0;
        qint64 outOfStock = 0;
    };

    explicit StockReportScreen(QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isLoadingMore() const { return m_loadingMore; }
    bool isExporting() const { return m_exporting; }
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

    // The row an item row of the table becomes, with its valuation when it has open batches.
    static Row _rowOf(const QJsonObject &item, const ItemStockValuation *valuation);

private:
    void _redraw();
    void _appendCards(const QList<Row> &rows);
    void _onScroll();
    QWidget *_card(const Row &row, bool hide);
    void _setExporting(bool exporting);

    bool m_loading = true;
    bool m_exporting = false;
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
