#pragma once

#include "models/BillItem.h"
#include "models/SalesOrder.h"
#include "screens/salesdocs/SalesDocEditor.h"

#include <QCoroTask>
#include <QList>
#include <optional>

// The sales order editor: a new order (no arguments) or a stored open one with its lines, on
// the sales-document editor with each part on a card of its own. Lines are priced without tax;
// each card sets its unit price and quantity in place. Closes with true after a save.
class CreateOrderScreen : public SalesDocEditor {
    Q_OBJECT
public:
    explicit CreateOrderScreen(QWidget *parent = nullptr);
    CreateOrderScreen(SalesOrder order, QList<SalesOrderItem> items, QWidget *parent = nullptr);

    QList<BillItem> lines() const;
    // As the order is stored: each line to the paisa, then their sum.
    double _orderTotal() const;

    void _addItemToBill(const Item &item) { _addItem(item); }
    void _decreaseQty(int index) { _lowerQuantity(index); }
    void _removeBillItem(int index) { _removeLine(index); }

protected:
    void _fill(const SalesDocEditorSetup &setup) override;
    QStringList _sums() const override;
    QCoro::Task<void> _save() override;

private:
    std::optional<SalesOrder> m_order;
    QList<SalesOrderItem> m_storedItems;
};
