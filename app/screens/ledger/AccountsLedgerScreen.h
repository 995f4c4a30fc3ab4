#pragma once

#include "models/AccountLedger.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

class ActionRunner;
template <typename Rows>
class LiveQuery;

// The balances and whether the tax cards show.
struct LedgerBalances {
    QList<AccountBalance> balances;
    bool taxEnabled = false;
};
class QVBoxLayout;

// The "Ledger" section: the cash, bank, liability and receivable balances as cards, two tax
// cards while the tax switch is on, each opening its account (or tax screen); balance changes
// made elsewhere reload it one second after the last.
class AccountsLedgerScreen : public QWidget {
    Q_OBJECT
public:
    explicit AccountsLedgerScreen(QWidget *parent = nullptr);

    QCoro::Task<void> _loadBalances();
    double balanceOf(const QString &accountType) const;
    bool isLoading() const;
    int loadsStarted() const;
    int loadsFinished() const;

private:
    void _redraw();
    QCoro::Task<void> _openAccount(QString accountType);
    QCoro::Task<void> _openTaxScreen(bool input);

    // The balances, followed live; the newest load started wins.
    LiveQuery<LedgerBalances> *m_balances;
    ActionRunner *m_runner;
    QVBoxLayout *m_body;
};
