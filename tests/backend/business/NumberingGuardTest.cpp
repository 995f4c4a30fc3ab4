// A profile save never puts a series' current number below a number already issued.
#include "BusinessWorld.h"
#include "TestBackend.h"

#include <QUuid>
#include <chrono>
#include <future>
#include <thread>
#include <gtest/gtest.h>

namespace {

class NumberingGuard : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZENTU_REQUIRE_BACKEND();
        owner = BusinessWorld::newUser();
        business = BusinessWorld::createBusiness(owner, "Deepa Electricals");
        other = BusinessWorld::createBusiness(BusinessWorld::newUser(), "Other Co");
        db = TestBackend::admin();
        // The document tables come with later subsystems; a table of issued numbers stands in
        // for them, registered the way they register, all inside one transaction that is
        // rolled back, so parallel tests never see it.
        db->exec("BEGIN");
        table = "issued_numbers_" + QUuid::createUuid().toString(QUuid::Id128).left(12).toUtf8();
        db->exec("CREATE TABLE public." + table + " (business_id uuid, number text, kind text)");
        db->exec("INSERT INTO numbering_sources VALUES ('quotation', $1, 'number', NULL, NULL), "
                 "('gst_invoice', $1, 'number', 'kind', 'gst')", {table});
        db->exec("SELECT set_config('role', 'authenticated', true), set_config('request.jwt.claims', $1, true)",
                 {QByteArray("{\"role\":\"authenticated\",\"sub\":\"") + owner.toUtf8() + "\"}"});
    }
    void TearDown() override
    {
        if (db)
            db->exec("ROLLBACK");
    }
    void issue(const QString &businessId, const QString &number, const QString &kind = {})
    {
        db->exec("RESET ROLE");
        db->exec("INSERT INTO public." + table + " VALUES ($1, $2, $3)",
                 {businessId.toUtf8(), number.toUtf8(), kind.isEmpty() ? PgParam() : PgParam(kind.toUtf8())});
        db->exec("SELECT set_config('role', 'authenticated', true)");
    }
    // Saves the profile as the application does, with the counters it loaded earlier.
    qint64 save(const QByteArray &assignments)
    {
        const PgResult row = db->exec("UPDATE business_profiles SET " + assignments +
                                      " WHERE business_id = $1 RETURNING quotation_current_number",
                                      {business.toUtf8()});
        return row.text(0, 0).toLongLong();
    }
    qint64 column(const QByteArray &name)
    {
        return db->exec("SELECT " + name + " FROM business_profiles WHERE business_id = $1", {business.toUtf8()})
            .text(0, 0).toLongLong();
    }
    QString owner, business, other;
    QByteArray table;
    std::unique_ptr<PgConnection> db;
};

TEST_F(NumberingGuard, AStaleSaveCannotLowerTheCounterBelowIssuedNumbers)
{
    issue(business, "QT-0041");
    issue(business, "QT-0042");
    issue(business, "QT-0007");
    issue(business, "QT-DRAFT");          // not a number of the series
    issue(business, "OLD-0900");          // another prefix, another series
    issue(other, "QT-0500");              // another business

    EXPECT_EQ(save("quotation_current_number = 40, phone = '98450 11111'"), 42);
    EXPECT_EQ(save("quotation_current_number = 45"), 45);
    // Lowered again, but not below what was issued: a typo can still be corrected.
    EXPECT_EQ(save("quotation_current_number = 0"), 42);
}

TEST_F(NumberingGuard, InvoiceSeriesFollowPrefixFinancialYearAndKind)
{
    issue(business, "TAX/26-27/0120", "gst");
    issue(business, "TAX/25-26/0990", "gst");   // last year's series
    issue(business, "TAX/26-27/0999", "other"); // not a GST invoice

    db->exec("UPDATE business_profiles SET gst_invoice_prefix = 'TAX', gst_invoice_financial_year = '26-27', "
             "gst_invoice_current_number = 3 WHERE business_id = $1", {business.toUtf8()});
    EXPECT_EQ(column("gst_invoice_current_number"), 120);

    // A new financial year starts a new series.
    db->exec("UPDATE business_profiles SET gst_invoice_financial_year = '27-28', gst_invoice_current_number = 0 "
             "WHERE business_id = $1", {business.toUtf8()});
    EXPECT_EQ(column("gst_invoice_current_number"), 0);
}

TEST_F(NumberingGuard, WithoutIssuedNumbersTheOwnerSetsAnyCounter)
{
    EXPECT_EQ(save("quotation_current_number = 500"), 500);
    EXPECT_EQ(save("quotation_current_number = 50"), 50);
}

} // namespace

namespace {

// A save that waits while another transaction issues a number still sees that number once it
// is committed: the guard reads the issued numbers afresh after the row lock, not as they
// stood when the save began.
TEST(NumberingGuardRace, ASaveWaitingForAnIssuedNumberKeepsIt)
{
    ZENTU_REQUIRE_BACKEND();
    const QString owner = BusinessWorld::newUser();
    const QByteArray business = BusinessWorld::createBusiness(owner, "Eshan Motors").toUtf8();
    // Both transactions must see the stand-in table, so it is committed, and dropped at the end.
    const QByteArray table = "issued_race_" + QUuid::createUuid().toString(QUuid::Id128).left(12).toUtf8();
    auto setup = TestBackend::admin();
    setup->exec("CREATE TABLE public." + table + " (business_id uuid, number text)");
    setup->exec("INSERT INTO numbering_sources VALUES ('quotation', $1, 'number', NULL, NULL)", {table});
    setup->exec("INSERT INTO public." + table + " VALUES ($1, 'QT-0042')", {business});
    setup->exec("UPDATE business_profiles SET quotation_current_number = 42 WHERE business_id = $1", {business});

    auto issuer = TestBackend::admin();
    auto saver = TestBackend::admin();
    const QByteArray saverPid = saver->exec("SELECT pg_backend_pid()").value(0, 0);

    // The issuer takes number 43 and holds the profile row.
    issuer->exec("BEGIN");
    issuer->exec("UPDATE business_profiles SET quotation_current_number = 43 WHERE business_id = $1", {business});
    issuer->exec("INSERT INTO public." + table + " VALUES ($1, 'QT-0043')", {business});

    // Meanwhile a profile save with the counter loaded earlier (42) waits for the row.
    auto saved = std::async(std::launch::async, [&] {
        return saver->transaction([&] {
            saver->exec("SELECT set_config('role', 'authenticated', true), set_config('request.jwt.claims', $1, true)",
                        {"{\"role\":\"authenticated\",\"sub\":\"" + owner.toUtf8() + "\"}"});
            return saver->exec("UPDATE business_profiles SET quotation_current_number = 42, phone = '98450 22222' "
                               "WHERE business_id = $1 RETURNING quotation_current_number", {business})
                .text(0, 0).toLongLong();
        });
    });
    bool waiting = false;
    for (int i = 0; i < 200 && !waiting; ++i) {
        waiting = setup->exec("SELECT count(*) FROM pg_stat_activity WHERE pid = $1 AND wait_event_type = 'Lock'",
                              {saverPid}).text(0, 0) == "1";
        if (!waiting)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_TRUE(waiting) << "the save did not wait for the issuer";
    issuer->exec("COMMIT");

    EXPECT_EQ(saved.get(), 43);
    setup->exec("DELETE FROM numbering_sources WHERE table_name = $1", {table});
    setup->exec("DROP TABLE public." + table);
}

} // namespace
