#pragma once

#include "SalesDocSearch.h"
#include "models/Customer.h"
#include "models/Item.h"

#include <QList>
#include <QWidget>

class ActionRunner;
class EditorFrame;
class PrimaryButton;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SalesDocCustomerFields;

// What the order and quotation editors share: the editor frame, the items and customers their
// stored document names, the customer fields and the item search with its barcode scan. Each
// editor lays the parts out, keeps its own lines and saves its own kind.
class SalesDocEditor : public QWidget {
public:
    bool isLoading() const { return m_loading; }

    // One more of `item`: picked from the suggestions, scanned, or added by a caller.
    virtual void _addItem(const Item &item) = 0;
    // The stored customer into the customer fields, linked.
    void _selectCustomer(const Customer &customer);

protected:
    // The screen named `name` (its background drawn), on an editor frame titled `title`.
    SalesDocEditor(const QString &name, const QString &title, QWidget *parent);

    // The item search field (named "itemSearchField") and its suggestions, not yet placed.
    void _makeItemSearch(const QString &hint, SalesDocSearch<Item>::Look look);
    // The customer and item searches ask the server `delay` ms after the last key; when it
    // cannot be asked, the recent picks stand in.
    void _searchServer(int delay);
    // The barcode button; the item scanned is added.
    QPushButton *_makeScanButton(QWidget *parent);
    // After an item was added: the search field emptied and left.
    void _clearItemSearch();

    EditorFrame *m_frame;
    ActionRunner *m_runner;
    bool m_loading = true;
    // What the stored document names (its lines' items, its customer), read when it opens.
    QList<Item> m_items;
    QList<Customer> m_customers;
    SalesDocCustomerFields *m_customer = nullptr;
    QLineEdit *m_itemSearch = nullptr;
    QVBoxLayout *m_itemSuggestions = nullptr;
    SalesDocSearch<Item> *m_itemSearcher = nullptr;
    PrimaryButton *m_save = nullptr;
};
