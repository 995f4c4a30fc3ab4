#pragma once

#include "models/AccountLedger.h"
#include "services/core/RealtimeService.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

class QTimer;
class QVBoxLayout;

// The "Ledger" section: the cash, bank, liability and receivable balances as cards, two tax
// cards while the tax switch is on, each opening its account (or tax screen); balance changes
// made elsewhere reload it one second after the last.
class AccountsLedgerScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int realtimeDelayMs = 1000;

    explicit AccountsLedgerScreen(QWidget *parent = nullptr);
    ~AccountsLedgerScreen() override;

    QCoro::Task<void> _loadBalances();
    double balanceOf(const QString &accountType) const;
    bool isLoading() const { return m_loading; }
    int loadsStarted() const { return m_loadGeneration; }
    int loadsFinished() const { return m_loadsFinished; }

private:
    void _onRealtimeChange();
    void _redraw();
    QCoro::Task<void> _openAccount(QString accountType);
    QCoro::Task<void> _openTaxScreen(bool input);

    bool m_loading = true;
    bool m_taxEnabled = false;
    QList<AccountBalance> m_balances;
    QString m_failure;
    int m_loadGeneration = 0;
    int m_loadsFinished = 0;
    QTimer *m_realtimeTimer;
    RealtimeService::Callback m_realtime;
    QVBoxLayout *m_body;
};
