// Reading invoice rows strictly, copies of the header, and the maps the invoice functions take.
#include "models/Invoice.h"
#include "models/InvoiceBundle.h"
#include "models/InvoiceLine.h"
#include "models/InvoicePayment.h"
#include "utils/AppException.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {
// Parses a JSON literal into the object that the fromMap readers take. The function returns a
// value, so it can use EXPECT but not ASSERT: text that is not an object marks the test failed and
// carries on with an empty object.
QJsonObject row(const char *json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    EXPECT_TRUE(document.isObject()) << json;
    return document.object();
}
} // namespace

TEST(InvoiceRecords, HeaderRowsReadWithDefaultsAndRefuseWrongKinds)
{
    // The keys left out and the null due_date are read alike, without an error. Texts with a
    // default take it, while the ids and the date stay empty optionals, so "not given" can be told
    // from a real value.
    const Invoice bare = Invoice::fromMap(row(R"({"paid_amount":500,"due_date":null})"));
    EXPECT_FALSE(bare.id.has_value());
    EXPECT_EQ(bare.paymentMode, "cash");
    EXPECT_EQ(bare.invoiceType, "gst_invoice");
    EXPECT_EQ(bare.paymentStatus, "paid");
    EXPECT_EQ(bare.paidAmount, 500.0);
    EXPECT_FALSE(bare.dueDate.has_value());
    EXPECT_FALSE(bare.createdByUserId.has_value());
    EXPECT_FALSE(bare.customerId.has_value());

    // Names are read leniently, so the number 7 becomes the text "7", while ids and amounts must
    // be numbers. The due amount is compared exactly: reading must not round 30.299999999999997 to
    // 30.3. An empty created_by_user_id is still a value, not a missing one.
    const Invoice full = Invoice::fromMap(row(R"({"id":41,"invoice_number":"INV-0007","customer_id":3,
        "due_date":"","grand_total":30.3,"due_amount":30.299999999999997,"customer_name":7,
        "created_by_user_id":"","payment_status":"partial"})"));
    EXPECT_EQ(full.id, 41);
    EXPECT_EQ(full.customerId, 3);
    EXPECT_EQ(full.dueDate, QString(""));  // an empty date stays a text; the due lists skip it
    EXPECT_EQ(full.createdByUserId, QString(""));
    EXPECT_EQ(full.customerName, "7");
    EXPECT_EQ(full.dueAmount, 30.299999999999997);

    // Each row breaks a single field, so the exception can only come from that one. "12" is
    // refused although it could be parsed, 12.5 because an id must be whole, and 1e30 because it
    // is whole but far beyond 64 bits.
    const char *refused[] = {
        R"({"id":"12"})",          R"({"id":12.5})",         R"({"id":true})",
        R"({"id":1e30})",          R"({"customer_id":"3"})", R"({"customer_id":2.5})",
        R"({"grand_total":"100"})", R"({"paid_amount":[1]})", R"({"due_amount":false})",
    };
    for (const char *json : refused)
        EXPECT_THROW(Invoice::fromMap(row(json)), TypeError) << json;
}

