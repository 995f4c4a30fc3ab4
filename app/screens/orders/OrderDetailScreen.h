#pragma once

#include "models/SalesOrder.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class QVBoxLayout;

// One sales order with its customer, items, totals and note, and the actions its status and the
// user's permissions allow: edit, delete, and (the owner or "full_control") create an invoice.
class OrderDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit OrderDetailScreen(qint64 orderId, QWidget *parent = nullptr);

    static bool _canEditOrder();
    static bool _canConvertOrder();
    bool isLoading() const { return m_loading; }

    QCoro::Task<void> _loadData();
    QCoro::Task<void> _editOrder();
    QCoro::Task<void> _deleteOrder();

private:
    void _redraw();
    QWidget *_buildBody(QWidget *parent);

    qint64 m_id;
    bool m_loading = true;
    bool m_deleting = false;
    std::optional<QString> m_loadError;
    std::optional<SalesOrder> m_order;
    QList<SalesOrderItem> m_items;
    QVBoxLayout *m_root;
};
