// An invoice is checked against its lines: each line's total against its price, quantity and
// rate, the header's grand total, tax and subtotal against the lines by the tax rule. What is
// stored is what the lines give, to the paisa, and the ledger posts that same tax and total.
#include "InvoicesFixture.h"

#include <QJsonArray>

namespace {

using InvoiceFigures = InvoicesFixture<>;

// Lays `fields` over a copy of `object`: `insert` replaces the value of a key that is already
// there and adds one that is not. A case can so take a correct line and falsify one figure. With
// `{"line_total", 100.0}` over a GST 18 % line of 100 plus tax, the rates stay as they were while
// the total claims 100 instead of 118.
QJsonObject withFields(QJsonObject object, const QJsonObject &fields)
{
    for (auto it = fields.begin(); it != fields.end(); ++it)
        object.insert(it.key(), it.value());
    // The parameter was taken by value, so the caller's line is unchanged and can be used again in
    // another case.
    return object;
}

// Sends each wrong invoice twice, as a new one and as an edit of a stored one, and expects the
// same refusal from both. The books are read before the first case and after the last, so a row
// written by any of these calls shows up as a difference.
TEST_F(InvoiceFigures, AHeaderOrALineThatDisagreesIsRefusedAndWritesNothing)
{
    const QJsonArray taxed{gstLine(std::nullopt, 1, 100, 18, true)};   // 118, of which 18 tax
    const QJsonArray fiveAtHundred{invoiceLine(std::nullopt, 5, 100)};
    // 100 before tax at `rate` with the given parts; each header below is what the lines' parts
    // would post.
    const auto parts = [](const char *category, double rate, double cgst, double sgst, double igst, double vat) {
        // `line_total` follows the total rate and ignores the parts: `parts("gst", 5, 14, 14, 0,
        // 0)` totals 105 although its parts add up to 28. The line total therefore agrees with
        // price and rate, and only the split of the rate is left to refuse.
        return QJsonArray{invoiceLine(std::nullopt, 1, 100,
                                      {{"tax_category_snapshot", category}, {"tax_total_rate_snapshot", rate},
                                       {"cgst_rate_snapshot", cgst}, {"sgst_rate_snapshot", sgst},
                                       {"igst_rate_snapshot", igst}, {"vat_rate_snapshot", vat},
                                       {"pricing_mode_snapshot", "exclusive"}, {"line_total", 100 + rate}})};
    };
    // The rate comes as text because the message shows it without decimals, "5%" and not "5.00%".
    // It is the line's total rate, not the sum of its parts.
    const auto notMadeUp = [](const char *rate) {
        return QStringLiteral("Line 1 (Line item): its CGST, SGST, IGST and VAT rates do not make up its tax rate of %1%")
            .arg(rate);
    };
    // `message` is compared as a whole, so a case also pins the line number, the item name and the
    // amount that the refusal states.
    struct Case {
        const char *name;
        QJsonObject header;
        QJsonArray lines;
        QString message;
    };
    // Parts that add up to the rate are not enough. CGST 6 + SGST 12 is 18 but the halves differ,
    // and VAT 5 % sent as CGST has the right sum under the wrong tax. For the line of 3 at 10.005,
    // the price goes to the paisa before it is multiplied: 10.01 x 3 = 30.03, so 30.015 is
    // refused. Where a header repeats the tax its wrong parts would give, such as 36 for 9 + 9 +
    // 18, header and parts agree with each other and the line still has to be refused.
    const QList<Case> cases{
        {"a taxed line under a header without tax", invoiceHeader(118), taxed,
         "The tax amount does not match the lines of the invoice (their tax is Rs. 18.00)"},
        {"a grand total a paisa off", invoiceHeaderFor(taxed, {{"grand_total", 118.01}}), taxed,
         "The grand total does not match the lines of the invoice (they add up to Rs. 118.00)"},
        {"a subtotal that is the grand total", invoiceHeaderFor(taxed, {{"subtotal", 118.0}}), taxed,
         "The subtotal does not match the lines of the invoice (it is Rs. 100.00)"},
        {"100 x 5 sent as 1", invoiceHeader(1), {invoiceLine(std::nullopt, 5, 100, {{"line_total", 1.0}})},
         "Line 1 (Line item): the line total does not match its price, quantity and tax (it is Rs. 500.00)"},
        {"an exclusive price without its tax", invoiceHeader(100),
         {withFields(gstLine(std::nullopt, 1, 100, 18, true), {{"line_total", 100.0}})},
         "Line 1 (Line item): the line total does not match its price, quantity and tax (it is Rs. 118.00)"},
        {"a line total from the price before it was taken to the paisa", invoiceHeader(30.015),
         {invoiceLine(std::nullopt, 3, 10.005)},
         "Line 1 (Line item): the line total does not match its price, quantity and tax (it is Rs. 30.03)"},
        {"a rate without a tax category", invoiceHeader(500),
         {invoiceLine(std::nullopt, 5, 100, {{"tax_total_rate_snapshot", 18.0}})},
         "Line 1 (Line item): a taxed line needs the tax category gst or vat"},
        {"the second line wrong", invoiceHeader(600),
         {fiveAtHundred[0], invoiceLine(std::nullopt, 1, 100, {{"item_name_snapshot", "Oil"}, {"line_total", 99.0}})},
         "Line 2 (Oil): the line total does not match its price, quantity and tax (it is Rs. 100.00)"},
        {"GST 5 % posted as CGST 14 + SGST 14", invoiceHeader(105, {{"tax_amount", 28.0}, {"subtotal", 100.0}}),
         parts("gst", 5, 14, 14, 0, 0), notMadeUp("5")},
        {"GST 18 % without its parts", invoiceHeader(118, {{"subtotal", 100.0}}), parts("gst", 18, 0, 0, 0, 0),
         notMadeUp("18")},
        {"GST 18 % as unequal CGST and SGST", invoiceHeaderFor(parts("gst", 18, 6, 12, 0, 0)),
         parts("gst", 18, 6, 12, 0, 0), notMadeUp("18")},
        {"GST 18 % as CGST and SGST and IGST", invoiceHeader(118, {{"tax_amount", 36.0}, {"subtotal", 100.0}}),
         parts("gst", 18, 9, 9, 18, 0), notMadeUp("18")},
        {"VAT 5 % as CGST", invoiceHeader(105, {{"subtotal", 100.0}}), parts("vat", 5, 5, 0, 0, 0), notMadeUp("5")},
        {"an untaxed line with a CGST rate", invoiceHeader(100), parts("", 0, 9, 0, 0, 0), notMadeUp("0")},
        {"a GST line on a non-GST bill",
         invoiceHeaderFor({fiveAtHundred[0], withFields(gstLine(std::nullopt, 1, 100, 18, true),
                                                        {{"item_name_snapshot", "Oil"}})},
                          {{"invoice_type", "non_gst_invoice"}}),
         {fiveAtHundred[0], withFields(gstLine(std::nullopt, 1, 100, 18, true), {{"item_name_snapshot", "Oil"}})},
         "Line 2 (Oil): a non-GST bill carries no tax"},
    };
    // Stored before the books are read, so it belongs to the state that must not change. It gives
    // the edits below a real invoice to aim at; without one they could be refused for a missing
    // invoice instead of for their figures.
    const QJsonObject stored = owner->createOk(invoiceHeader(500), fiveAtHundred);
    const qint64 storedId = stored.value("invoice_id").toInteger();
    const BusinessBooks before = BusinessBooks::read(w.businessA);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both calls have run by the time the first reply is looked at, because the list is built
        // before the loop body starts.
        for (const TestReply &reply : {owner->create(c.header, c.lines), owner->update(storedId, c.header, c.lines)}) {
            EXPECT_EQ(reply.status, 400) << reply.body.toStdString();
            EXPECT_EQ(errorMessage(reply), c.message);
        }
    }
    // Compared once, after all cases and outside their trace: a difference here tells that some
    // call wrote something, not which one.
    EXPECT_EQ(BusinessBooks::read(w.businessA), before);
}

