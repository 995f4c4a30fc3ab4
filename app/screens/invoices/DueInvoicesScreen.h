#pragma once

#include "models/Invoice.h"

#include <QCoroTask>
#include <QWidget>

class ActionRunner;
template <typename Rows>
class LiveQuery;
class QLabel;
class QVBoxLayout;

enum class DueInvoicesFilter { dueToday, overdue };

// Credit invoices still waiting for money whose due date is today, or has passed (India dates).
// Writes nothing; follows the table "invoices" live and reloads whenever it is refreshed.
class DueInvoicesScreen : public QWidget {
    Q_OBJECT
public:
    explicit DueInvoicesScreen(DueInvoicesFilter filter, QWidget *parent = nullptr);

    DueInvoicesFilter filter() const { return m_filter; }
    bool isLoading() const;
    const QList<Invoice> &invoices() const;
    // What the list says while its load failed; empty otherwise.
    QString failureText() const;

    QCoro::Task<void> _loadInvoices();
    // The invoice's detail; the list reads again when it closes, whatever it answers.
    QCoro::Task<void> _openInvoice(qint64 invoiceId);
    QString _title() const;
    QString _dueLabel(const Invoice &invoice) const;
    static QString _formatDueDate(const QString &dueDate);
    static QString _formatCreatedAt(const QString &createdAt);

private:
    // Starts a load of the list.
    void _reload();
    void _render();
    QWidget *_card(const Invoice &invoice);

    DueInvoicesFilter m_filter;
    LiveQuery<QList<Invoice>> *m_invoices = nullptr;
    ActionRunner *m_runner = nullptr;
    QLabel *m_count = nullptr;
    QVBoxLayout *m_body = nullptr;
};
