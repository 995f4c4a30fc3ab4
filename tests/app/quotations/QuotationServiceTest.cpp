// QuotationService and OrderService against the local backend: a quotation written, read back,
// found, duplicated and converted once; orders as a scoped member reaches them.
#include "TaskFailure.h"
#include "TestBackend.h"
#include "items/ItemsTestWorld.h"
#include "services/core/BusinessScope.h"
#include "services/invoices/InvoiceService.h"
#include "services/quotations/QuotationPricing.h"
#include "services/quotations/QuotationService.h"

#include <gtest/gtest.h>

namespace {

// A quotation for `customer` of the given lines, priced untaxed.
struct Draft {
    Quotation header;
    QList<QuotationLine> lines;
};

// Prices the header and the lines with the same lines and the same tax setup, so the stored totals
// agree with the stored line snapshots. For three teas at 12.5 and one sugar at 45 the header gets
// 37.5 + 45 = 82.5, the figure the tests read back.
Draft draftOf(const QString &customer, const QList<QuotationDraftLine> &lines, const QString &phone = {})
{
    const QuotationTaxSetup untaxed;
    Draft draft;
    draft.header.customerName = customer;
    draft.header.customerPhone = phone;
    draft.header.validityDate = QStringLiteral("2026-12-31");
    const QuotationTotals totals = QuotationPricing::totals(lines, untaxed);
    draft.header.subtotal = totals.subtotal;
    draft.header.taxAmount = totals.tax;
    draft.header.grandTotal = totals.grandTotal;
    for (const QuotationDraftLine &line : lines)
        draft.lines.append(QuotationPricing::snapshot(line, untaxed));
    return draft;
}

// The price is passed in rather than taken from the item, so a test states every number that its
// expected total depends on.
QuotationDraftLine lineOf(const Item &item, double quantity, double price)
{
    QuotationDraftLine line;
    line.bill.item = item;
    line.bill.quantity = quantity;
    line.bill.price = price;
    return line;
}

// Keeps the order of the search result, so comparing the returned list checks the sorting as well
// as the matches.
QStringList numbersOf(const QList<Quotation> &quotations)
{
    QStringList numbers;
    for (const Quotation &q : quotations)
        numbers << q.quotationNumber;
    return numbers;
}

TEST(QuotationService, AQuotationIsWrittenReadFoundDuplicatedAndConvertedOnce)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const Item tea = world.addItem("Tea", 10, 5, 12.5, "TEA-1");
    const Item sugar = world.addItem("Sugar", 10, 30, 45);

    // Asking for the preview does not use the number up: the quotation created next still gets
    // QT-0001, and the preview moves on after that.
    EXPECT_EQ(awaitTask(QuotationService::getNextQuotationNumberPreview()), "QT-0001");
    const Draft first = draftOf("Asha Traders", {lineOf(tea, 3, 12.5), lineOf(sugar, 1, 45)}, "+919800000001");
    const QJsonObject created = awaitTask(QuotationService::createQuotation(first.header, first.lines));
    const qint64 id = created.value("quotation_id").toInteger();
    EXPECT_EQ(created.value("quotation_number").toString(), "QT-0001");
    EXPECT_EQ(awaitTask(QuotationService::getNextQuotationNumberPreview()), "QT-0002");
    // The spaces around the number are ignored when it is looked up; otherwise this taken number
    // would be reported as available.
    EXPECT_FALSE(awaitTask(QuotationService::isQuotationNumberAvailable(" QT-0001 ")));
    EXPECT_TRUE(awaitTask(QuotationService::isQuotationNumberAvailable("QT-0099")));

    const std::optional<QuotationBundle> bundle = awaitTask(QuotationService::getQuotationBundle(id));
    // Stops the test here if nothing was found, because the lines below dereference the optional.
    ASSERT_TRUE(bundle.has_value());
    EXPECT_EQ(bundle->quotation.status, "draft");
    EXPECT_EQ(bundle->quotation.customerName, "Asha Traders");
    EXPECT_EQ(bundle->quotation.validityDate, "2026-12-31");
    EXPECT_DOUBLE_EQ(bundle->quotation.grandTotal, 82.5);
    EXPECT_EQ(bundle->quotation.createdByUserId, world.owner.id);
    // Must be an ASSERT: with fewer than two lines the index accesses below would run past the
    // list.
    ASSERT_EQ(bundle->lines.size(), 2);
    EXPECT_EQ(bundle->lines[0].itemNameSnapshot, "Tea");       // in the order written
    EXPECT_EQ(bundle->lines[0].skuSnapshot, "TEA-1");
    EXPECT_EQ(bundle->lines[1].itemId, sugar.id);