TEST_F(InvoiceFigures, TheStoredFiguresAreTheLinesToThePaisaAndTheLedgerPostsThem)
{
    // 7 at 40.50 plus 5 % is 297.675: the line is 297.68, its tax 14.18 (7.09 + 7.09); 3 at 10.005
    // is priced at 10.01 and totals 30.03; 2 at 199.99 with 18 % inside is 399.98, tax 61.01.
    const QJsonArray lines{gstLine(std::nullopt, 7, 40.5, 5, true),
                           invoiceLine(std::nullopt, 3, 10.005, {{"line_total", 30.03}}),
                           withFields(gstLine(std::nullopt, 2, 199.99, 18, true),
                                      {{"pricing_mode_snapshot", "inclusive"}, {"line_total", 399.98}})};
    // The fixture adds up the header from the lines. Its sums are checked on their own first,
    // 297.68 + 30.03 + 399.98 = 727.69 and 14.18 + 61.01 = 75.19, so that a wrong sum in the test
    // is not mistaken for a wrong one in the database.
    const QJsonObject header = invoiceHeaderFor(lines, {{"payment_mode", "credit"}});
    EXPECT_EQ(header.value("grand_total").toDouble(), 727.69);
    EXPECT_EQ(header.value("tax_amount").toDouble(), 75.19);
    const qint64 id = owner->createOk(header, lines).value("invoice_id").toInteger();

    auto db = TestBackend::admin();
    const QByteArray key = QByteArray::number(id);
    // The columns are joined as text, so the scale is compared too: 652.50 and not 652.5. The
    // subtotal is 727.69 − 75.19, and the whole total is due because the invoice is on credit with
    // nothing paid.
    EXPECT_EQ(db->exec("SELECT grand_total || ' ' || tax_amount || ' ' || subtotal || ' ' || due_amount "
                       "FROM invoices WHERE id = $1::bigint", {key}).text(0, 0),
              "727.69 75.19 652.50 727.69");
    // The price is read back as 10.01, not the 10.005 that was sent, so price times quantity gives
    // the stored line total. `trim_scale` drops trailing zeros, which lets the quantity read as 7
    // whatever scale the column has.
    EXPECT_EQ(db->exec("SELECT string_agg(sell_price_snapshot || ' x ' || trim_scale(quantity) || ' = ' || line_total, ', '"
                       "                  ORDER BY id) FROM invoice_lines WHERE invoice_id = $1::bigint", {key}).text(0, 0),
              "40.50 x 7 = 297.68, 10.01 x 3 = 30.03, 199.99 x 2 = 399.98");
    // What the ledger holds for the invoice is its stored grand total and tax.
    EXPECT_EQ(db->exec("SELECT string_agg(account_type || ' ' || amount, ', ' ORDER BY id) FROM account_ledger_entries "
                       "WHERE reference_type = 'invoice' AND reference_id = $1::bigint", {key}).text(0, 0),
              "receivable 727.69, output_cgst_payable 37.59, output_sgst_payable 37.60");
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
}

