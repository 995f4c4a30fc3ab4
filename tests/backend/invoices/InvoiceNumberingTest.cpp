// Invoice numbers come from the business's GST and non-GST series: one after the other, never
// twice, with the counter only ever rising, also when many sessions write at once.
#include "InvoicesFixture.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSet>
#include <QThread>
#include <memory>
#include <vector>

namespace {

class InvoiceNumbering : public InvoicesFixture<> {
protected:
    // The India financial year of today, as the series writes it ("26-27").
    static QString financialYear()
    {
        const QDate today = QDateTime::currentDateTimeUtc().addSecs(19800).date();
        const int first = today.month() < 4 ? today.year() - 1 : today.year();
        return QStringLiteral("%1-%2").arg(first % 100, 2, 10, QChar('0')).arg((first + 1) % 100, 2, 10, QChar('0'));
    }
    QString createNumber(const QString &type = "gst_invoice") const
    {
        return owner->createOk(invoiceHeader(10, {{"invoice_type", type}}), {invoiceLine(std::nullopt, 1, 10)})
            .value("invoice_number").toString();
    }
    void setProfile(const QByteArray &assignments) const
    {
        auto db = TestBackend::admin();
        db->exec("UPDATE business_profiles SET " + assignments + " WHERE business_id = $1", {w.businessA.toUtf8()});
    }
};

TEST_F(InvoiceNumbering, EightSessionsAtOnceGetDistinctConsecutiveNumbers)
{
    constexpr int kSessions = 8;
    constexpr int kEach = 3;
    std::vector<QStringList> numbers(kSessions);
    std::vector<QStringList> failures(kSessions);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int s = 0; s < kSessions; ++s)
        threads.emplace_back(QThread::create([&, s] {
            const InvoicesClient client = as(s % 2 ? invoicer : w.ownerA);
            for (int i = 0; i < kEach; ++i) {
                const TestReply reply = client.create(invoiceHeader(10), {invoiceLine(std::nullopt, 1, 10)});
                if (reply.status == 200)
                    numbers[s] << reply.json().object().value("invoice_number").toString();
                else
                    failures[s] << QString::fromUtf8(reply.body);
            }
        }));
    for (auto &thread : threads)
        thread->start();
    for (auto &thread : threads)
        thread->wait();

    QSet<QString> issued;
    for (int s = 0; s < kSessions; ++s) {
        EXPECT_TRUE(failures[s].isEmpty()) << failures[s].join("\n").toStdString();
        for (const QString &number : numbers[s])
            issued.insert(number);
    }
    QSet<QString> expected;
    for (int n = 1; n <= kSessions * kEach; ++n)
        expected.insert(QStringLiteral("TAX/%1/%2").arg(financialYear()).arg(n, 4, 10, QChar('0')));
    EXPECT_EQ(issued, expected);
    EXPECT_EQ(BusinessBooks::read(w.businessA).gstCounter, QString::number(kSessions * kEach));
}

TEST_F(InvoiceNumbering, EachTypeFollowsItsOwnSeriesFromTheProfile)
{
    setProfile("gst_invoice_prefix = 'INC', gst_invoice_financial_year = '25-26', gst_invoice_start_number = 501, "
               "non_gst_invoice_prefix = '  ', non_gst_invoice_current_number = 9998");
    EXPECT_EQ(createNumber(), "INC/25-26/0501");
    EXPECT_EQ(createNumber(), "INC/25-26/0502");
    // A blank prefix and year take the defaults (INV while the tax switch is off); numbers grow
    // past four digits without being cut.
    EXPECT_EQ(createNumber("non_gst_invoice"), QStringLiteral("INV/%1/9999").arg(financialYear()));
    EXPECT_EQ(createNumber("non_gst_invoice"), QStringLiteral("INV/%1/10000").arg(financialYear()));
    const BusinessBooks books = BusinessBooks::read(w.businessA);
    EXPECT_EQ(books.gstCounter, "502");
    EXPECT_EQ(books.nonGstCounter, "10000");
}

TEST_F(InvoiceNumbering, ANumberAlreadyCarriedIsSkippedAndTheCounterNeverFalls)
{
    setProfile("gst_invoice_financial_year = '26-27'");
    // A number the counter does not know of (written outside the function).
    auto db = TestBackend::admin();
    db->exec("INSERT INTO invoices (business_id, invoice_number, invoice_type) VALUES ($1, 'TAX/26-27/0002', 'gst_invoice')",
             {w.businessA.toUtf8()});
    setProfile("gst_invoice_current_number = 0");
    EXPECT_EQ(BusinessBooks::read(w.businessA).gstCounter, "2");   // the profile guard already holds it there
    EXPECT_EQ(createNumber(), "TAX/26-27/0003");

    // Lowered below the issued numbers by a raw write, the counter is raised past them again
    // by the next invoice, which skips every number in use.
    db->exec("SET session_replication_role = replica");   // this connection only: no triggers
    db->exec("UPDATE business_profiles SET gst_invoice_current_number = 1 WHERE business_id = $1",
             {w.businessA.toUtf8()});
    db->exec("RESET session_replication_role");
    EXPECT_EQ(createNumber(), "TAX/26-27/0004");
    EXPECT_EQ(BusinessBooks::read(w.businessA).gstCounter, "4");
}

} // namespace
