#pragma once

#include "models/CustomerCopy.h"

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <optional>

// The quotation statuses as stored. "expired" is never stored: Quotation::isExpired derives it.
namespace QuotationStatus {
inline const QString draft = QStringLiteral("draft");
inline const QString sent = QStringLiteral("sent");
inline const QString accepted = QStringLiteral("accepted");
inline const QString rejected = QStringLiteral("rejected");
inline const QString converted = QStringLiteral("converted");
inline const QString expired = QStringLiteral("expired");
} // namespace QuotationStatus

// The fields Quotation::copyWith may change; a member left empty keeps the old value.
struct QuotationChanges {
    std::optional<std::optional<qint64>> id = {};
    std::optional<QString> quotationNumber = {};
    std::optional<QString> status = {};
    std::optional<QString> quotationDate = {};
    std::optional<std::optional<qint64>> convertedInvoiceId = {};   // {std::nullopt} clears it
    std::optional<QString> createdAt = {};
    std::optional<QString> updatedAt = {};
};

// One priced offer to a customer: a row of "quotations".
struct Quotation : DocumentCustomer {
    std::optional<qint64> id;
    QString quotationNumber;
    QString status = QuotationStatus::draft;
    QString quotationDate;                  // UTC ISO-8601; the row's "created_at" when missing
    std::optional<QString> validityDate;    // "yyyy-MM-dd"
    double subtotal = 0;
    double taxAmount = 0;
    double grandTotal = 0;
    QString notes;
    QString termsAndConditions;
    std::optional<qint64> convertedInvoiceId;
    QString createdByName;
    std::optional<QString> createdByUserId;
    QString createdAt;
    QString updatedAt;

    // TypeError when an id is not a number or an amount not a number.
    static Quotation fromMap(const QJsonObject &row);
    // The eighteen keys the application writes, values without one as null; never "id" or times.
    QJsonObject toMap() const;
    Quotation copyWith(const QuotationChanges &changes = {}) const;

    bool isDraft() const { return status == QuotationStatus::draft; }
    bool isSent() const { return status == QuotationStatus::sent; }
    bool isRejected() const { return status == QuotationStatus::rejected; }
    bool isConverted() const { return status == QuotationStatus::converted; }
    // Valid until a day before `today` (the device's date), and neither converted nor rejected.
    bool isExpired(QDate today = QDate::currentDate()) const;
    // "expired" when expired, else the stored status.
    QString displayStatus(QDate today = QDate::currentDate()) const;

    bool operator==(const Quotation &) const = default;
};
