#pragma once

#include "services/core/LiveQuery.h"

#include "models/SalesOrder.h"
#include "screens/salesdocs/SalesDocListScreen.h"

#include <QCoroTask>
#include <QList>
#include <optional>

class QLineEdit;
class QVBoxLayout;

// The "Orders" section: open and completed orders (a member without "full_control" sees only
// their own open ones), a search by customer name, the summary, cards with a menu, and a
// multi-select delete. A failed reload keeps the lists shown.
class OrdersScreen : public SalesDocListScreen {
    Q_OBJECT
public:
    enum class Tab { Open, Completed };

    explicit OrdersScreen(QWidget *parent = nullptr);

    static bool _isScopedOrderMember();
    const QList<SalesOrder> &activeList() const { return m_tab == Tab::Open ? m_open : m_completed; }
    const QList<qint64> &selection() const { return m_selected; }
    bool inSelectionMode() const { return m_selectionMode; }

    void _setTab(Tab tab);
    void _startSelection(qint64 orderId);
    void _toggleSelection(qint64 orderId);
    void _exitSelectionMode();
    QCoro::Task<void> _deleteSelectedOrders();
    QCoro::Task<void> _deleteOrder(SalesOrder order);

private:
    void _cleanupSelection();
    void _redraw() override;
    void _takeRows() override;
    QWidget *_buildOrderCard(const SalesOrder &order);
    void _openEditOrder(SalesOrder order);
    // Asks, then deletes the orders of `ids` in turn; a failure stops there and is said after
    // `failurePrefix`, success says `done`.
    QCoro::Task<void> _deleteOrders(QList<qint64> ids, QString title, QString text, QString failurePrefix, QString done,
                                    bool leaveSelection);

    Tab m_tab = Tab::Open;
    bool m_selectionMode = false;
    QList<qint64> m_selected;
    // The open and the completed orders of the search, followed live.
    LiveQuery<std::pair<QList<SalesOrder>, QList<SalesOrder>>> *m_rows;
    QList<SalesOrder> m_open;
    QList<SalesOrder> m_completed;

    QLineEdit *m_search;
    QVBoxLayout *m_content;
};
