// Quotation numbers: issued by the database one after the other, as the editor previews them,
// never twice; a typed number raises the counter and a number already used is refused.
#include "QuotationsFixture.h"

#include <QSet>

namespace {

class QuotationNumbering : public QuotationsFixture {
protected:
    void setSeries(const QString &prefix, qint64 current, qint64 start) const
    {
        auto db = TestBackend::admin();
        db->exec("UPDATE business_profiles SET quotation_prefix = $2, quotation_current_number = $3::bigint, "
                 "quotation_start_number = $4::bigint WHERE business_id = $1",
                 {w.businessA.toUtf8(), prefix.toUtf8(), QByteArray::number(current), QByteArray::number(start)});
    }
    QString counter() const
    {
        return scalar("SELECT quotation_current_number FROM business_profiles WHERE business_id = $1");
    }
};

TEST_F(QuotationNumbering, EightConcurrentCreatesTakeEightDistinctNumbersOfTheSeries)
{
    std::vector<QString> numbers(8);
    std::vector<int> statuses(8);
    runTogether(8, [&](int t) {
        const InvoicesClient client = as(t % 2 ? quoter : w.ownerA);
        const TestReply reply = client.rpc("create_quotation",
                                           {{"p_quotation", quotationHeader(100)},
                                            {"p_lines", QJsonArray{quotationLine(std::nullopt, 1, 100)}}});
        statuses[t] = reply.status;
        numbers[t] = reply.json().object().value("quotation_number").toString();
    });
    QSet<QString> distinct;
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(statuses[t], 200) << t;
        distinct.insert(numbers[t]);
    }
    const QSet<QString> expected{"QT-0001", "QT-0002", "QT-0003", "QT-0004",
                                 "QT-0005", "QT-0006", "QT-0007", "QT-0008"};
    EXPECT_EQ(distinct, expected);
    EXPECT_EQ(counter(), "8");
}

// The issued number is the preview's: prefix (QT when blank), "-", the larger of current + 1 and
// the starting number, at least four digits.
TEST_F(QuotationNumbering, IssuedNumbersFollowTheSeriesAsPreviewed)
{
    struct Case {
        const char *prefix;
        qint64 current, start;
        const char *issued;
    };
    const Case cases[] = {
        {"QT", 41, 1, "QT-0042"},
        {"QT", 0, 100, "QT-0100"},   // the counter is raised to what was issued (42) and the start wins
        {"  ", 9, 1, "QT-0010"},
        {"EST", 12345, 1, "EST-12346"},
    };
    for (const Case &c : cases) {
        setSeries(c.prefix, c.current, c.start);
        const TestReply reply = as(w.ownerA).rpc("get_next_quotation_number_for_business", {});
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
        setSeries(c.prefix, c.current, c.start);
        EXPECT_EQ(createQuotation(w.ownerA, {quotationLine(std::nullopt, 1, 10)}).value("quotation_number").toString(),
                  c.issued) << c.prefix << " " << c.current;
        EXPECT_EQ(reply.body, QByteArray("\"") + c.issued + "\"") << "the number function issues the same number";
    }
}

TEST_F(QuotationNumbering, ANumberAlreadyUsedIsSkipped)
{
    auto db = TestBackend::admin();
    db->exec("INSERT INTO quotations (business_id, quotation_number) VALUES ($1, 'QT-0001'), ($1, 'QT-0002')",
             {w.businessA.toUtf8()});
    EXPECT_EQ(createQuotation(w.ownerA, {quotationLine(std::nullopt, 1, 10)}).value("quotation_number").toString(),
              "QT-0003");
    EXPECT_EQ(counter(), "3");
}

TEST_F(QuotationNumbering, ATypedNumberRaisesTheCounterToItsTrailingDigitsOnly)
{
    struct Case {
        qint64 counterBefore;
        const char *typed;
        const char *counterAfter;
    };
    const Case cases[] = {
        {3, "A-7", "7"},
        {9, "A-8", "9"},
        {500, "QT-0100", "500"},
        {500, "QT-0510", "510"},
        // The counter cannot be set below QT-0510 any more: the later cases start above it.
        {600, "no digits", "600"},
        {600, "X-123456789012345678901234567890", "600"},   // too long for a counter
    };
    for (const Case &c : cases) {
        setSeries("QT", c.counterBefore, 1);
        const QJsonObject created = createQuotation(w.ownerA, {quotationLine(std::nullopt, 1, 10)}, c.typed);
        EXPECT_EQ(created.value("quotation_number").toString(), c.typed);
        EXPECT_EQ(counter(), c.counterAfter) << c.typed;
    }
}

TEST_F(QuotationNumbering, ANumberTheBusinessUsesIsRefusedAndNothingIsWritten)
{
    createQuotation(w.ownerA, {quotationLine(std::nullopt, 1, 10)}, " A-7 ");
    // Counted in this business only: other tests write lines at the same time.
    const qint64 before = BusinessWorld::count("SELECT count(*) FROM quotation_lines WHERE business_id = $1", {w.businessA.toUtf8()});
    const TestReply again = as(w.ownerA).rpc("create_quotation",
                                             {{"p_quotation", quotationHeader(10)},
                                              {"p_lines", QJsonArray{quotationLine(std::nullopt, 1, 10)}},
                                              {"p_manual_number", "A-7"}});
    EXPECT_EQ(again.status, 409);
    EXPECT_TRUE(errorMessage(again).contains("ux_quotations_business_number")) << again.body.toStdString();
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM quotation_lines WHERE business_id = $1", {w.businessA.toUtf8()}), before);
    // Another business may use the same number.
    const TestReply other = InvoicesClient(w.ownerB, w.businessB)
                                .rpc("create_quotation", {{"p_quotation", quotationHeader(10)},
                                                          {"p_lines", QJsonArray{quotationLine(std::nullopt, 1, 10)}},
                                                          {"p_manual_number", "A-7"}});
    EXPECT_EQ(other.status, 200) << other.body.toStdString();
}

} // namespace
