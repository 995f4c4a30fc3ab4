#pragma once

#include "models/OnlineOrder.h"
#include "models/OnlineOrderItem.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class ActionRunner;
class QVBoxLayout;

// One pulled online order with its lines: accept or reject a new order, deliver an accepted
// one, tell the customer through a prepared chat message once the status changed on both sides,
// chat with or call the customer, and turn an accepted order into one invoice.
class OnlineOrderDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit OnlineOrderDetailScreen(OnlineOrder order, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isUpdating() const { return m_updating; }
    bool isConverting() const { return m_converting; }
    bool isConverted() const { return m_converted; }
    QString status() const { return m_status; }
    const QList<OnlineOrderItem> &lines() const { return m_lines; }

    QCoro::Task<void> _loadLines();
    // Asks first, then changes the status and, only once that succeeded, opens the message.
    QCoro::Task<void> _askStatus(QString verb, QString status);
    QCoro::Task<void> _changeStatus(QString status);
    QCoro::Task<void> _convert();
    QCoro::Task<void> _chat();
    QCoro::Task<void> _call();

private:
    void _render();
    QWidget *_body(QWidget *parent);
    QWidget *_banner(QWidget *parent);
    QWidget *_actions(QWidget *parent);
    QCoro::Task<void> _messageCustomer(QString status);

    const OnlineOrder m_order;
    QList<OnlineOrderItem> m_lines;
    bool m_loading = true;
    std::optional<QString> m_failure;
    QString m_status;
    bool m_converted = false;
    bool m_updating = false;
    bool m_converting = false;
    ActionRunner *m_runner;
    QVBoxLayout *m_root;
};
