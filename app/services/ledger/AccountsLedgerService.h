#pragma once

#include "models/AccountLedger.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class BackendError;

// The accounts ledger: balances and entries of the active business (reads run unfiltered
// without one, and the row rules decide), and the ledger functions under the business-scoped
// call. The backend computes every balance; this only reads and sends.
class AccountsLedgerService {
public:
    static inline const int entryLimit = 365;
    static inline const QString invalidAccountType = QStringLiteral("Invalid account type");
    static inline const QString sameAccounts = QStringLiteral("Source and destination accounts must be different");
    static inline const QString noteLocked = QStringLiteral("This ledger entry note cannot be edited");

    // Exactly twelve, one per account type in display order (0 where no row came back).
    static QCoro::Task<QList<AccountBalance>> getAllBalances();
    static QCoro::Task<AccountBalance> getBalanceByAccountType(QString accountType);
    // Newest first, at most 365, created within the bounds given: from `startDate` and up to
    // `endDate` (both included), before `endBefore` (a day's end: the next midnight). A failed
    // read is sent once more, bounds and all; a second failure passes on.
    static QCoro::Task<QList<AccountLedgerEntry>> getLedgerEntries(QString accountType,
                                                                  std::optional<QDateTime> startDate = std::nullopt,
                                                                  std::optional<QDateTime> endDate = std::nullopt,
                                                                  std::optional<QDateTime> endBefore = std::nullopt);
    static QCoro::Task<bool> hasOpeningBalanceEntry(QString accountType);
    // The account's opening entry (one per account), none before its opening balance is set.
    static QCoro::Task<std::optional<AccountLedgerEntry>> getOpeningBalanceEntry(QString accountType);
    static QCoro::Task<bool> hasOpeningInputTaxCreditEntry();
    static QCoro::Task<bool> hasOpeningOutputTaxLiabilityEntry();

    // Sets the opening balance: the first save makes the opening entry, a later one changes it.
    static QCoro::Task<void> setOpeningBalance(QString accountType, double amount);
    static QCoro::Task<void> setOpeningInputTaxCredit(double cgst, double sgst, double igst);
    static QCoro::Task<void> setOpeningOutputTaxLiability(double cgst, double sgst, double igst);
    static QCoro::Task<void> createManualEntry(QString accountType, QString direction, double amount, QString note);
    static QCoro::Task<void> deleteManualEntry(qint64 entryId);
    static QCoro::Task<void> transferBetweenAccounts(QString fromAccount, QString toAccount, double amount,
                                                     QString note);
    // Only where the stored entry allows it (the database refuses the rest as well).
    static QCoro::Task<void> updateEntryNote(qint64 entryId, QString note);

    // "Cash in Hand", "Bank Balance", ...; any other text unchanged.
    static QString accountTitle(const QString &accountType);

    // True when the backend has no function of that name with these parameters
    // (BusinessGateway::isMissingFunction).
    static bool _isMissingBusinessScopedRpc(const BackendError &error);
};
