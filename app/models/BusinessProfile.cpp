/*
 * Maps a profile to and from its row through three tables, for text, whole numbers and flags, each
 * pairing a column name with a pointer to member. fromMap starts from the default profile,
 * overwrites it table by table, then fills a missing GST series from the general one. toMap walks
 * the same tables, so a column listed there is both read and written. The id stands outside them:
 * it is read but not written.
 */
#include "BusinessProfile.h"

#include "models/RowRead.h"

namespace {

// Every column but "id", by kind; a missing or null column reads as the default profile's value.
template <typename Value>
struct Column {
    const char *key;
    // A pointer to member, applied to a profile with .* or ->*, so one loop can serve all columns
    // of a kind. Its type must match the field's, or the table does not compile.
    Value BusinessProfile::*member;
};

// A new text field must be listed here as well as declared. Otherwise it keeps its default on
// reading and is missing from toMap, with no error.
const Column<QString> textColumns[] = {
    {"business_name", &BusinessProfile::businessName},
    {"owner_name", &BusinessProfile::ownerName},
    {"phone", &BusinessProfile::phone},
    {"email", &BusinessProfile::email},
    {"address", &BusinessProfile::address},
    {"state", &BusinessProfile::state},
    {"gst_number", &BusinessProfile::gstNumber},
    {"logo_url", &BusinessProfile::logoUrl},
    {"bank_name", &BusinessProfile::bankName},
    {"account_holder_name", &BusinessProfile::accountHolderName},
    {"account_number", &BusinessProfile::accountNumber},
    {"ifsc_code", &BusinessProfile::ifscCode},
    {"upi_id", &BusinessProfile::upiId},
    {"signature_mode", &BusinessProfile::signatureMode},
    {"signature_url", &BusinessProfile::signatureUrl},
    {"stamp_mode", &BusinessProfile::stampMode},
    {"stamp_url", &BusinessProfile::stampUrl},
    {"invoice_note", &BusinessProfile::invoiceNote},
    {"terms_and_conditions", &BusinessProfile::termsAndConditions},
    {"footer_note", &BusinessProfile::footerNote},
    {"invoice_prefix", &BusinessProfile::invoicePrefix},
    {"gst_invoice_prefix", &BusinessProfile::gstInvoicePrefix},
    {"gst_invoice_financial_year", &BusinessProfile::gstInvoiceFinancialYear},
    {"non_gst_invoice_prefix", &BusinessProfile::nonGstInvoicePrefix},
    {"non_gst_invoice_financial_year", &BusinessProfile::nonGstInvoiceFinancialYear},
    {"purchase_bill_prefix", &BusinessProfile::purchaseBillPrefix},
    {"quotation_prefix", &BusinessProfile::quotationPrefix},
};

const Column<qint64> numberColumns[] = {
    {"invoice_start_number", &BusinessProfile::invoiceStartNumber},
    {"invoice_current_number", &BusinessProfile::invoiceCurrentNumber},
    {"gst_invoice_start_number", &BusinessProfile::gstInvoiceStartNumber},
    {"gst_invoice_current_number", &BusinessProfile::gstInvoiceCurrentNumber},
    {"non_gst_invoice_start_number", &BusinessProfile::nonGstInvoiceStartNumber},
    {"non_gst_invoice_current_number", &BusinessProfile::nonGstInvoiceCurrentNumber},
    {"purchase_bill_start_number", &BusinessProfile::purchaseBillStartNumber},
    {"purchase_bill_current_number", &BusinessProfile::purchaseBillCurrentNumber},
    {"quotation_start_number", &BusinessProfile::quotationStartNumber},
    {"quotation_current_number", &BusinessProfile::quotationCurrentNumber},
};

const Column<bool> flagColumns[] = {
    {"use_system_generated_invoice_note", &BusinessProfile::useSystemGeneratedInvoiceNote},
    {"tax_system_enabled", &BusinessProfile::taxSystemEnabled},
};

// Missing and null count alike, but "" and 0 are present values and do not set off the GST
// fallback.
bool absent(const QJsonObject &map, const char *key)
{
    const QJsonValue value = map.value(QLatin1String(key));
    return value.isNull() || value.isUndefined();
}

} // namespace

BusinessProfile BusinessProfile::fromMap(const QJsonObject &map)
{
    BusinessProfile p;
    p.id = RowRead::optionalInteger(map, QStringLiteral("id"));
    // The fallback passed in is the member's current value, still the default at this point: a row
    // without "quotation_prefix" keeps "QT".
    for (const Column<QString> &column : textColumns)
        p.*column.member = RowRead::text(map.value(QLatin1String(column.key)), p.*column.member);
    for (const Column<qint64> &column : numberColumns)
        p.*column.member = RowRead::truncated(map, QLatin1String(column.key), p.*column.member);
    for (const Column<bool> &column : flagColumns)
        p.*column.member = RowRead::flag(map.value(QLatin1String(column.key)), p.*column.member);
    // A row written before the GST series existed reads the general series as its GST series.
    if (absent(map, "gst_invoice_prefix"))
        p.gstInvoicePrefix = RowRead::text(map.value(QLatin1String("invoice_prefix")), QStringLiteral("TAX"));
    // Has to come after the number loop, as it copies the general number already read. A row with
    // start 100, current 140 and no GST columns gets 100 and 140 here too. The prefix above goes
    // back to the map instead, because the general prefix defaults to "INV" and a row with neither
    // prefix must end up with "TAX".
    if (absent(map, "gst_invoice_start_number"))
        p.gstInvoiceStartNumber = p.invoiceStartNumber;
    // Each GST column is tested on its own, so a row holding only some of them keeps those and
    // borrows the rest.
    if (absent(map, "gst_invoice_current_number"))
        p.gstInvoiceCurrentNumber = p.invoiceCurrentNumber;
    return p;
}

QJsonObject BusinessProfile::toMap() const
{
    // Writes every listed column, defaults and empty texts included. A GST series borrowed in
    // fromMap is therefore written out as the profile's own.
    QJsonObject map;
    for (const Column<QString> &column : textColumns)
        map.insert(QLatin1String(column.key), this->*column.member);
    for (const Column<qint64> &column : numberColumns)
        map.insert(QLatin1String(column.key), this->*column.member);
    for (const Column<bool> &column : flagColumns)
        map.insert(QLatin1String(column.key), this->*column.member);
    return map;
}

BusinessProfile BusinessProfile::copyWith(bool enabled) const
{
    // Works on a copy, so the profile it is called on keeps its switch.
    BusinessProfile copy = *this;
    copy.taxSystemEnabled = enabled;
    return copy;
}
