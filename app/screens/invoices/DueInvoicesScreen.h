#pragma once

#include "models/Invoice.h"

#include <QCoroTask>
#include <QWidget>

class ActionRunner;
class QLabel;
class QVBoxLayout;

enum class DueInvoicesFilter { dueToday, overdue };

// Credit invoices still waiting for money whose due date is today, or has passed (India dates).
// Writes nothing; reloads whenever it is refreshed.
class DueInvoicesScreen : public QWidget {
    Q_OBJECT
public:
    explicit DueInvoicesScreen(DueInvoicesFilter filter, QWidget *parent = nullptr);

    DueInvoicesFilter filter() const { return m_filter; }
    bool isLoading() const { return m_loading; }
    const QList<Invoice> &invoices() const { return m_invoices; }
    const QString &failureText() const { return m_failure; }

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
    bool m_loading = true;
    QString m_failure;
    QList<Invoice> m_invoices;
    // Loads are numbered; an older answer never replaces a newer one.
    quint64 m_ticket = 0;
    ActionRunner *m_runner = nullptr;
    QLabel *m_count = nullptr;
    QVBoxLayout *m_body = nullptr;
};
