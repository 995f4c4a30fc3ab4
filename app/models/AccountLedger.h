#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

// The twelve account types of the ledger, in display order, and the texts the ledger uses.
namespace AccountType {
inline const QString cash = QStringLiteral("cash");
inline const QString bank = QStringLiteral("bank");
inline const QString liability = QStringLiteral("liability");
inline const QString receivable = QStringLiteral("receivable");
const QStringList &all();
// Membership in the twelve, compared exactly.
bool isValid(const QString &type);
} // namespace AccountType

namespace LedgerDirection {
inline const QString in = QStringLiteral("in");
inline const QString out = QStringLiteral("out");
} // namespace LedgerDirection

namespace LedgerReferenceType {
inline const QString openingBalance = QStringLiteral("opening_balance");
inline const QString openingTaxCredit = QStringLiteral("opening_tax_credit");
inline const QString openingOutputTax = QStringLiteral("opening_output_tax");
} // namespace LedgerReferenceType

// The balance of one account, a row of "account_balances".
struct AccountBalance {
    QString accountType;
    double balance = 0;

    // TypeError when "balance" holds anything but a number.
    static AccountBalance fromMap(const QJsonObject &map);
    bool operator==(const AccountBalance &) const = default;
};

// One ledger line, a row of "account_ledger_entries".
struct AccountLedgerEntry {
    std::optional<qint64> id;
    QString accountType;
    QString direction;
    double amount = 0;
    QString note;
    QString entrySource = QStringLiteral("manual");
    QString sourceLabel;
    QString referenceType;
    double runningBalance = 0;
    QString createdAt;
    bool canEditNote = true;
    bool canDelete = false;

    // TypeError when a number key holds anything but a number.
    static AccountLedgerEntry fromMap(const QJsonObject &map);
    bool operator==(const AccountLedgerEntry &) const = default;
};
