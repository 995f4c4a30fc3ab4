// The quotation and sales order records (and the line copies they share with invoices): what a
// row reads as when keys are missing, how a quotation expires, and the texts the service builds
// for the backend.
#include "models/InvoiceLine.h"
#include "models/Quotation.h"
#include "models/QuotationLine.h"
#include "models/SalesOrder.h"
#include "services/quotations/QuotationService.h"
#include "utils/AppException.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Text that does not parse yields an empty object, not an error. A typo in a literal would thus
// read as a row without keys, and a check of defaults could pass for the wrong reason.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

TEST(QuotationRecords, MissingKeysReadAsTheirDefaults)
{
    const Quotation bare = Quotation::fromMap(json(R"({"id": 7.0, "created_at": "2026-12-01T10:00:00Z"})"));
    // JSON numbers may arrive as 7.0; a whole value is accepted as an integer id.
    EXPECT_EQ(bare.id, 7);
    EXPECT_EQ(bare.status, "draft");
    EXPECT_EQ(bare.quotationDate, "2026-12-01T10:00:00Z");   // the creation time stands in
    EXPECT_FALSE(bare.validityDate.has_value());
    // With no creation time to fall back on, the date is left blank.
    EXPECT_EQ(Quotation::fromMap(json("{}")).quotationDate, "");
    // Text where a number belongs is refused, not converted, even though "12" could be read as
    // one.
    EXPECT_THROW(Quotation::fromMap(json(R"({"grand_total": "12"})")), TypeError);

    const QuotationLine line = QuotationLine::fromMap(json(R"({"id": 3, "quantity": 2})"));
    EXPECT_EQ(line.unitOfMeasureSnapshot, "Piece");
    EXPECT_EQ(line.taxLabelSnapshot, "No Tax");
    EXPECT_EQ(line.pricingModeSnapshot, "inclusive");
    EXPECT_FALSE(line.noTax);
    EXPECT_THROW(QuotationLine::fromMap(json(R"({"id": "x"})")), TypeError);

    const SalesOrderItem item = SalesOrderItem::fromMap(json(R"({"id": 1, "item_name": "Rice"})"));
    EXPECT_EQ(item.quantity, 1);
    EXPECT_EQ(item.unitOfMeasure, "Piece");
    EXPECT_EQ(SalesOrder::fromMap(json("{}")).status, "open");
    // A fraction cannot be an id, so 2.5 throws where 7.0 above is accepted.
    EXPECT_THROW(SalesOrder::fromMap(json(R"({"invoice_id": 2.5})")), TypeError);

    // What the application writes: never the id or the times.
    const QJsonObject written = Quotation::fromMap(json(R"({"id": 7, "created_at": "x", "updated_at": "y"})")).toMap();
    // The exact count catches a key added to or dropped from toMap() that the next checks do not
    // name.
    EXPECT_EQ(written.size(), 18);
    EXPECT_FALSE(written.contains("id") || written.contains("created_at") || written.contains("updated_at"));
    // An absent key would read as undefined, which is not null. This therefore shows that a
    // missing validity date is written out as an explicit null.
    EXPECT_TRUE(written.value("validity_date").isNull());
    EXPECT_EQ(SalesOrder().toMap().size(), 13);
}

