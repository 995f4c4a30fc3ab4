#pragma once

#include "models/SalesOrder.h"
#include "screens/invoices/CreateInvoiceScreen.h"
#include "screens/salesdocs/SalesDocDetailScreen.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>

// One sales order with its customer, items, totals and note, and the actions its status and the
// user's permissions allow: edit, delete, and (the owner or "full_control") create an invoice.
class OrderDetailScreen : public SalesDocDetailScreen {
    Q_OBJECT
public:
    explicit OrderDetailScreen(qint64 orderId, QWidget *parent = nullptr);

    static bool _canEditOrder();
    static bool _canConvertOrder();
    // The invoice editor's arguments for this order (its id goes along, so the invoice and the
    // completion are stored together).
    static CreateInvoiceArgs invoiceArgsFor(const SalesOrder &order, const QList<SalesOrderItem> &items);

    QCoro::Task<void> _loadData() override;
    QCoro::Task<void> _editOrder();
    QCoro::Task<void> _deleteOrder();
    QCoro::Task<void> _createInvoiceFromOrder();

private:
    bool _hasDocument() const override { return m_order.has_value(); }
    void _buildPage() override;
    void _busyChanged(bool busy) override;
    QWidget *_buildBody(QWidget *parent);
    void _addStatusHeader(QWidget *body, QVBoxLayout *column);
    void _addCreatorAndCustomer(QWidget *body, QVBoxLayout *column);
    void _addItemsAndSummary(QWidget *body, QVBoxLayout *column);
    void _addNoteAndActions(QWidget *body, QVBoxLayout *column);

    QPointer<QWidget> m_deleteButton;
    std::optional<SalesOrder> m_order;
    QList<SalesOrderItem> m_items;
};
