#pragma once

#include "models/Customer.h"
#include "models/Supplier.h"
#include "services/core/RealtimeService.h"

#include <QCoroTask>
#include <QTimer>
#include <QWidget>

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
    ~CustomersSuppliersScreen() override;

    Tab tab() const { return m_tab; }
    ViewMode viewMode() const { return m_viewMode; }
    const QList<Customer> &customers() const { return m_customers; }
    const QList<Supplier> &suppliers() const { return m_suppliers; }
    qint64 customerTotal() const { return m_customerTotal; }
    qint64 supplierTotal() const { return m_supplierTotal; }
    bool isLoading() const { return m_loading; }
    bool isLoadingMore() const { return m_loadingMore; }
    QString query() const { return m_query; }
    // True while typed text waits for the search pause to pass.
    bool isSearchPending() const { return m_searchPause.isActive(); }

    // The steps behind the controls, awaitable for tests.
    QCoro::Task<void> _loadData();
    QCoro::Task<void> _loadMoreCustomers();
    QCoro::Task<void> _loadMoreSuppliers();
    void _onScroll();
    void _onSearchChanged(const QString &text);
    void _clearSearch();
    void _setTab(Tab tab);
    void _setViewMode(ViewMode mode);

protected:
    // A press outside the fields takes the keyboard focus away.
    void mousePressEvent(QMouseEvent *event) override;

private:
    void _build();
    void _render();
    void _renderList();
    QWidget *_emptyBox();
    void _onRealtimeChange();
    QCoro::Task<void> _openAddForm(Tab tab);
    // The party's detail screen; a full load when it closes, whatever it answers.
    QCoro::Task<void> _openCustomer(Customer customer);
    QCoro::Task<void> _openSupplier(Supplier supplier);
    QCoro::Task<void> _editCustomer(Customer customer);
    QCoro::Task<void> _editSupplier(Supplier supplier);
    QCoro::Task<void> _manageCustomer(Customer customer);
    QCoro::Task<void> _manageSupplier(Supplier supplier);
    QCoro::Task<void> _restoreCustomer(qint64 id);
    QCoro::Task<void> _restoreSupplier(qint64 id);
    // Runs `action`; then a full load and `done` on success, the failure's text otherwise.
    QCoro::Task<void> _act(std::function<QCoro::Task<void>()> action, QString done);
    void _startLoad();

    Tab m_tab = Tab::Customers;
    ViewMode m_viewMode = ViewMode::Active;
    QList<Customer> m_customers;
    QList<Supplier> m_suppliers;
    qint64 m_customerTotal = 0, m_supplierTotal = 0;
    int m_customerOffset = 0, m_supplierOffset = 0;
    bool m_moreCustomers = true, m_moreSuppliers = true;
    bool m_loading = true;
    bool m_loadingMore = false;
    QString m_query;
    QString m_pendingQuery;
    // Each full load takes a ticket; only the latest one started may change the lists.
    quint64 m_loadTicket = 0;
    // Bumped whenever a full load replaces the lists, so a further page asked for the old lists
    // is dropped instead of being appended to the new ones.
    quint64 m_listsGeneration = 0;

    QTimer m_searchPause;
    QTimer m_realtimePause;
    RealtimeService::Callback m_realtimeCallback;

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
