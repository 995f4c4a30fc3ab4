#pragma once

#include "models/Udhar.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

class ActionRunner;
template <typename Rows>
class LiveQuery;
class QFrame;
class QVBoxLayout;

// One loan of the credit book: who it is with, what was lent or borrowed, what came back, what
// is still owed, and every movement; while open, it records a receipt (money lent) or a
// repayment (money borrowed). Follows the tables "udhar_entries" and "udhar_transactions" live.
class UdharDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit UdharDetailScreen(UdharEntry loan, QWidget *parent = nullptr);

    QCoro::Task<void> _loadData();
    // Runs the receipt (money lent) or the repayment (money borrowed).
    QCoro::Task<void> _record();

    const UdharEntry &loan() const { return m_loan; }
    bool isLoading() const;
    bool isBusy() const;

    // "Loan Given (via Cash)", "Repaid (from Bank)", ...
    static QString movementLabel(const UdharTransaction &movement);

private:
    struct LoanRead;
    QFrame *_loanPanel(QWidget *column);
    QFrame *_movementCard(const UdharTransaction &movement, QWidget *column);
    void _redraw();

    // The loan as last read (as the list gave it until then).
    UdharEntry m_loan;
    LiveQuery<LoanRead> *m_read;
    ActionRunner *m_runner;
    QVBoxLayout *m_body;
    class QLabel *m_title;
};
