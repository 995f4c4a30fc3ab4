#pragma once

#include "models/BusinessProfile.h"
#include "models/Invoice.h"
#include "models/InvoiceLine.h"
#include "models/InvoicePayment.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class ActionRunner;
class QVBoxLayout;
class ScreenTopBar;

// One sales invoice with all the system holds about it, and the actions the user's rights allow.
// Collection-scoped (a member who collects assigned invoices only): read through the collection
// bundle, and "Receive Payment" is the only action. Closes with true after deleting the invoice.
class InvoiceDetailScreen : public QWidget {
    Q_OBJECT
public:
    InvoiceDetailScreen(qint64 invoiceId, bool collectionScoped = false, QWidget *parent = nullptr);

    qint64 invoiceId() const { return m_invoiceId; }
    bool collectionScoped() const { return m_collectionScoped; }
    bool isLoading() const { return m_loading; }
    bool isReceivingPayment() const { return m_receivingPayment; }
    const std::optional<Invoice> &invoice() const { return m_invoice; }
    const QList<InvoiceLine> &lines() const { return m_lines; }
    const QList<InvoicePayment> &payments() const { return m_payments; }
    // The reason the shown content could not be read ("" while it could).
    const QString &loadError() const { return m_loadError; }

    bool _canDownloadInvoice() const;
    bool _canManageInvoice() const;
    static bool _canReceivePayment();
    bool _showDueAmounts() const;
    static QString _formatDateTime(const QString &instant);
    static QString _formatDueDate(const QString &date);
    static QString _lineTaxLabel(const InvoiceLine &line);
    static double _lineDisplayRate(const InvoiceLine &line);

    // The actions behind the title bar's buttons, awaitable for tests.
    QCoro::Task<void> _loadInvoice();
    QCoro::Task<void> _downloadInvoicePdf();
    QCoro::Task<void> _editInvoice();
    QCoro::Task<void> _deleteInvoice();
    QCoro::Task<void> _receivePayment();

private:
    struct Content {
        std::optional<Invoice> invoice;
        QList<InvoiceLine> lines;
        QList<InvoicePayment> payments;
        std::optional<BusinessProfile> profile;
    };
    static QCoro::Task<Content> _fetch(qint64 invoiceId, bool collectionScoped);
    // Reads the invoice again and shows it when no newer read started meanwhile. Answers the
    // failure of the newest read; `open` is set once the answer arrived while the screen is open.
    QCoro::Task<std::optional<QString>> _reload(bool *open = nullptr);
    void _show(const Content &content);
    void _render();
    void _renderMessage();
    void _addBarActions(ScreenTopBar *bar);
    void _addInvoiceSections(QVBoxLayout *column, bool hideSensitive);
    void _addHistorySection(QVBoxLayout *column);
    void _addItemsSection(QVBoxLayout *column, bool hideSensitive);
    void _addSummarySection(QVBoxLayout *column);
    bool _taxEnabled() const;

    qint64 m_invoiceId;
    bool m_collectionScoped;
    bool m_loading = true;
    bool m_receivingPayment = false;
    QString m_loadError;
    std::optional<Invoice> m_invoice;
    QList<InvoiceLine> m_lines;
    QList<InvoicePayment> m_payments;
    std::optional<BusinessProfile> m_profile;
    // Reads are numbered; only the newest one started may replace what is shown.
    quint64 m_ticket = 0;
    // Download and delete; the payment has a runner of its own, the only one that disables a button.
    ActionRunner *m_runner = nullptr;
    ActionRunner *m_payRunner = nullptr;
    QVBoxLayout *m_root = nullptr;
};
