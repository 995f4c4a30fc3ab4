#pragma once

#include "BillingRules.h"
#include "models/Invoice.h"
#include "models/PurchaseBill.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <utility>

class ActionRunner;
template <typename Rows>
class LiveQuery;
class GuardedAsyncButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

// What one load of the lists reads.
struct BillingData {
    bool taxEnabled = false;
    QList<Invoice> invoices;
    QList<PurchaseBill> bills;
};

// The "Billing" section: the business's sales invoices and purchase bills in two tabs, searched
// by number, windowed by date and filtered by GST type, followed live, with a selection for bulk
// delete and bulk sharing of the documents' PDFs.
class BillingScreen : public QWidget {
    Q_OBJECT
public:
    enum class Tab { sales, purchases };
    using DateFilter = BillingRules::DateFilter;
    using TypeFilter = BillingRules::TypeFilter;

    static constexpr int searchPauseMs = 400;
    static constexpr int realtimePauseMs = 1000;
    static constexpr int rowLimit = 200;

    explicit BillingScreen(QWidget *parent = nullptr);

    // State, for tests.
    bool isLoading() const;
    QString errorText() const;
    bool taxEnabled() const;
    Tab activeTab() const { return m_tab; }
    DateFilter dateFilter() const { return m_dateFilter; }
    TypeFilter typeFilter() const { return m_typeFilter; }
    const QList<Invoice> &invoices() const;
    const QList<PurchaseBill> &purchaseBills() const;
    QList<Invoice> visibleInvoices() const;
    QList<PurchaseBill> visiblePurchaseBills() const;
    bool selectionMode() const { return m_selectionMode; }
    const QList<qint64> &selectedInvoiceIds() const { return m_selectedInvoiceIds; }
    const QList<qint64> &selectedPurchaseBillIds() const { return m_selectedPurchaseBillIds; }
    int selectedCount() const;
    std::optional<BillingRules::Window> _resolvedDateRange() const;

    // The steps behind the controls, awaitable for tests.
    QCoro::Task<void> _loadData(bool showLoading = true);
    void _setActiveTab(Tab tab);
    void _setDateFilter(DateFilter filter);
    void _setTypeFilter(TypeFilter filter);
    QCoro::Task<void> _pickCustomDateRange();
    void _applyCustomRange(QDate first, QDate last);
    void _startSelectionForInvoice(qint64 id);
    void _startSelectionForPurchaseBill(qint64 id);
    void _toggleInvoiceSelection(qint64 id);
    void _togglePurchaseBillSelection(qint64 id);
    void _exitSelectionMode();
    void _cleanupSelection();
    QCoro::Task<void> _deleteSelectedItems();
    QCoro::Task<void> _confirmAndDeleteSingleInvoice(Invoice invoice);
    QCoro::Task<void> _confirmAndDeleteSinglePurchaseBill(PurchaseBill bill);
    QCoro::Task<void> _openPurchaseBillDetail(qint64 billId);
    QCoro::Task<void> _downloadPurchaseBillFromList(PurchaseBill bill);
    QCoro::Task<void> _editPurchaseBillFromList(PurchaseBill bill);
    void _onSearchChanged();
    // Sales documents: the detail, the editor and the PDF preview; the list reloads after the
    // detail closes and after a saved edit.
    QCoro::Task<void> _openInvoiceDetail(qint64 invoiceId);
    QCoro::Task<void> _editInvoiceFromList(Invoice invoice);
    QCoro::Task<void> _downloadInvoiceFromList(Invoice invoice);
    // The selection's PDFs, each written to its own file, handed to the sharing plugin together.
    QCoro::Task<void> _downloadSelectedItems();
    QCoro::Task<void> _openCreateInvoice();
    QCoro::Task<void> _openPurchaseBill();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Starts a load of the lists.
    void _reload(bool showLoading);
    // The lists as loaded: the selection keeps only what they hold.
    void _onListsChanged();
    // Opens an editor; the lists read again once it closes saved.
    QCoro::Task<void> _openEditor(QWidget *editor);
    void _build();
    // The tabs, the search, the date and type filters and the custom window's chip.
    void _buildFilters(QWidget *body, QVBoxLayout *column);
    // What a selection shows: its count and its bulk actions.
    void _buildSelectionBar(QWidget *body, QVBoxLayout *column);
    QWidget *_buildCreateBar();
    void _render();
    void _renderList();
    QWidget *_buildSalesCard(const Invoice &invoice);
    QWidget *_buildPurchaseCard(const PurchaseBill &bill);

    Tab m_tab = Tab::sales;
    DateFilter m_dateFilter = DateFilter::last30Days;
    TypeFilter m_typeFilter = TypeFilter::all;
    std::optional<std::pair<QDate, QDate>> m_customRange;
    bool m_selectionMode = false;
    QList<qint64> m_selectedInvoiceIds;
    QList<qint64> m_selectedPurchaseBillIds;
    QTimer m_searchPause;
    // The lists, followed live; the newest load started wins.
    LiveQuery<BillingData> *m_lists = nullptr;
    // Deletes (which read the lists again) and the documents' files (which do not).
    ActionRunner *m_runner = nullptr;
    ActionRunner *m_fileRunner = nullptr;

    QWidget *m_content = nullptr;
    QWidget *m_body = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_tabSales = nullptr;
    QPushButton *m_tabPurchases = nullptr;
    QLineEdit *m_search = nullptr;
    QComboBox *m_dateBox = nullptr;
    QToolButton *m_typeButton = nullptr;
    QPushButton *m_customChip = nullptr;
    QWidget *m_selectionBar = nullptr;
    QLabel *m_selectionCount = nullptr;
    QPushButton *m_deleteSelected = nullptr;
    QLabel *m_hint = nullptr;
    QLabel *m_heading = nullptr;
    QVBoxLayout *m_list = nullptr;
    QWidget *m_createBar = nullptr;
    GuardedAsyncButton *m_createInvoice = nullptr;
    GuardedAsyncButton *m_addPurchaseBill = nullptr;
};