// Each way the editor taxes a line is taken and posted by its parts: IGST across states, a GST
// rate of 0 (exempt or nil rated, no parts), VAT alone and a line without tax.
TEST_F(InvoiceFigures, EachWayTheEditorTaxesALineIsTakenAndPostedByItsParts)
{
    // The VAT line has its tax inside the price: 210 holds 200 and 10 of VAT. The line totals are
    // 112 + 40 + 210 + 25 = 387 and the tax is 12 + 10 = 22, which leaves 365 before tax.
    const QJsonArray lines{gstLine(std::nullopt, 2, 50, 12, false),   // 112, of which 12 IGST
                           invoiceLine(std::nullopt, 1, 40, {{"tax_label_snapshot", "GST 0%"}, {"tax_category_snapshot", "gst"}}),
                           invoiceLine(std::nullopt, 1, 210, {{"tax_label_snapshot", "VAT 5%"}, {"tax_category_snapshot", "vat"},
                                                              {"tax_total_rate_snapshot", 5.0}, {"vat_rate_snapshot", 5.0}}),
                           invoiceLine(std::nullopt, 1, 25)};
    const qint64 id = owner->createOk(invoiceHeaderFor(lines, {{"payment_mode", "credit"}}), lines)
                          .value("invoice_id").toInteger();
    auto db = TestBackend::admin();
    const QByteArray key = QByteArray::number(id);
    EXPECT_EQ(db->exec("SELECT grand_total || ' ' || tax_amount || ' ' || subtotal FROM invoices WHERE id = $1::bigint",
                       {key}).text(0, 0),
              "387.00 22.00 365.00");
    // The list is exact, so it also shows that the GST 0% line and the untaxed line add no tax
    // entry of their own, not even one of zero.
    EXPECT_EQ(db->exec("SELECT string_agg(account_type || ' ' || amount, ', ' ORDER BY id) FROM account_ledger_entries "
                       "WHERE reference_type = 'invoice' AND reference_id = $1::bigint", {key}).text(0, 0),
              "receivable 387.00, output_igst_payable 12.00, output_vat_payable 10.00");
}

// A tax group (category and rate) may hold IGST lines and CGST/SGST lines: its CGST/SGST tax is
// divided by the rates of a line that has them, whichever line comes first.
TEST_F(InvoiceFigures, AGroupOfIgstAndCgstSgstLinesPostsEachPartWhicheverComesFirst)
{
    // Same category and same rate, so both lines fall into one tax group. The IGST line has no
    // CGST or SGST rate to divide by, which is why the order of the lines matters here.
    const QJsonObject igst = gstLine(std::nullopt, 1, 100, 18, false);
    const QJsonObject pair = gstLine(std::nullopt, 1, 100, 18, true);
    for (const QJsonArray &lines : {QJsonArray{igst, pair}, QJsonArray{pair, igst}}) {
        // Each order gets an invoice of its own and the first one stays stored. The query below
        // picks entries by invoice id, so the two do not mix: 118 + 118 = 236 each time, with tax
        // 9 + 9 + 18.
        const qint64 id = owner->createOk(invoiceHeaderFor(lines, {{"payment_mode", "credit"}}), lines)
                              .value("invoice_id").toInteger();
        EXPECT_EQ(TestBackend::admin()
                      ->exec("SELECT string_agg(account_type || ' ' || amount, ', ' ORDER BY id) FROM account_ledger_entries "
                             "WHERE reference_type = 'invoice' AND reference_id = $1::bigint", {QByteArray::number(id)})
                      .text(0, 0),
                  "receivable 236.00, output_cgst_payable 9.00, output_sgst_payable 9.00, output_igst_payable 18.00")
            << (lines[0] == igst ? "IGST first" : "CGST/SGST first");
    }
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
}

} // namespace
