#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace UdharEntryType {
inline const QString given = QStringLiteral("given");
inline const QString taken = QStringLiteral("taken");
} // namespace UdharEntryType

namespace UdharStatus {
inline const QString open = QStringLiteral("open");
inline const QString settled = QStringLiteral("settled");
} // namespace UdharStatus

// One loan of the credit book, a row of "udhar_entries": money lent ("given") or borrowed
// ("taken"). The backend keeps the totals, the balance and the status.
struct UdharEntry {
    std::optional<qint64> id;
    QString personName;
    double totalGiven = 0;
    double totalReceived = 0;
    double balance = 0;
    QString status = UdharStatus::open;
    QString entryType = UdharEntryType::given;

    bool isGivenType() const { return entryType == UdharEntryType::given; }
    bool isSettled() const { return status == UdharStatus::settled; }

    // TypeError when a number key holds anything but a number.
    static UdharEntry fromMap(const QJsonObject &map);
    bool operator==(const UdharEntry &) const = default;
};

// One movement of a loan, a row of "udhar_transactions": "given", "taken", "repaid", or a
// payment received (any other type).
struct UdharTransaction {
    QString type = UdharEntryType::given;
    double amount = 0;
    QString sourceAccount = QStringLiteral("cash");
    QString note;
    QString createdAt;

    // TypeError when a number key holds anything but a number, or "udhar_entry_id" is missing.
    static UdharTransaction fromMap(const QJsonObject &map);
    bool operator==(const UdharTransaction &) const = default;
};
