#pragma once

#include "models/PurchaseBill.h"
#include "models/PurchaseBillLine.h"
#include "models/PurchaseBillPayment.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

class ActionRunner;
class QPushButton;
class QVBoxLayout;

// One stored purchase bill: header, supplier, payment summary and history, items and totals,
// with download (the PDF preview), edit, delete and paying the supplier. Closes with true only
// after a delete.
class PurchaseBillDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit PurchaseBillDetailScreen(qint64 billId, QWidget *parent = nullptr);

    qint64 billId() const { return m_billId; }
    bool isLoading() const { return m_loading; }
    bool isPaying() const { return m_paying; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    const std::optional<PurchaseBill> &bill() const { return m_bill; }
    const QList<PurchaseBillPayment> &payments() const { return m_payments; }

    QCoro::Task<void> _loadBill();
    QCoro::Task<void> _paySupplier();
    QCoro::Task<void> _editPurchaseBill();
    QCoro::Task<void> _deleteBill();
    QCoro::Task<void> _downloadPurchaseBillPdf();

    // dd/MM/yyyy  HH:mm in India time; the text unchanged when it does not parse.
    static QString _formatDateTime(const QString &text);

private:
    void _redraw();

    qint64 m_billId;
    bool m_loading = true;
    bool m_loadedOnce = false;
    bool m_paying = false;
    std::optional<QString> m_loadError;
    std::optional<PurchaseBill> m_bill;
    QList<PurchaseBillLine> m_lines;
    QList<PurchaseBillPayment> m_payments;
    // Download, edit and delete; paying has a runner of its own, whose busy state disables "Pay".
    ActionRunner *m_runner = nullptr;
    ActionRunner *m_payRunner = nullptr;
    QWidget *m_bar = nullptr;
    QPushButton *m_payButton = nullptr;
    QList<QPushButton *> m_actions;
    QVBoxLayout *m_body = nullptr;
};
