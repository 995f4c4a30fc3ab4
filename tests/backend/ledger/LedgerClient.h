#pragma once

#include "../purchases/PurchasesClient.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>

// The ledger and credit-book functions, called as the application calls them.
class LedgerClient : public PurchasesClient {
public:
    using PurchasesClient::PurchasesClient;

    TestReply setOpening(const QString &account, const QJsonValue &amount) const;
    TestReply setOpeningInputTax(const QJsonValue &cgst, const QJsonValue &sgst, const QJsonValue &igst) const;
    TestReply setOpeningOutputTax(const QJsonValue &cgst, const QJsonValue &sgst, const QJsonValue &igst) const;
    TestReply manual(const QString &account, const QString &direction, const QJsonValue &amount,
                     const QString &note = {}) const;
    // A manual entry that must be made; its id.
    qint64 manualOk(const QString &account, const QString &direction, double amount, const QString &note = {}) const;
    TestReply deleteManual(qint64 entryId) const;
    TestReply transfer(const QString &from, const QString &to, const QJsonValue &amount,
                       const QString &note = "Deposit") const;

    TestReply give(const QString &person, const QJsonValue &amount, const QString &account = "cash",
                   const QString &note = "Loan") const;
    TestReply take(const QString &person, const QJsonValue &amount, const QString &account = "cash",
                   const QString &note = "Loan") const;
    TestReply repay(qint64 loanId, const QJsonValue &amount, const QString &account = "cash",
                    const QString &note = "Part") const;
    TestReply receive(qint64 loanId, const QJsonValue &amount, const QString &account = "cash",
                      const QString &note = "Part") const;

    // PATCH of one entry's columns through the REST interface, answering the rows changed.
    TestReply patchEntry(qint64 entryId, const QJsonObject &columns) const;
};

// One account's entries in id order, each as "direction amount -> running balance" with the
// numbers in two decimals ("in 500.00 -> 1500.00"), read with full rights.
QStringList ledgerLines(const QString &businessId, const QString &account);
