#pragma once

#include "models/Customer.h"
#include "models/Supplier.h"

#include <QCoroTask>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <functional>

class ActionRunner;
template <typename Rows>
class LiveQuery;
class GuardedAsyncButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class CircularProgressIndicator;

// The directory of the business's parties: a customers tab and a suppliers tab, each searched
// and loaded in pages of 50, a view of the archived parties, and add, edit, archive, restore and
// delete. Both tabs load together so both totals always show; the lists follow both tables live.
class CustomersSuppliersScreen : public QWidget {
    Q_OBJECT
public:
    enum class Tab { Customers, Suppliers };
    enum class ViewMode { Active, Archived };

    static constexpr int pageSize = 50;
    static constexpr int searchPauseMs = 300;
    static constexpr int realtimePauseMs = 1000;
    static constexpr int loadMoreDistance = 300;

    explicit CustomersSuppliersScreen(QWidget *parent = nullptr);

    Tab tab() const { return m_tab; }
    ViewMode viewMode() const { return m_viewMode; }
    const QList<Customer> &customers() const;
    const QList<Supplier> &suppliers() const;
    qint64 customerTotal() const;
    qint64 supplierTotal() const;
    bool isLoading() const;
    bool isLoadingMore() const;
    QString query() const { return m_query; }
    // True while typed text waits for the search pause to pass.
    bool isSearchPending() const { return m_searchPause.isActive(); }

    // The steps behind the controls, awaitable for tests.
    QCoro::Task<void> _loadData();
    void _onScroll();
    void _onSearchChanged(const QString &text);
    void _clearSearch();
    void _setTab(Tab tab);
    void _setViewMode(ViewMode mode);

protected:
    // A press outside the fields takes the keyboard focus away.
    void mousePressEvent(QMouseEvent *event) override;

private:
    // What the directory holds of one kind.
    template <typename Record>
    struct Held {
        QList<Record> records;
        qint64 total = 0;
        bool moreThanTotal = false;   // a broad search: more than `total` match
        int offset = 0;     // records received so far
        bool more = true;   // further pages to ask for
    };
    // The two kinds' lists and totals, as one full load reads them.
    struct Lists;
    // The two kinds' pages read so far.
    struct Parties {
        Held<Customer> customers;
        Held<Supplier> suppliers;
    };

    void _build();
    QWidget *_buildTotals();
    void _buildTabs(QVBoxLayout *column);
    QWidget *_buildSearch();
    void _buildListHeader(QVBoxLayout *column);
    QWidget *_buildBottomBar();
    void _render();
    void _renderList();
    template <typename Record>
    void _addCards(const QList<Record> &records);
    QWidget *_emptyBox();
    static QCoro::Task<Lists> _readLists(QString query, bool archived);
    static QCoro::Task<Parties> _readParties(QString query, bool archived);
    const Parties &_parties() const;
    template <typename Record>
    QCoro::Task<void> _loadMore();
    // The screen `make` builds, on top; a full load once it closed, when `reloadAfter` says so.
    QCoro::Task<void> _open(std::function<QWidget *()> make, std::function<bool(const QVariant &)> reloadAfter);
    QCoro::Task<void> _openAddForm(Tab tab);
    template <typename Record>
    QCoro::Task<void> _manage(Record party);
    template <typename Record>
    QCoro::Task<void> _restore(qint64 id);

    Tab m_tab = Tab::Customers;
    ViewMode m_viewMode = ViewMode::Active;
    // The lists, followed live; a full load reads the first pages again.
    LiveQuery<Parties> *m_parties = nullptr;
    QString m_query;
    QString m_pendingQuery;
    // Whether the action that just succeeded asks for a full load before its text is said.
    bool m_reloadAfterAction = false;

    QTimer m_searchPause;
    ActionRunner *m_runner = nullptr;

    QScrollArea *m_scroll = nullptr;
    QLabel *m_customerFigure = nullptr, *m_supplierFigure = nullptr;
    QPushButton *m_customersTab = nullptr, *m_suppliersTab = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_clear = nullptr;
    QLabel *m_title = nullptr, *m_count = nullptr;
    QToolButton *m_viewModeButton = nullptr;
    CircularProgressIndicator *m_progress = nullptr, *m_moreProgress = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    GuardedAsyncButton *m_addCustomerButton = nullptr, *m_addSupplierButton = nullptr;
};
