#pragma once

#include "models/Item.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

class ActionRunner;
template <typename Rows>
class LiveQuery;
class QVBoxLayout;

// The items the backend reports as low on stock; follows the table "items" live.
class LowStockItemsScreen : public QWidget {
    Q_OBJECT
public:
    explicit LowStockItemsScreen(QWidget *parent = nullptr);

    bool isLoading() const;
    const QList<Item> &items() const;
    std::optional<QString> errorText() const;

    QCoro::Task<void> _loadLowStockItems();

private:
    void _redraw();
    QCoro::Task<void> _openItem(Item item);

    // The items, followed live.
    LiveQuery<QList<Item>> *m_items;
    ActionRunner *m_runner;
    QVBoxLayout *m_body;
};
