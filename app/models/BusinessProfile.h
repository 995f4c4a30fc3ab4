#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// The billing identity, tax switch and document numbering of one business (one row of
// "business_profiles"). A default-constructed value is the default profile.
struct BusinessProfile {
    std::optional<qint64> id;
    QString businessName;
    QString ownerName;
    QString phone;
    QString email;
    QString address;
    QString state;
    QString gstNumber;
    QString logoUrl;
    QString bankName;
    QString accountHolderName;
    QString accountNumber;
    QString ifscCode;
    QString upiId;
    QString signatureMode = QStringLiteral("none");
    QString signatureUrl;
    QString stampMode = QStringLiteral("none");
    QString stampUrl;
    bool useSystemGeneratedInvoiceNote = true;
    QString invoiceNote = defaultInvoiceNote();
    QString termsAndConditions;
    QString footerNote;
    QString invoicePrefix = QStringLiteral("INV");
    qint64 invoiceStartNumber = 1;
    qint64 invoiceCurrentNumber = 0;
    QString gstInvoicePrefix = QStringLiteral("TAX");
    QString gstInvoiceFinancialYear;
    qint64 gstInvoiceStartNumber = 1;
    qint64 gstInvoiceCurrentNumber = 0;
    QString nonGstInvoicePrefix = QStringLiteral("BOS");
    QString nonGstInvoiceFinancialYear;
    qint64 nonGstInvoiceStartNumber = 1;
    qint64 nonGstInvoiceCurrentNumber = 0;
    QString purchaseBillPrefix = QStringLiteral("PB");
    qint64 purchaseBillStartNumber = 1;
    qint64 purchaseBillCurrentNumber = 0;
    QString quotationPrefix = QStringLiteral("QT");
    qint64 quotationStartNumber = 1;
    qint64 quotationCurrentNumber = 0;
    bool taxSystemEnabled = false;

    static QString defaultInvoiceNote()
    {
        return QStringLiteral("This is a system-generated invoice and does not require a physical signature or stamp.");
    }

    // TypeError when a number column holds another kind, or "id" is not an integer.
    static BusinessProfile fromMap(const QJsonObject &map);
    // Every column but "id" (39 keys); neither "business_id" nor "user_id".
    QJsonObject toMap() const;
    // The same profile, id included, with another tax switch.
    BusinessProfile copyWith(bool taxSystemEnabled) const;

    bool operator==(const BusinessProfile &) const = default;
};
