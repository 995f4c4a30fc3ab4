#pragma once

#include "models/CollectionRecords.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <functional>
#include <optional>

class ActionRunner;
class QLabel;
class QPushButton;
class QVBoxLayout;

// One member's pending collection, invoice by invoice, with "Mark Received". The sheet loads the
// breakdown once when it opens and hands exactly the receipts it shows to `onConfirm`, so money
// collected after it opened is never taken over unseen. It closes itself once the confirm action
// has finished.
class CollectionReviewSheet : public QDialog {
    Q_OBJECT
public:
    using Confirm = std::function<QCoro::Task<void>(QList<qint64> receiptIds)>;

    CollectionReviewSheet(QWidget *parent, CollectionHandoverSummary summary, Confirm onConfirm);

    // Shows the sheet and resolves when it has closed.
    static QCoro::Task<void> open(QWidget *parent, CollectionHandoverSummary summary, Confirm onConfirm);

    enum class State { Loading, Failed, Loaded };
    State state() const { return m_state; }
    const QList<CollectionHandoverDetail> &details() const { return m_details; }
    bool isBusy() const;
    double expectedTotal() const;
    double balanceTotal() const;

    QCoro::Task<void> _load();
    void _handleConfirm();

private:
    void _render();
    QWidget *_tile(const CollectionHandoverDetail &detail);

    CollectionHandoverSummary m_summary;
    Confirm m_onConfirm;
    State m_state = State::Loading;
    QString m_error;
    QList<CollectionHandoverDetail> m_details;
    ActionRunner *m_runner = nullptr;
    QVBoxLayout *m_body = nullptr;
    QPushButton *m_confirm = nullptr;
};
