#pragma once

#include "models/AccountLedger.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

class ActionRunner;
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
    bool isLoading() const { return m_loading; }
    int loadsStarted() const { return m_loadGeneration; }
    int loadsFinished() const { return m_loadsFinished; }

private:
    void _redraw();
    QCoro::Task<void> _openAccount(QString accountType);
    QCoro::Task<void> _openTaxScreen(bool input);

    bool m_loading = true;
    bool m_taxEnabled = false;
    QList<AccountBalance> m_balances;
    QString m_failure;
    int m_loadGeneration = 0;
    int m_loadsFinished = 0;
    ActionRunner *m_runner;
    QVBoxLayout *m_body;
};