TEST(InvoiceRecords, LineAndPaymentRowsReadStrictly)
{
    // A null tax category becomes an empty text, while the unit and tax label, whose keys are
    // absent, take their defaults. Whole JSON numbers such as 3 and 12 are accepted for the double
    // fields.
    const InvoiceLine line = InvoiceLine::fromMap(row(R"({"id":1,"invoice_id":2,"quantity":3,"line_total":30.3,
        "tax_category_snapshot":null,"pricing_mode_snapshot":"exclusive","cost_total":12})"));
    EXPECT_EQ(line.unitOfMeasureSnapshot, "Piece");
    EXPECT_EQ(line.taxLabelSnapshot, "No Tax");
    EXPECT_EQ(line.taxCategorySnapshot, "");
    EXPECT_EQ(line.pricingModeSnapshot, "exclusive");
    EXPECT_EQ(line.quantity, 3.0);
    EXPECT_EQ(line.costTotal, 12.0);
    EXPECT_FALSE(line.itemId.has_value());

    // The SKU, item name and HSN code must be JSON texts. They are stricter than the unit of
    // measure below, which turns 12 into "12".
    const char *refusedLines[] = {
        R"({"sku_snapshot":12})",       R"({"item_name_snapshot":true})", R"({"hsn_code_snapshot":[]})",
        R"({"id":"1"})",                R"({"invoice_id":2.5})",          R"({"item_id":"9"})",
        R"({"quantity":"2"})",          R"({"line_total":{}})",
    };
    for (const char *json : refusedLines)
        EXPECT_THROW(InvoiceLine::fromMap(row(json)), TypeError) << json;
    // Other texts take any value's text form.
    EXPECT_EQ(InvoiceLine::fromMap(row(R"({"unit_of_measure_snapshot":12})")).unitOfMeasureSnapshot, "12");

    const InvoicePayment payment = InvoicePayment::fromMap(row(R"({"id":5,"invoice_id":2,"amount":10.1})"));
    EXPECT_EQ(payment.paymentMode, "cash");
    EXPECT_EQ(payment.amount, 10.1);
    // A payment must name its invoice, so a missing or null invoice_id throws, whereas a line row
    // may leave it out. The last two rows carry a valid invoice_id, so it is the id and the amount
    // that are refused there.
    const char *refusedPayments[] = {
        R"({"amount":1})", R"({"invoice_id":null,"amount":1})", R"({"invoice_id":"2"})",
        R"({"invoice_id":2,"id":"5"})", R"({"invoice_id":2,"amount":"10"})",
    };
    for (const char *json : refusedPayments)
        EXPECT_THROW(InvoicePayment::fromMap(row(json)), TypeError) << json;
}

