#pragma once

#include "models/OnlineOrder.h"
#include "models/OnlineOrderItem.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class ActionRunner;
template <typename Rows>
class LiveQuery;
class QVBoxLayout;

// One pulled online order with its lines: accept or reject a new order, deliver an accepted
// one, tell the customer through a prepared chat message once the status changed on both sides,
// chat with or call the customer, and turn an accepted order into one invoice.
class OnlineOrderDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit OnlineOrderDetailScreen(OnlineOrder order, QWidget *parent = nullptr);

    bool isLoading() const;
    bool isUpdating() const;
    bool isConverting() const;
    bool isConverted() const { return m_converted; }
    QString status() const { return m_status; }
    const QList<OnlineOrderItem> &lines() const;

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
    // What converting read and did, for the screen once it has ended.
    struct Conversion;
    static QCoro::Task<QString> _convertOrder(OnlineOrder order, QList<OnlineOrderItem> lines,
                                              std::shared_ptr<Conversion> outcome);
    static QCoro::Task<QString> _markConverted(qint64 orderId, qint64 invoiceId, QString number,
                                               std::shared_ptr<Conversion> outcome);

    const OnlineOrder m_order;
    // The order's lines, read once the page opens.
    LiveQuery<QList<OnlineOrderItem>> *m_lines;
    QString m_status;
    bool m_converted = false;
    // The status change ("status") and the conversion ("convert") are each busy on their own.
    ActionRunner *m_runner;
    QVBoxLayout *m_root;
};