TEST(QuotationRecords, StoredCopiesKeepEachValueUnderItsOwnKey)
{
    // Every value differs, so a key read into (or written from) a neighbour's field shows.
    const QJsonObject customer = json(R"({"customer_name": "Meera Stores", "customer_phone": "+919845012345",
        "customer_address": "4 MG Road", "customer_state": "Karnataka", "customer_tax_id": "29ABCDE1234F1Z5"})");
    // The order must match the field order in customerOf, since the two lists are compared
    // position by position.
    const QStringList customerValues{"Meera Stores", "+919845012345", "4 MG Road", "Karnataka", "29ABCDE1234F1Z5"};
    const auto customerOf = [](const auto &doc) {
        return QStringList{doc.customerName, doc.customerPhone, doc.customerAddress, doc.customerState, doc.customerTaxId};
    };
    const Quotation quotation = Quotation::fromMap(customer);
    const SalesOrder order = SalesOrder::fromMap(customer);
    EXPECT_EQ(customerOf(quotation), customerValues);
    EXPECT_EQ(customerOf(order), customerValues);
    // Only the customer's keys are compared, because toMap() also writes the other columns at
    // their defaults.
    for (const QJsonObject &written : {quotation.toMap(), order.toMap()}) {
        for (const QString &key : customer.keys())
            EXPECT_EQ(written.value(key), customer.value(key)) << key.toStdString();
    }

    // The rates do not add up (2.5 + 2.25 is neither 5 nor 5.5). The records copy what they are
    // given and do not check one rate against another.
    const QJsonObject row = json(R"({"quotation_id": 4, "item_id": 9, "item_name_snapshot": "Tea",
        "sku_snapshot": "TEA-1", "hsn_code_snapshot": "0902", "unit_of_measure_snapshot": "Box",
        "tax_label_snapshot": "GST 5%", "tax_category_snapshot": "gst", "tax_total_rate_snapshot": 5,
        "cgst_rate_snapshot": 2.5, "sgst_rate_snapshot": 2.25, "igst_rate_snapshot": 5.5, "vat_rate_snapshot": 1,
        "pricing_mode_snapshot": "exclusive", "sell_price_snapshot": 100, "quantity": 3, "line_total": 315,
        "no_tax": true})");
    // Generic lambdas, so the same lists can be drawn from quotation lines and invoice lines.
    // Their field order has to stay in step with `texts` and `numbers` below.
    const auto textsOf = [](const auto &line) {
        return QStringList{line.itemNameSnapshot, line.skuSnapshot,      line.hsnCodeSnapshot,    line.unitOfMeasureSnapshot,
                           line.taxLabelSnapshot, line.taxCategorySnapshot, line.pricingModeSnapshot};
    };
    const auto numbersOf = [](const auto &line) {
        return QList<double>{line.taxTotalRateSnapshot, line.cgstRateSnapshot, line.sgstRateSnapshot,
                             line.igstRateSnapshot,     line.vatRateSnapshot,  line.sellPriceSnapshot,
                             line.quantity,             line.lineTotal};
    };
    const QStringList texts{"Tea", "TEA-1", "0902", "Box", "GST 5%", "gst", "exclusive"};
    const QList<double> numbers{5, 2.5, 2.25, 5.5, 1, 100, 3, 315};
    const QuotationLine quoted = QuotationLine::fromMap(row);
    EXPECT_EQ(textsOf(quoted), texts);
    EXPECT_EQ(numbersOf(quoted), numbers);
    EXPECT_EQ(quoted.itemId, 9);
    EXPECT_TRUE(quoted.noTax);
    // Whole-object equality: the row had no id, so this also shows that a line does not write one.
    EXPECT_EQ(quoted.toMap(), row);
    const InvoiceLine invoiced = InvoiceLine::fromMap(row);
    EXPECT_EQ(textsOf(invoiced), texts);
    EXPECT_EQ(numbersOf(invoiced), numbers);
    // An invoice line read from a quotation's row drops the link to the quotation and the "No Tax"
    // choice from its request; the remaining keys go out unchanged.
    QJsonObject request = row;
    request.remove("quotation_id");
    request.remove("no_tax");
    EXPECT_EQ(invoiced.toRequestMap(), request);
}

