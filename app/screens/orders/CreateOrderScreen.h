#pragma once

#include "models/BillItem.h"
#include "models/Customer.h"
#include "models/Item.h"
#include "models/SalesOrder.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

class ActionRunner;
class EditorFrame;
class PrimaryButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimer;
class QVBoxLayout;

// The sales order editor: a new order (no arguments) or a stored open one with its lines. Lines
// are priced without tax; each card sets its unit price and quantity in place. Closes with true
// after a save.
class CreateOrderScreen : public QWidget {
    Q_OBJECT
public:
    explicit CreateOrderScreen(QWidget *parent = nullptr);
    CreateOrderScreen(SalesOrder order, QList<SalesOrderItem> items, QWidget *parent = nullptr);

    bool _isEditMode() const { return m_order.has_value(); }
    bool isLoading() const { return m_loading; }
    const QList<BillItem> &lines() const { return m_lines; }
    double _orderTotal() const;

    void _addItemToBill(const Item &item);
    void _selectCustomer(const Customer &customer);
    void _increaseQty(int index);
    void _decreaseQty(int index);
    void _updateQuantity(int index, double value);
    void _updatePrice(int index, double value);
    void _removeBillItem(int index);
    QCoro::Task<void> _saveOrder();

private:
    void _initializeScreen();
    QCoro::Task<void> _searchCustomers(QString text);
    QCoro::Task<void> _searchItems(QString text);
    QCoro::Task<void> _scanAndAddItem();
    void _buildForm();
    // The stored order's fields and lines into the form.
    void _prefill();
    void _onCustomerSearchChanged();
    void _onSearchChanged();
    void _showCustomers(const QList<Customer> &customers);
    void _showItems(const QList<Item> &items);
    void _rebuild();
    QString _formText() const;

    std::optional<SalesOrder> m_order;
    QList<SalesOrderItem> m_storedItems;
    bool m_loading = true;
    bool m_suppressCustomerSearch = false;
    QList<Item> m_items;
    QList<Customer> m_customers;
    std::optional<Customer> m_customer;
    QString m_state;
    QList<BillItem> m_lines;

    EditorFrame *m_frame;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_phone = nullptr;
    QPlainTextEdit *m_address = nullptr;
    QComboBox *m_stateChoice = nullptr;
    QLineEdit *m_taxId = nullptr;
    QLineEdit *m_itemSearch = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QLabel *m_linked = nullptr;
    QVBoxLayout *m_customerSuggestions = nullptr;
    QVBoxLayout *m_itemSuggestions = nullptr;
    QVBoxLayout *m_cards = nullptr;
    QLabel *m_totalItems = nullptr;
    QLabel *m_totalQuantity = nullptr;
    QLabel *m_orderTotal = nullptr;
    PrimaryButton *m_save = nullptr;
    QTimer *m_customerTimer;
    QTimer *m_itemTimer;
    ActionRunner *m_runner;
};
