#pragma once

#include "models/Item.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

class ActionRunner;
class QVBoxLayout;

// The items the backend reports as low on stock; follows the table "items" live.
class LowStockItemsScreen : public QWidget {
    Q_OBJECT
public:
    explicit LowStockItemsScreen(QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    const QList<Item> &items() const { return m_items; }
    const std::optional<QString> &errorText() const { return m_error; }

    QCoro::Task<void> _loadLowStockItems();

private:
    void _redraw();
    QCoro::Task<void> _openItem(Item item);

    QList<Item> m_items;
    bool m_loading = true;
    std::optional<QString> m_error;
    ActionRunner *m_runner;
    QVBoxLayout *m_body;
};
