#pragma once

#include "models/OnlineOrder.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

class ActionRunner;
template <typename Rows>
class LiveQuery;

// The orders held after a pull, and the pull's failure, if any.
struct PulledOrders {
    QList<OnlineOrder> orders;
    std::optional<QString> pullFailure;
};
class QLabel;
class QVBoxLayout;

// The store's online orders: each load first pulls the storefront's orders (a failed pull is
// passed over) and then lists what the business holds, newest first, searched by customer,
// phone, status or storefront id. A card opens the order; the list reads again when it closes.
class OnlineOrdersTab : public QWidget {
    Q_OBJECT
public:
    explicit OnlineOrdersTab(QWidget *parent = nullptr);

    bool isLoading() const;
    const QList<OnlineOrder> &shownOrders() const { return m_shown; }
    std::optional<QString> failure() const;

    QCoro::Task<void> _load();
    QCoro::Task<void> _open(OnlineOrder order);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void _render();
    void _applyFilter();
    void _renderList();
    void _onPulled();

    // The orders as the last load pulled and read them.
    LiveQuery<PulledOrders> *m_orders;
    QList<OnlineOrder> m_shown;
    QString m_query;
    ActionRunner *m_runner;
    QVBoxLayout *m_root;
    QWidget *m_content = nullptr;
    QLabel *m_title = nullptr;
    QVBoxLayout *m_list = nullptr;
};
