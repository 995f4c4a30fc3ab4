#pragma once

#include "models/SalesOrder.h"
#include "screens/invoices/CreateInvoiceScreen.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class ActionRunner;
class QVBoxLayout;

// One sales order with its customer, items, totals and note, and the actions its status and the
// user's permissions allow: edit, delete, and (the owner or "full_control") create an invoice.
class OrderDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit OrderDetailScreen(qint64 orderId, QWidget *parent = nullptr);

    static bool _canEditOrder();
    static bool _canConvertOrder();
    // The invoice editor's arguments for this order (its id goes along, so the invoice and the
    // completion are stored together).
    static CreateInvoiceArgs invoiceArgsFor(const SalesOrder &order, const QList<SalesOrderItem> &items);
    bool isLoading() const { return m_loading; }
    // The invoice editor opened from here is still open: another press opens no second one.
    bool isConverting() const { return m_converting; }

    QCoro::Task<void> _loadData();
    QCoro::Task<void> _editOrder();
    QCoro::Task<void> _deleteOrder();
    QCoro::Task<void> _createInvoiceFromOrder();

private:
    void _redraw();
    QWidget *_buildBody(QWidget *parent);
    // Reads the order into the page; answers the failure, if any (only while the page is open).
    QCoro::Task<std::optional<QString>> _reload();

    qint64 m_id;
    bool m_loading = true;
    bool m_converting = false;
    ActionRunner *m_runner;
    QWidget *m_deleteButton = nullptr;
    std::optional<QString> m_loadError;
    std::optional<SalesOrder> m_order;
    QList<SalesOrderItem> m_items;
    QVBoxLayout *m_root;
};
