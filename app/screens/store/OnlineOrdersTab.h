#pragma once

#include "models/OnlineOrder.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

class ActionRunner;
class QLabel;
class QVBoxLayout;

// The store's online orders: each load first pulls the storefront's orders (a failed pull is
// passed over) and then lists what the business holds, newest first, searched by customer,
// phone, status or storefront id. A card opens the order; the list reads again when it closes.
class OnlineOrdersTab : public QWidget {
    Q_OBJECT
public:
    explicit OnlineOrdersTab(QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    const QList<OnlineOrder> &shownOrders() const { return m_shown; }
    const std::optional<QString> &failure() const { return m_failure; }

    QCoro::Task<void> _load();
    QCoro::Task<void> _open(OnlineOrder order);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void _render();
    void _applyFilter();
    void _renderList();

    bool m_loading = true;
    QList<OnlineOrder> m_orders;
    QList<OnlineOrder> m_shown;
    QString m_query;
    std::optional<QString> m_failure;
    ActionRunner *m_runner;
    QVBoxLayout *m_root;
    QWidget *m_content = nullptr;
    QLabel *m_title = nullptr;
    QVBoxLayout *m_list = nullptr;
};