    // A typed number the business already has is told in words; a fresh one raises the counter.
    const Draft second = draftOf("100% Pure_Oils, (Pune) \"Ltd\"", {lineOf(sugar, 2, 45)});
    // The spaces around the typed number are gone in the message, so the duplicate check works on
    // the trimmed text.
    EXPECT_EQ(shownFailureOf(QuotationService::createQuotation(second.header, second.lines, QString(" QT-0001 "))),
              "Quotation number \"QT-0001\" already exists. Please use a different number.");
    // A free typed number is taken as it is and moves the counter past it: the preview was QT-0002
    // and becomes QT-0041, skipping the numbers between.
    EXPECT_EQ(awaitTask(QuotationService::createQuotation(second.header, second.lines, QString("QT-0040")))
                  .value("quotation_number").toString(), "QT-0040");
    EXPECT_EQ(awaitTask(QuotationService::getNextQuotationNumberPreview()), "QT-0041");
    // The refusal also stores nothing: the unfiltered searches below still find exactly the two
    // quotations created so far.
    EXPECT_EQ(shownFailureOf(QuotationService::createQuotation(second.header, {})),
              "At least one quotation item is required");

    // Search: number, name or phone, literally; the status filter; newest first.
    struct Search {
        const char *text;
        const char *status;
        QStringList numbers;
    };
    // The rows with % and _ tell a literal search from a pattern search. As wildcards, "%", "_"
    // and "0%" would also match QT-0001, but only the customer of QT-0040 has these characters in
    // the name. The comma, bracket and quote rows check that such characters reach the search
    // intact. A blank text with an empty status behaves like "all", and "9800000001" matches
    // inside the stored "+919800000001".
    const Search searches[] = {
        {"", "all", {"QT-0040", "QT-0001"}},
        {"  ", "", {"QT-0040", "QT-0001"}},
        {"qt-0001", "all", {"QT-0001"}},
        {"asha", "all", {"QT-0001"}},
        {"9800000001", "all", {"QT-0001"}},
        {"100%", "all", {"QT-0040"}},
        {"0%", "all", {"QT-0040"}},
        {"e_O", "all", {"QT-0040"}},
        {"s, (P", "all", {"QT-0040"}},
        {"\"Ltd\"", "all", {"QT-0040"}},
        {"%", "all", {"QT-0040"}},
        {"_", "all", {"QT-0040"}},
        {"", "sent", {}},
        {"", "draft", {"QT-0040", "QT-0001"}},
    };
    for (const Search &s : searches)
        EXPECT_EQ(numbersOf(awaitTask(QuotationService::searchQuotations(s.text, s.status))), s.numbers)
            << s.text << " / " << s.status;

    // Status changes, then conversion: the invoice made from the quotation marks it at once.
    awaitTask(QuotationService::updateStatus(id, "sent"));
    awaitTask(QuotationService::updateStatus(id, "accepted"));
    EXPECT_EQ(numbersOf(awaitTask(QuotationService::searchQuotations("", "accepted"))), QStringList{"QT-0001"});
    // This invoice is built by hand with one line of 82.5, the quotation's total. Nothing in it
    // refers to the quotation; the link is made by markConverted below.
    Invoice invoice;
    invoice.customerName = "Asha Traders";
    invoice.subtotal = invoice.grandTotal = 82.5;
    InvoiceLine invoiceLine;
    invoiceLine.itemNameSnapshot = "Tea";
    invoiceLine.quantity = 1;
    invoiceLine.sellPriceSnapshot = invoiceLine.lineTotal = 82.5;
    const qint64 invoiceId = awaitTask(InvoiceService::createInvoice(invoice, {invoiceLine})).value("invoice_id").toInteger();
    // The invoice id comes first and the quotation id second. Both are qint64, so swapped
    // arguments would still compile.
    awaitTask(QuotationService::markConverted(invoiceId, id));
    awaitTask(QuotationService::markConverted(invoiceId, id));   // pressing convert twice changes nothing
    const Quotation converted = awaitTask(QuotationService::getQuotationBundle(id))->quotation;
    EXPECT_TRUE(converted.isConverted());
    EXPECT_EQ(converted.convertedInvoiceId, invoiceId);
    EXPECT_TRUE(awaitTask(QuotationService::getConvertedInvoiceNumber(invoiceId)).has_value());
    // An invoice id that is not found gives an empty optional, not a failed task.
    EXPECT_FALSE(awaitTask(QuotationService::getConvertedInvoiceNumber(invoiceId + 1000)).has_value());
    // For a converted quotation updateStatus fails with a message, while markSentIfDraft just
    // answers false, so a caller can use the latter after a share without handling a refusal.
    EXPECT_EQ(shownFailureOf(QuotationService::updateStatus(id, "sent")),
              "This quotation has already been converted to an invoice");
    EXPECT_FALSE(awaitTask(QuotationService::markSentIfDraft(id))) << "a share leaves a converted quotation alone";

