// The profile's columns: every field is written and read back, none left out and none bound twice.
#include "models/BusinessProfile.h"

#include <gtest/gtest.h>

TEST(BusinessProfileColumns, EveryFieldSurvivesWritingAndReading)
{
    // Each field unlike its default and unlike every other field, so a field without a column, or
    // two columns on one field, shows.
    BusinessProfile p;
    QString *texts[] = {&p.businessName, &p.ownerName, &p.phone, &p.email, &p.address, &p.state, &p.gstNumber,
                        &p.logoUrl, &p.bankName, &p.accountHolderName, &p.accountNumber, &p.ifscCode, &p.upiId,
                        &p.signatureMode, &p.signatureUrl, &p.stampMode, &p.stampUrl, &p.invoiceNote,
                        &p.termsAndConditions, &p.footerNote, &p.invoicePrefix, &p.gstInvoicePrefix,
                        &p.gstInvoiceFinancialYear, &p.nonGstInvoicePrefix, &p.nonGstInvoiceFinancialYear,
                        &p.purchaseBillPrefix, &p.quotationPrefix};
    int n = 0;
    for (QString *text : texts)
        *text = QStringLiteral("text %1").arg(++n);
    qint64 *numbers[] = {&p.invoiceStartNumber,        &p.invoiceCurrentNumber,     &p.gstInvoiceStartNumber,
                         &p.gstInvoiceCurrentNumber,   &p.nonGstInvoiceStartNumber, &p.nonGstInvoiceCurrentNumber,
                         &p.purchaseBillStartNumber,   &p.purchaseBillCurrentNumber, &p.quotationStartNumber,
                         &p.quotationCurrentNumber};
    for (qint64 *number : numbers)
        *number = 100 + ++n;
    p.useSystemGeneratedInvoiceNote = false;
    p.taxSystemEnabled = true;

    const QJsonObject map = p.toMap();
    EXPECT_EQ(map.value("quotation_prefix").toString(), p.quotationPrefix);
    EXPECT_EQ(map.value("gst_invoice_current_number").toInteger(), p.gstInvoiceCurrentNumber);
    EXPECT_EQ(BusinessProfile::fromMap(map), p);
}
