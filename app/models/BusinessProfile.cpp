#include "BusinessProfile.h"

#include "models/RowRead.h"

namespace {
QString textOf(const QJsonObject &map, const char *key, const QString &fallback = {})
{
    return RowRead::text(map.value(QLatin1String(key)), fallback);
}
qint64 numberOf(const QJsonObject &map, const char *key, qint64 fallback)
{
    return RowRead::truncated(map, QLatin1String(key), fallback);
}
bool flagOf(const QJsonObject &map, const char *key, bool fallback)
{
    return RowRead::flag(map.value(QLatin1String(key)), fallback);
}
} // namespace

BusinessProfile BusinessProfile::fromMap(const QJsonObject &map)
{
    BusinessProfile p;
    p.id = RowRead::optionalInteger(map, QStringLiteral("id"));
    p.businessName = textOf(map, "business_name");
    p.ownerName = textOf(map, "owner_name");
    p.phone = textOf(map, "phone");
    p.email = textOf(map, "email");
    p.address = textOf(map, "address");
    p.state = textOf(map, "state");
    p.gstNumber = textOf(map, "gst_number");
    p.logoUrl = textOf(map, "logo_url");
    p.bankName = textOf(map, "bank_name");
    p.accountHolderName = textOf(map, "account_holder_name");
    p.accountNumber = textOf(map, "account_number");
    p.ifscCode = textOf(map, "ifsc_code");
    p.upiId = textOf(map, "upi_id");
    p.signatureMode = textOf(map, "signature_mode", QStringLiteral("none"));
    p.signatureUrl = textOf(map, "signature_url");
    p.stampMode = textOf(map, "stamp_mode", QStringLiteral("none"));
    p.stampUrl = textOf(map, "stamp_url");
    p.useSystemGeneratedInvoiceNote = flagOf(map, "use_system_generated_invoice_note", true);
    p.invoiceNote = textOf(map, "invoice_note", defaultInvoiceNote());
    p.termsAndConditions = textOf(map, "terms_and_conditions");
    p.footerNote = textOf(map, "footer_note");
    p.invoicePrefix = textOf(map, "invoice_prefix", QStringLiteral("INV"));
    p.invoiceStartNumber = numberOf(map, "invoice_start_number", 1);
    p.invoiceCurrentNumber = numberOf(map, "invoice_current_number", 0);
    // A row written before the GST series existed reads the general series as its GST series.
    p.gstInvoicePrefix = textOf(map, "gst_invoice_prefix", textOf(map, "invoice_prefix", QStringLiteral("TAX")));
    p.gstInvoiceFinancialYear = textOf(map, "gst_invoice_financial_year");
    p.gstInvoiceStartNumber = numberOf(map, "gst_invoice_start_number", numberOf(map, "invoice_start_number", 1));
    p.gstInvoiceCurrentNumber =
        numberOf(map, "gst_invoice_current_number", numberOf(map, "invoice_current_number", 0));
    p.nonGstInvoicePrefix = textOf(map, "non_gst_invoice_prefix", QStringLiteral("BOS"));
    p.nonGstInvoiceFinancialYear = textOf(map, "non_gst_invoice_financial_year");
    p.nonGstInvoiceStartNumber = numberOf(map, "non_gst_invoice_start_number", 1);
    p.nonGstInvoiceCurrentNumber = numberOf(map, "non_gst_invoice_current_number", 0);
    p.purchaseBillPrefix = textOf(map, "purchase_bill_prefix", QStringLiteral("PB"));
    p.purchaseBillStartNumber = numberOf(map, "purchase_bill_start_number", 1);
    p.purchaseBillCurrentNumber = numberOf(map, "purchase_bill_current_number", 0);
    p.quotationPrefix = textOf(map, "quotation_prefix", QStringLiteral("QT"));
    p.quotationStartNumber = numberOf(map, "quotation_start_number", 1);
    p.quotationCurrentNumber = numberOf(map, "quotation_current_number", 0);
    p.taxSystemEnabled = flagOf(map, "tax_system_enabled", false);
    return p;
}

QJsonObject BusinessProfile::toMap() const
{
    return QJsonObject{
        {"business_name", businessName},
        {"owner_name", ownerName},
        {"phone", phone},
        {"email", email},
        {"address", address},
        {"state", state},
        {"gst_number", gstNumber},
        {"logo_url", logoUrl},
        {"bank_name", bankName},
        {"account_holder_name", accountHolderName},
        {"account_number", accountNumber},
        {"ifsc_code", ifscCode},
        {"upi_id", upiId},
        {"signature_mode", signatureMode},
        {"signature_url", signatureUrl},
        {"stamp_mode", stampMode},
        {"stamp_url", stampUrl},
        {"use_system_generated_invoice_note", useSystemGeneratedInvoiceNote},
        {"invoice_note", invoiceNote},
        {"terms_and_conditions", termsAndConditions},
        {"footer_note", footerNote},
        {"invoice_prefix", invoicePrefix},
        {"invoice_start_number", invoiceStartNumber},
        {"invoice_current_number", invoiceCurrentNumber},
        {"gst_invoice_prefix", gstInvoicePrefix},
        {"gst_invoice_financial_year", gstInvoiceFinancialYear},
        {"gst_invoice_start_number", gstInvoiceStartNumber},
        {"gst_invoice_current_number", gstInvoiceCurrentNumber},
        {"non_gst_invoice_prefix", nonGstInvoicePrefix},
        {"non_gst_invoice_financial_year", nonGstInvoiceFinancialYear},
        {"non_gst_invoice_start_number", nonGstInvoiceStartNumber},
        {"non_gst_invoice_current_number", nonGstInvoiceCurrentNumber},
        {"purchase_bill_prefix", purchaseBillPrefix},
        {"purchase_bill_start_number", purchaseBillStartNumber},
        {"purchase_bill_current_number", purchaseBillCurrentNumber},
        {"quotation_prefix", quotationPrefix},
        {"quotation_start_number", quotationStartNumber},
        {"quotation_current_number", quotationCurrentNumber},
        {"tax_system_enabled", taxSystemEnabled},
    };
}

BusinessProfile BusinessProfile::copyWith(bool enabled) const
{
    BusinessProfile copy = *this;
    copy.taxSystemEnabled = enabled;
    return copy;
}