TEST(InvoiceRecords, PaymentBundlesReadFromAnAnswer)
{
    const auto bundle = InvoicePaymentBundle::fromAnswer(QJsonValue(row(R"({"invoice":{"id":3,"grand_total":10},
        "lines":[{"id":1,"invoice_id":3,"quantity":1},{"id":2,"invoice_id":3,"quantity":2}],
        "payments":[{"invoice_id":3,"amount":4}]})")));
    ASSERT_TRUE(bundle.has_value());
    EXPECT_EQ(bundle->invoice.id, 3);
    // ASSERT stops the test here, because indexing a shorter list below would be out of range.
    ASSERT_EQ(bundle->lines.size(), 2);
    EXPECT_EQ(bundle->lines[1].quantity, 2.0);
    ASSERT_EQ(bundle->payments.size(), 1);

    // A list that is null or of another shape, here an object, reads as empty rather than failing
    // the whole bundle.
    const auto bare = InvoicePaymentBundle::fromAnswer(QJsonValue(row(R"({"invoice":{"id":3},"lines":null,"payments":{}})")));
    ASSERT_TRUE(bare.has_value());
    EXPECT_TRUE(bare->lines.isEmpty());
    EXPECT_TRUE(bare->payments.isEmpty());
    // Without an invoice object there is no bundle, and the result is an empty optional. Once the
    // object is there, a bad field inside it or inside a payment throws TypeError, as the next
    // checks show.
    EXPECT_FALSE(InvoicePaymentBundle::fromAnswer(QJsonValue()).has_value());
    EXPECT_FALSE(InvoicePaymentBundle::fromAnswer(QJsonValue(row(R"({"invoice":[1]})"))).has_value());
    EXPECT_THROW(InvoicePaymentBundle::fromAnswer(QJsonValue(row(R"({"invoice":{"id":"3"}})"))), TypeError);
    EXPECT_THROW(InvoicePaymentBundle::fromAnswer(QJsonValue(row(R"({"invoice":{},"payments":[{"amount":1}]})"))),
                 TypeError);
}

TEST(InvoiceRecords, CopyChangesOnlyWhatIsGiven)
{
    const Invoice stored = Invoice::fromMap(row(R"({"id":4,"invoice_number":"INV-1","payment_status":"unpaid",
        "paid_amount":0,"due_amount":100,"grand_total":100,"customer_name":"Asha"})"));
    EXPECT_EQ(stored.copyWith(), stored);

    // Comparing whole invoices catches a change to any field that equality covers. It also shows
    // that copyWith derives nothing: with 40 paid, the copy still says "unpaid" and 100 due.
    Invoice expected = stored;
    expected.paidAmount = 40;
    EXPECT_EQ(stored.copyWith({.paidAmount = 40}), expected);

    // Designated initializers must follow the order in which the fields are declared, so a new one
    // has to be placed accordingly.
    const Invoice numbered = stored.copyWith({.id = 9, .invoiceNumber = "INV-2", .paymentStatus = "partial",
                                              .paidAmount = 40, .dueAmount = 60});
    EXPECT_EQ(numbered.id, 9);
    EXPECT_EQ(numbered.invoiceNumber, "INV-2");
    EXPECT_EQ(numbered.paymentStatus, "partial");
    EXPECT_EQ(numbered.dueAmount, 60.0);
    EXPECT_EQ(numbered.customerName, "Asha");
}

TEST(InvoiceRecords, RequestMapsCarryExactlyTheKeysTheFunctionsRead)
{
    Invoice walkIn;
    walkIn.customerName = "Walk-in";
    walkIn.paymentMode = "credit";
    walkIn.grandTotal = 100;
    walkIn.paidAmount = 55;           // the backend's fields never travel
    walkIn.invoiceNumber = "INV-9";
    // QJsonObject::keys() returns its keys sorted, so this list must stay alphabetical. Comparing
    // the full list catches an extra key as well as a missing one.
    const QStringList headerKeys{"customer_address", "customer_id", "customer_name", "customer_phone",
                                 "customer_state", "customer_tax_id", "due_date", "grand_total",
                                 "invoice_type", "payment_mode", "subtotal", "tax_amount"};

    const QJsonObject plain = walkIn.toRequestMap();
    EXPECT_EQ(plain.keys(), headerKeys);
    // A missing key would give an undefined value, for which isNull() is false. These two checks
    // therefore prove that the keys are sent with an explicit null.
    EXPECT_TRUE(plain.value("customer_id").isNull());
    EXPECT_TRUE(plain.value("due_date").isNull());

    // A new credit invoice with nothing collected: the amount 0 and no account.
    const QJsonObject credit = walkIn.toRequestMap(0.0);
    EXPECT_EQ(credit.value("initial_paid_amount"), QJsonValue(0.0));
    EXPECT_FALSE(credit.contains("initial_payment_mode"));
    const QJsonObject collected = walkIn.toRequestMap(40.0, QStringLiteral("bank"));
    EXPECT_EQ(collected.value("initial_payment_mode"), QJsonValue("bank"));

    walkIn.customerId = 12;
    walkIn.dueDate = "2026-01-31";
    EXPECT_EQ(walkIn.toRequestMap().value("customer_id"), QJsonValue(12));
    EXPECT_EQ(walkIn.toRequestMap().value("due_date"), QJsonValue("2026-01-31"));

    InvoiceLine line;
    line.itemId = 7;
    // The costs are set to non-zero values so that their absence from the map cannot come from
    // empty fields.
    line.costTotal = 5;
    line.profitAmount = 5;
    const QJsonObject sent = line.toRequestMap();
    EXPECT_EQ(sent.size(), 16);
    EXPECT_FALSE(sent.contains("cost_total"));
    EXPECT_FALSE(sent.contains("profit_amount"));
    EXPECT_EQ(sent.value("item_id"), QJsonValue(7));
    // A line without an item still sends the item_id key, as null.
    line.itemId.reset();
    EXPECT_TRUE(line.toRequestMap().value("item_id").isNull());
    // What is sent reads back as the same line.
    line.itemNameSnapshot = "Tea";
    line.quantity = 2.5;
    line.lineTotal = 30.3;
    // The costs are not sent, so they read back as 0 and not 5. They are cleared in the copy
    // before the lines are compared.
    InvoiceLine withoutCosts = line;
    withoutCosts.costTotal = withoutCosts.profitAmount = 0;
    EXPECT_EQ(InvoiceLine::fromMap(line.toRequestMap()), withoutCosts);
}