TEST(QuotationRecords, ExpiryComparesTheValidityDayWithToday)
{
    const QDate today(2026, 12, 15);
    struct Case {
        const char *validity;   // nullptr: none
        const char *status;
        bool expired;
    };
    // Draft, sent and accepted quotations expire; converted and rejected ones keep their status
    // whatever the date. Only the day counts, so 23:30 on the 14th has expired on the 15th. A
    // blank or unreadable date means no expiry.
    const Case cases[] = {
        {"2026-12-15", "draft", false},          // valid until today
        {"2026-12-14", "draft", true},
        {"2026-12-14", "accepted", true},
        {"2026-12-14", "sent", true},
        {"2026-12-14", "converted", false},
        {"2026-12-14", "rejected", false},
        {"2026-12-14T23:30:00", "draft", true},
        {"   ", "draft", false},
        {"next week", "draft", false},
        {nullptr, "draft", false},
    };
    for (const Case &c : cases) {
        Quotation q;
        q.status = c.status;
        if (c.validity)
            q.validityDate = QString::fromUtf8(c.validity);
        EXPECT_EQ(q.isExpired(today), c.expired) << (c.validity ? c.validity : "none") << " " << c.status;
        // The shown status is worked out from the date on each call; the stored status does not
        // change.
        EXPECT_EQ(q.displayStatus(today), c.expired ? QString("expired") : QString(c.status));
    }
}

TEST(QuotationRecords, TheNumberPreviewFollowsTheSeries)
{
    struct Case {
        const char *profile;   // nullptr: no profile row
        const char *preview;
    };
    // The next number is one past the current, but not below the start: 41 gives 42, while 0 with
    // a start of 100 gives 100. It is padded to four digits, and longer numbers are not cut: 12345
    // gives 12346. The prefix is trimmed, and a blank or null one becomes QT.
    const Case cases[] = {
        {nullptr, "QT-0001"},
        {R"({"quotation_prefix": "QT", "quotation_current_number": 41, "quotation_start_number": 1})", "QT-0042"},
        {R"({"quotation_prefix": "QT", "quotation_current_number": 0, "quotation_start_number": 100})", "QT-0100"},
        {R"({"quotation_prefix": "QT", "quotation_current_number": 12345, "quotation_start_number": 1})", "QT-12346"},
        {R"({"quotation_prefix": "  ", "quotation_current_number": 9, "quotation_start_number": 1})", "QT-0010"},
        {R"({"quotation_prefix": null, "quotation_current_number": null, "quotation_start_number": null})", "QT-0001"},
        {R"({"quotation_prefix": " EST ", "quotation_current_number": 3})", "EST-0004"},
    };
    for (const Case &c : cases) {
        // A business with no profile row is passed as an empty optional, which differs from a row
        // whose values are null. Both end at QT-0001.
        const std::optional<QJsonObject> row = c.profile ? std::optional<QJsonObject>(json(c.profile)) : std::nullopt;
        EXPECT_EQ(QuotationService::_previewFromProfile(row), c.preview) << (c.profile ? c.profile : "no row");
    }
}

TEST(QuotationRecords, ADuplicateNumberFailureIsToldInWords)
{
    const QString message = "Quotation number \"A-7\" already exists. Please use a different number.";
    EXPECT_EQ(QuotationService::_duplicateNumberMessage(
                  "duplicate key value violates unique constraint \"ux_quotations_business_number\"", "A-7"),
              message);
    // The word is recognised in capitals too, and without the constraint's name.
    EXPECT_EQ(QuotationService::_duplicateNumberMessage("Value is not UNIQUE", "A-7"), message);
    // Other failures yield no text, so a refused permission is not reported as a number already in
    // use.
    EXPECT_FALSE(QuotationService::_duplicateNumberMessage("permission denied", "A-7").has_value());
}

TEST(QuotationRecords, SearchTextIsMatchedLiterally)
{
    // The text is wrapped in % for a match anywhere, then in double quotes as one value.
    EXPECT_EQ(QuotationService::_containsPattern("QT-1"), "\"%QT-1%\"");
    // Two layers of escaping. LIKE needs one backslash before % and _, and the quoted value needs
    // each backslash doubled, so two stand before each sign once the C++ escapes are read.
    EXPECT_EQ(QuotationService::_containsPattern("50%_off"), "\"%50\\\\%\\\\_off%\"");
    // Inside the quotes a comma or bracket is plain text and stays as it is; only the quote itself
    // needs a backslash.
    EXPECT_EQ(QuotationService::_containsPattern("a\"b,(c)"), "\"%a\\\"b,(c)%\"");
}

} // namespace
