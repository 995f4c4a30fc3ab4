// A quotation's money, as its editor sends it: prices taken to the paisa where they enter, each
// line's total checked against its price, quantity and rate and stored to the paisa, and the
// header checked against the lines in whole paise, then stored as the lines give it: each of
// its figures the lines' exact figure rounded once, as the editor (and the PDF the customer
// gets) shows it. A header or line that does not add up is refused by name and writes nothing.
#include "QuotationsFixture.h"

namespace {

// A line as the quotation editor prices it (QuotationPricing): `quantity` at `price`, with a GST
// template of `rate` percent (0: none) added on top of an exclusive price or inside an inclusive
// one, worked out in doubles and sent unrounded.
struct EditorLine {
    double quantity, price, rate;
    bool exclusive;
};

double editorTotal(const EditorLine &l)
{
    const double base = l.price * l.quantity;
    return l.exclusive && l.rate > 0 ? base * (1 + l.rate / 100) : base;
}

double editorTaxable(const EditorLine &l)
{
    if (l.rate <= 0)
        return editorTotal(l);
    return l.exclusive ? l.price * l.quantity : editorTotal(l) / (1 + l.rate / 100);
}

QJsonObject editorLine(const EditorLine &l)
{
    QJsonObject fields{{"pricing_mode_snapshot", l.exclusive ? "exclusive" : "inclusive"},
                       {"line_total", editorTotal(l)}};
    if (l.rate > 0) {
        // A quotation keeps the template's rates whole: CGST and SGST halves and IGST all of it.
        fields.insert("tax_label_snapshot", QStringLiteral("GST %1%").arg(l.rate));
        fields.insert("tax_category_snapshot", "gst");
        fields.insert("tax_total_rate_snapshot", l.rate);
        fields.insert("cgst_rate_snapshot", l.rate / 2);
        fields.insert("sgst_rate_snapshot", l.rate / 2);
        fields.insert("igst_rate_snapshot", l.rate);
    }
    return quotationLine(std::nullopt, l.quantity, l.price, fields);
}

// The editor's totals (QuotationPricing::totals): each a sum of the lines' unrounded figures.
QJsonObject editorHeader(const QList<EditorLine> &lines, const QJsonObject &fields = {})
{
    double subtotal = 0, tax = 0, grand = 0;
    for (const EditorLine &l : lines) {
        subtotal += editorTaxable(l);
        tax += editorTotal(l) - editorTaxable(l);
        grand += editorTotal(l);
    }
    QJsonObject header = quotationHeader(grand, {{"subtotal", subtotal}, {"tax_amount", tax}});
    for (auto it = fields.begin(); it != fields.end(); ++it)
        header.insert(it.key(), it.value());
    return header;
}

QJsonArray editorLines(const QList<EditorLine> &lines)
{
    QJsonArray sent;
    for (const EditorLine &l : lines)
        sent.append(editorLine(l));
    return sent;
}

class QuotationMoney : public QuotationsFixture {
protected:
    // "price x quantity = total" of each stored line, in order.
    QString storedLines(qint64 id) const
    {
        auto db = TestBackend::admin();
        return db->exec("SELECT string_agg(sell_price_snapshot || ' x ' || trim_scale(quantity) || ' = ' || line_total,"
                        " ', ' ORDER BY id) FROM quotation_lines WHERE quotation_id = $1",
                        {QByteArray::number(id)})
            .text(0, 0);
    }
    // "subtotal + tax = grand total" of the stored header.
    QString storedHeader(qint64 id) const
    {
        auto db = TestBackend::admin();
        return db->exec("SELECT subtotal || ' + ' || tax_amount || ' = ' || grand_total FROM quotations WHERE id = $1",
                        {QByteArray::number(id)})
            .text(0, 0);
    }
    TestReply create(const QJsonObject &header, const QJsonArray &lines) const
    {
        return as(w.ownerA).rpc("create_quotation", {{"p_quotation", header}, {"p_lines", lines}});
    }
    TestReply update(qint64 id, const QJsonObject &header, const QJsonArray &lines) const
    {
        return as(w.ownerA).rpc("update_quotation",
                                {{"p_quotation_id", id}, {"p_quotation", header}, {"p_lines", lines}});
    }
};

TEST_F(QuotationMoney, WhatTheEditorSendsIsStoredToThePaisa)
{
    struct Case {
        const char *what;
        QList<EditorLine> lines;
        const char *lines_stored;
        const char *header_stored;
    };
    const Case cases[] = {
        // Each line is 11.025: stored 11.03; the header is 22.05, as the editor shows it.
        {"two lines of 10.50 with 5% on top", {{1, 10.50, 5, true}, {1, 10.50, 5, true}},
         "10.50 x 1 = 11.03, 10.50 x 1 = 11.03", "21.00 + 1.05 = 22.05"},
        {"three of 10.10 with 12% on top", {{3, 10.10, 12, true}}, "10.10 x 3 = 33.94", "30.30 + 3.64 = 33.94"},
        {"118 with 18% in it", {{1, 118, 18, false}}, "118.00 x 1 = 118.00", "100.00 + 18.00 = 118.00"},
        {"100 with 18% in it", {{1, 100, 18, false}}, "100.00 x 1 = 100.00", "84.75 + 15.25 = 100.00"},
        {"untaxed, taxed on top and taxed inside together",
         {{2, 45.50, 0, true}, {3, 19.99, 28, true}, {1, 249, 5, false}},
         "45.50 x 2 = 91.00, 19.99 x 3 = 76.76, 249.00 x 1 = 249.00", "388.11 + 28.65 = 416.76"},
        {"a price beyond the paisa is taken to it", {{1, 19.999, 0, true}}, "20.00 x 1 = 20.00",
         "20.00 + 0.00 = 20.00"},
        {"half a unit", {{0.5, 99.99, 18, true}}, "99.99 x 0.5 = 58.99", "49.99 + 9.00 = 58.99"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TestReply created = create(editorHeader(c.lines), editorLines(c.lines));
        ASSERT_EQ(created.status, 200) << created.body.toStdString();
        const qint64 id = created.json().object().value("quotation_id").toInteger();
        EXPECT_EQ(storedLines(id).toStdString(), c.lines_stored);
        EXPECT_EQ(storedHeader(id).toStdString(), c.header_stored);

        // An edit sending the same is stored the same.
        const TestReply updated = update(id, editorHeader(c.lines), editorLines(c.lines));
        ASSERT_EQ(updated.status, 200) << updated.body.toStdString();
        EXPECT_EQ(storedLines(id).toStdString(), c.lines_stored);
        EXPECT_EQ(storedHeader(id).toStdString(), c.header_stored);
    }
}

TEST_F(QuotationMoney, FiguresThatDoNotAddUpInWholePaiseAreRefusedByName)
{
    const QList<EditorLine> fifties{{2, 50, 0, true}};
    const QList<EditorLine> taxedHundred{{1, 100, 18, true}};
    QJsonObject untaxedTotal = editorLine({1, 100, 18, true});
    untaxedTotal.insert("line_total", 100.0);
    const qint64 id = createQuotation(w.ownerA, {quotationLine(std::nullopt, 1, 10)}).value("quotation_id").toInteger();
    const QString linesBefore = storedLines(id), headerBefore = storedHeader(id);
    struct Case {
        const char *what;
        QJsonObject header;
        QJsonArray lines;
        const char *message;
    };
    const Case cases[] = {
        {"a grand total a paisa above the lines", editorHeader(fifties, {{"grand_total", 100.01}, {"subtotal", 100.01}}),
         editorLines(fifties), "The grand total does not match the lines of the quotation (they add up to Rs. 100.00)"},
        {"a grand total in the next paisa", editorHeader(fifties, {{"grand_total", 100.006}, {"subtotal", 100.006}}),
         editorLines(fifties), "The grand total does not match the lines of the quotation (they add up to Rs. 100.00)"},
        {"no tax on a taxed line", editorHeader(taxedHundred, {{"tax_amount", 0.0}, {"subtotal", 118.0}}),
         editorLines(taxedHundred), "The tax amount does not match the lines of the quotation (their tax is Rs. 18.00)"},
        {"a subtotal a paisa off", editorHeader(taxedHundred, {{"subtotal", 100.01}}), editorLines(taxedHundred),
         "The subtotal does not match the lines of the quotation (it is Rs. 100.00)"},
        {"a line total that is not the price times the quantity", quotationHeader(90),
         QJsonArray{quotationLine(std::nullopt, 2, 50, {{"line_total", 90.0}})},
         "Line 1 (Line item): the line total does not match its price, quantity and tax (it is Rs. 100.00)"},
        {"a line total a paisa off", quotationHeader(100.01),
         QJsonArray{quotationLine(std::nullopt, 2, 50, {{"line_total", 100.01}})},
         "Line 1 (Line item): the line total does not match its price, quantity and tax (it is Rs. 100.00)"},
        {"a line total without the tax on top", quotationHeader(100), QJsonArray{untaxedTotal},
         "Line 1 (Line item): the line total does not match its price, quantity and tax (it is Rs. 118.00)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestReply reply = create(c.header, c.lines);
        EXPECT_EQ(reply.status, 400) << reply.body.toStdString();
        EXPECT_EQ(errorMessage(reply).toStdString(), c.message);
        reply = update(id, c.header, c.lines);
        EXPECT_EQ(reply.status, 400) << reply.body.toStdString();
        EXPECT_EQ(errorMessage(reply).toStdString(), c.message);
    }
    // Nothing was written: one quotation, as it was, and the counter where it was.
    EXPECT_EQ(scalar("SELECT count(*) FROM quotations WHERE business_id = $1"), "1");
    EXPECT_EQ(scalar("SELECT quotation_current_number FROM business_profiles WHERE business_id = $1"), "1");
    EXPECT_EQ(storedLines(id), linesBefore);
    EXPECT_EQ(storedHeader(id), headerBefore);
}

} // namespace
