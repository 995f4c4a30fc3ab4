#pragma once

#include "models/Item.h"
#include "models/ItemStockValuation.h"
#include "models/OpenStockBatch.h"
#include "models/StockAdjustmentEntry.h"
#include "models/TaxRate.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

class ActionRunner;
class QVBoxLayout;

// One item's stock position: stock and valuation, open batches, the FIFO preview and the
// latest adjustments. Closes (Navigator result) with true once its editor saved a change.
class ItemDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit ItemDetailScreen(Item item, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    const std::optional<QString> &errorText() const { return m_error; }
    bool changed() const { return m_changed; }

    QCoro::Task<void> _loadData();
    QCoro::Task<void> _openEditItem();

    // dd/MM/yyyy  HH:mm in India time; unreadable text unchanged.
    static QString _formatDate(const QString &stored);

private:
    void _redraw();
    QWidget *_overview(QWidget *parent, bool hide);

    Item m_item;
    ActionRunner *m_runner;
    bool m_loading = true;
    bool m_changed = false;
    std::optional<QString> m_error;
    QList<OpenStockBatch> m_batches;
    QList<StockAdjustmentEntry> m_adjustments;
    std::optional<ItemStockValuation> m_valuation;
    QList<TaxRate> m_taxRates;
    QVBoxLayout *m_body;
};
