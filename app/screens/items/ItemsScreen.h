#pragma once

#include "models/Item.h"
#include "models/ItemStockValuation.h"
#include "models/TaxRate.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QWidget>
#include <optional>

class ActionRunner;
class GuardedAsyncButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class SectionHeader;

// The inventory list: active items page by page through the backend's search, or every
// archived item; cards with stock, cost, sell price and profit and their actions. Follows the
// table "items" live.
class ItemsScreen : public QWidget {
    Q_OBJECT
public:
    enum class ViewMode { Active, Archived };
    enum class Action { Edit, Archive, Restore, Delete };
    static constexpr int pageSize = 50;

    explicit ItemsScreen(QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isLoadingMore() const { return m_loadingMore; }
    bool hasMore() const { return m_hasMore; }
    const QList<Item> &items() const { return m_items; }
    qint64 totalCount() const { return m_totalCount; }
    ViewMode viewMode() const { return m_viewMode; }
    const std::optional<QString> &errorText() const { return m_error; }

    QCoro::Task<void> _loadItems();
    QCoro::Task<void> _loadMoreItems();
    QCoro::Task<void> _handleItemAction(Item item, Action action);
    void _setItemViewMode(ViewMode mode);
    // The actions a card's menu offers in the current view.
    QList<Action> actionsFor(const Item &item) const;

    QString _itemMetaLine(const Item &item) const;
    QString _itemMetricsLine(const Item &item) const;
    double _currentDisplayCost(const Item &item) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _buildCountStrip(QWidget *content, QVBoxLayout *column);
    void _buildSearchRow(QWidget *content, QVBoxLayout *column);
    void _buildListHeader(QWidget *content, QVBoxLayout *column);
    void _buildBottomBar();
    void _onSearchChanged(const QString &text);
    void _onScroll();
    void _redraw();
    QWidget *_card(const Item &item, QWidget *parent);
    QCoro::Task<void> _openAddItem();
    QCoro::Task<void> _openItemDetails(Item item);
    QCoro::Task<void> _openAndReload(QWidget *screen);

    ViewMode m_viewMode = ViewMode::Active;
    QString m_appliedQuery;
    bool m_loading = true;
    bool m_loadingMore = false;
    std::optional<QString> m_error;
    QList<Item> m_items;
    QList<TaxRate> m_taxRates;
    QHash<qint64, ItemStockValuation> m_valuations;
    qint64 m_totalCount = 0;
    bool m_moreThanTotal = false;   // a broad search: more than m_totalCount match
    int m_loadedCount = 0;
    bool m_hasMore = true;
    int m_generation = 0;

    QWidget *m_content;
    ActionRunner *m_runner;
    QTimer *m_searchTimer;
    QLabel *m_countTitle;
    QLabel *m_countValue;
    QLineEdit *m_search;
    QPushButton *m_clear;
    SectionHeader *m_header;
    QPushButton *m_filter;
    QLabel *m_loadedText;
    QScrollArea *m_scroll;
    QVBoxLayout *m_list;
    QWidget *m_bottomBar;
    GuardedAsyncButton *m_addButton;
};