    // A duplicate of the converted quotation is a fresh draft with the next number and the lines.
    const QJsonObject copy = awaitTask(QuotationService::duplicateQuotation(id));
    // The copy draws on the same counter as the preview, which stood at QT-0041 after the typed
    // QT-0040.
    EXPECT_EQ(copy.value("quotation_number").toString(), "QT-0041");
    const QuotationBundle copied = *awaitTask(QuotationService::getQuotationBundle(copy.value("quotation_id").toInteger()));
    EXPECT_EQ(copied.quotation.status, "draft");
    // The invoice link is not copied; with it, the copy would count as converted and could not be
    // edited or deleted like a draft.
    EXPECT_FALSE(copied.quotation.convertedInvoiceId.has_value());
    EXPECT_EQ(copied.lines.size(), 2);
    EXPECT_DOUBLE_EQ(copied.quotation.grandTotal, 82.5);

    // The converted quotation stays with its invoice; its draft copy goes.
    EXPECT_EQ(shownFailureOf(QuotationService::deleteQuotation(id)), QuotationService::convertedDeleteRefusal);
    EXPECT_TRUE(awaitTask(QuotationService::getQuotationBundle(id)).has_value());
    const qint64 copyId = copy.value("quotation_id").toInteger();
    // Answers true when it moved the draft to sent. The second call finds the status already sent
    // and answers false.
    EXPECT_TRUE(awaitTask(QuotationService::markSentIfDraft(copyId)));
    EXPECT_FALSE(awaitTask(QuotationService::markSentIfDraft(copyId))) << "sent only once, from the draft";
    // The copy is "sent" by now, so deletion is not limited to drafts; the refusal above concerns
    // the converted quotation.
    awaitTask(QuotationService::deleteQuotation(copyId));
    EXPECT_FALSE(awaitTask(QuotationService::getQuotationBundle(copyId)).has_value());
    EXPECT_EQ(shownFailureOf(QuotationService::duplicateQuotation(copyId)), "Quotation not found");

    // Without an active business nothing is sent.
    const FixedBusinessScope none(QString(), world.owner.id);
    // The override stays in force until the end of the test, so these checks have to come last.
    // The scope it refers to is declared before it and therefore destroyed after it.
    const BusinessScope::Override noBusiness(none);
    EXPECT_EQ(shownFailureOf(QuotationService::searchQuotations("", "all")), "No active business selected");
    EXPECT_EQ(shownFailureOf(QuotationService::createQuotation(second.header, second.lines)),
              "No active business selected");
    EXPECT_EQ(shownFailureOf(QuotationService::getNextQuotationNumberPreview()), "No active business selected");
}

// A status change refused because the stored status moved on is answered in the backend's words
// and changes nothing; any other refusal is a failure.
TEST(QuotationService, AStatusThatMovedOnIsAnsweredNotThrown)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const Item tea = world.addItem("Tea", 10, 5, 12.5, "TEA-1");
    const Draft draft = draftOf("Asha Traders", {lineOf(tea, 1, 12.5)});
    const qint64 id = awaitTask(QuotationService::createQuotation(draft.header, draft.lines)).value("quotation_id").toInteger();
    // An empty answer means the status was moved; a text means the backend refused because the
    // stored status no longer fits.
    EXPECT_EQ(awaitTask(QuotationService::moveStatus(id, "sent")), std::nullopt);
    EXPECT_EQ(awaitTask(QuotationService::moveStatus(id, "accepted")), std::nullopt);
    EXPECT_EQ(awaitTask(QuotationService::moveStatus(id, "sent")),
              QString("Only a draft quotation can be marked sent: this one is already accepted"));
    EXPECT_EQ(awaitTask(QuotationService::getQuotationBundle(id))->quotation.status, "accepted");
    // An unknown status is a caller's mistake rather than a stale view, so the task fails instead
    // of answering with a text. The status is read back after both kinds of refusal to show that
    // neither wrote anything.
    EXPECT_EQ(shownFailureOf(QuotationService::moveStatus(id, "expired")),
              "Status must be draft, sent, accepted or rejected");
    EXPECT_EQ(awaitTask(QuotationService::getQuotationBundle(id))->quotation.status, "accepted");
}

} // namespace
