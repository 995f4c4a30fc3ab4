#pragma once

#include "ReceivePaymentRules.h"
#include "models/CollectionRecords.h"
#include "models/Invoice.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <functional>

class ActionRunner;
template <typename Rows>
class LiveQuery;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The "Receive Payment" section: unpaid invoices and their collection. What it shows follows the
// user's rights:
//   managing (owner, "full_control"): tabs "All", "Assigned", "Collected", assigning, hand-over;
//   all unpaid ("receive_payment" + "view_all_unpaid_invoices"): the list with sorting, no tabs;
//   assigned ("receive_payment" + "view_assigned_collections"): the member's own assignments.
// The figures above the list are the backend's over every matching invoice, not the rows shown.
class ScopedReceivePaymentScreen : public QWidget {
    Q_OBJECT
public:
    using SortOption = ReceivePaymentRules::SortOption;
    enum class OwnerTab { All, Assigned, Collected };

    static constexpr int searchPauseMs = 400;
    static constexpr int realtimePauseMs = 1000;

    explicit ScopedReceivePaymentScreen(QWidget *parent = nullptr);

    // What one load reads, for the tab or mode shown.
    enum class View { memberAssigned, ownerAssigned, ownerCollected, unpaid };
    struct ViewData {
        View view = View::unpaid;
        QList<AssignedInvoiceCollection> assigned;
        QList<CollectionHandoverSummary> summaries;
        QList<Invoice> invoices;
        UnpaidInvoiceStats stats;
    };
    // The owner's three tabs, counted.
    struct OwnerCounts {
        qsizetype unpaid = 0;
        QList<AssignedInvoiceCollection> assigned;
        qsizetype collected = 0;
    };

    // The mode tests, asked afresh each time.
    static bool _usesAssignedCollections();
    static bool _canManageCollections();
    bool _isOwnerAssignedTab() const;
    bool _isOwnerCollectedTab() const;

    // State, for tests.
    bool isLoading() const;
    QString errorText() const;
    const QList<Invoice> &visibleInvoices() const { return m_visibleInvoices; }
    const QList<AssignedInvoiceCollection> &memberAssigned() const { return m_memberAssigned; }
    const QList<AssignedInvoiceCollection> &ownerAssigned() const { return m_ownerAssigned; }
    const QList<CollectionHandoverSummary> &summaries() const { return m_summaries; }
    double statAmount() const { return m_statAmount; }
    qint64 statFirst() const { return m_statFirst; }
    qint64 statSecond() const { return m_statSecond; }
    int tabCount(OwnerTab tab) const;
    bool isAssigned(qint64 invoiceId) const { return m_assignmentLookup.contains(invoiceId); }
    bool isActionRunning(qint64 invoiceId) const { return m_running.contains(invoiceId); }
    OwnerTab ownerTab() const { return m_tab; }
    SortOption sortOption() const { return m_sort; }
    int _currentItemCount() const;

    // The steps behind the controls, awaitable for tests.
    QCoro::Task<void> _loadData(bool showLoading = true);
    QCoro::Task<void> _refreshOwnerTabCounts();
    QCoro::Task<void> _assignInvoice(Invoice invoice);
    QCoro::Task<void> _deassignInvoice(AssignedInvoiceCollection assigned);
    QCoro::Task<void> _openCollectionReview(CollectionHandoverSummary summary);
    QCoro::Task<void> _markCollectionReceived(CollectionHandoverSummary summary, QList<qint64> receiptIds);
    void _selectTab(OwnerTab tab);
    void _selectSort(SortOption option);
    void _onSearchChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    // Starts a load of what the screen shows.
    void _reload(bool showLoading);
    void _show(const ViewData &data);
    void _build();
    void _render();
    void _renderStats();
    void _renderTabs();
    void _renderList();
    QWidget *_emptyState();
    QWidget *_buildInvoiceCard(const Invoice &invoice);
    QWidget *_buildAssignedCollectionCard(const AssignedInvoiceCollection &assigned, bool showDeassign);
    QWidget *_buildHandoverSummaryCard(const CollectionHandoverSummary &summary);
    // The card's "open" button, which opens the invoice's detail.
    void _addOpenButton(QHBoxLayout *actions, const Invoice &invoice, const QString &label, QWidget *card);
    QCoro::Task<void> _openInvoiceDetail(qint64 invoiceId);
    // What opens the invoice's detail from its card; nothing for an invoice without id.
    std::function<void()> _detailOpener(const Invoice &invoice);
    void _rebuildLookup(const QList<AssignedInvoiceCollection> &rows);
    void _applyInvoiceStats(const UnpaidInvoiceStats &stats);
    std::optional<QString> _dueFilter() const;
    QCoro::Task<void> _refreshStatsOnly();

    QString m_search;
    QList<Invoice> m_visibleInvoices;
    QList<Invoice> m_loadedInvoices;
    QList<AssignedInvoiceCollection> m_memberAssigned;
    QList<AssignedInvoiceCollection> m_ownerAssigned;
    QList<CollectionHandoverSummary> m_summaries;
    double m_statAmount = 0;
    qint64 m_statFirst = 0;
    qint64 m_statSecond = 0;
    int m_countAll = 0, m_countAssigned = 0, m_countCollected = 0;
    QHash<qint64, AssignedInvoiceCollection> m_assignmentLookup;
    OwnerTab m_tab = OwnerTab::All;
    SortOption m_sort = SortOption::NewestFirst;
    QTimer m_searchPause;
    // The tab's rows, followed live, and the owner's tab counts read beside each load of them.
    LiveQuery<ViewData> *m_view = nullptr;
    LiveQuery<OwnerCounts> *m_counts = nullptr;
    // The invoice whose assign or withdraw action runs: its buttons wait. One action runs at a time.
    QSet<qint64> m_running;
    ActionRunner *m_runner = nullptr;

    QLineEdit *m_searchField = nullptr;
    QWidget *m_tabsRow = nullptr;
    QPushButton *m_tabButtons[3] = {nullptr, nullptr, nullptr};
    QLabel *m_statLabels[3] = {nullptr, nullptr, nullptr};
    QLabel *m_statValues[3] = {nullptr, nullptr, nullptr};
    QWidget *m_sortBar = nullptr;
    QComboBox *m_sortBox = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};
