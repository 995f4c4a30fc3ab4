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
template <typename Rows>
class LiveQuery;

// The pages of items read so far, with what their cards need.
struct ItemsPage {
    QList<Item> items;
    QList<TaxRate> rates;
    QHash<qint64, ItemStockValuation> valuations;
    qint64 total = 0;
    bool moreThanTotal = false; // a broad search: more than `total` match
    bool hasMore = false;       // a later page may hold more
};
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

    bool isLoading() const;
    bool isLoadingMore() const;
    bool hasMore() const;
    const QList<Item> &items() const;
    qint64 totalCount() const;
    ViewMode viewMode() const { return m_viewMode; }
    std::optional<QString> errorText() const;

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
    void _onSearchChanged(const QString &text);
    void _onScroll();
    void _buildSearch(QWidget *content, QVBoxLayout *column);
    void _buildListHeader(QWidget *content, QVBoxLayout *column);
    QWidget *_buildBottomBar();
    void _redraw();
    QWidget *_card(const Item &item, QWidget *parent);
    QCoro::Task<void> _openAddItem();
    QCoro::Task<void> _openItemDetails(Item item);
    QCoro::Task<void> _openAndReload(QWidget *screen);

    ViewMode m_viewMode = ViewMode::Active;
    QString m_appliedQuery;

    QWidget *m_content;
    ActionRunner *m_runner;
    // The pages read so far, followed live; a reload reads the first page again.
    LiveQuery<ItemsPage> *m_pages;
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
