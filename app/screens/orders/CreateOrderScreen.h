#pragma once

#include "models/BillItem.h"
#include "models/Customer.h"
#include "models/Item.h"
#include "models/SalesOrder.h"
#include "screens/salesdocs/SalesDocEditor.h"

#include <QCoroTask>
#include <QList>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

// The sales order editor: a new order (no arguments) or a stored open one with its lines. Lines
// are priced without tax; each card sets its unit price and quantity in place. Closes with true
// after a save.
class CreateOrderScreen : public SalesDocEditor {
    Q_OBJECT
public:
    explicit CreateOrderScreen(QWidget *parent = nullptr);
    CreateOrderScreen(SalesOrder order, QList<SalesOrderItem> items, QWidget *parent = nullptr);

    bool _isEditMode() const { return m_order.has_value(); }
    const QList<BillItem> &lines() const { return m_lines; }
    double _orderTotal() const;

    void _addItem(const Item &item) override;
    void _addItemToBill(const Item &item) { _addItem(item); }
    void _increaseQty(int index);
    void _decreaseQty(int index);
    void _updateQuantity(int index, double value);
    void _updatePrice(int index, double value);
    void _removeBillItem(int index);
    QCoro::Task<void> _saveOrder();

private:
    void _initializeScreen();
    void _buildForm();
    // The stored order's fields and lines into the form.
    void _prefill();
    void _rebuild();
    QString _formText() const;

    std::optional<SalesOrder> m_order;
    QList<SalesOrderItem> m_storedItems;
    QList<BillItem> m_lines;

    QPlainTextEdit *m_note = nullptr;
    QLabel *m_linked = nullptr;
    QVBoxLayout *m_cards = nullptr;
    QLabel *m_totalItems = nullptr;
    QLabel *m_totalQuantity = nullptr;
    QLabel *m_orderTotal = nullptr;
};
