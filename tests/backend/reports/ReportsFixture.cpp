/*
 * Gives each test fresh books for two businesses and the means to query them as a chosen user.
 * SetUp makes most documents through the same client calls a user would make, then moves each one
 * with stamp to an exact instant over an admin connection, since the client calls here pass no
 * creation time. A document therefore has to exist, and yield a positive id, before it can be
 * placed. The invoice ids, the hidden member and today's midnight stay in members for the tests.
 * Reading goes through call, which returns the raw reply; answer adds the check for success, and
 * march fixes the period.
 */
#include "ReportsFixture.h"

#include "TestBackend.h"

#include <QJsonDocument>
#include <QTimeZone>

namespace {

// A fixed offset of 19800 seconds. It has no daylight saving, so adding a day to a time in this
// zone is exactly 24 hours.
const QTimeZone indiaZone(5 * 3600 + 30 * 60);

// A missing key reads as 0, which fails the test with the key's name but doesn't stop it: the
// caller goes on with that id.
qint64 idOf(const QJsonObject &answer, const char *key)
{
    const qint64 id = answer.value(key).toInteger();
    EXPECT_GT(id, 0) << key;
    return id;
}

// The SQL takes the business as its only parameter, $1. The callers end it in RETURNING id so that
// a row comes back.
qint64 insertRow(const QByteArray &sql, const QString &businessId)
{
    return BusinessWorld::count(sql, {businessId.toUtf8()});
}

} // namespace

// Reads the text as a wall clock time in India. setTimeZone keeps the clock reading and changes
// the instant, so "2025-03-01T00:00:00.000" becomes 18:30 UTC on 28 February; toTimeZone would
// convert the hour instead.
QDateTime ReportsFixture::india(const QString &localDateTime)
{
    QDateTime at = QDateTime::fromString(localDateTime, Qt::ISODateWithMs);
    at.setTimeZone(indiaZone);
    return at;
}

void ReportsFixture::stamp(const char *table, qint64 id, const QDateTime &at)
{
    // The replica role keeps ordinary triggers from firing on the update. It is a setting of the
    // session, so it is made on a connection of this function's own and not on one that other
    // steps use.
    auto db = TestBackend::admin();
    db->exec("SET session_replication_role = replica");
    // A table name can't be a bound parameter, so it is spliced in and must be a plain literal
    // from the caller. The time goes out in UTC with its milliseconds, because rows one
    // millisecond apart must land on different sides of a period's edge. An id that matches no row
    // changes nothing and raises no error.
    db->exec(QByteArray("UPDATE ") + table + " SET created_at = $2::timestamptz WHERE id = $1",
             {QByteArray::number(id), at.toUTC().toString(Qt::ISODateWithMs).toUtf8()});
}

void ReportsFixture::SetUp()
{
    PurchasesFixture::SetUp();
    // A skip in the base SetUp only returns from that function, so it has to be checked here
    // before the backend is used.
    if (IsSkipped())
        return;
    QString email;
    hidden = BusinessWorld::newUser(&email);
    BusinessWorld::join(w.ownerA, w.businessA, hidden, email, {"full_control"});
    // The flag is set by user alone, which is enough because this user is new and has joined only
    // A.
    BusinessWorld::count("UPDATE business_memberships SET hide_sensitive_data = true WHERE user_id = $1 RETURNING 1",
                         {hidden.toUtf8()});

    // The date is taken in India, not in UTC: at 20:00 UTC on the 9th it is already 01:30 on the
    // 10th there, and due dates and midnights below must follow that day.
    const QDate today = QDateTime::currentDateTimeUtc().toTimeZone(indiaZone).date();
    todayStart = QDateTime(today, QTime(0, 0), indiaZone);
    const QString dueToday = today.toString(Qt::ISODate);
    const QDateTime periodStart = india("2025-03-01T00:00:00.000");
    const QDateTime periodEnd = india("2025-03-31T23:59:59.999");

    // Stock: Rice 10 at 40 (4 sold below: 6 left), Dal 5, Salt 0, Oil 5.01, Soap 1.
    const qint64 rice = owner->addItem("Rice", 10, 40, 100);
    // Only rice is sold later, so the ids of the other items aren't kept.
    owner->addItem("Dal", 5, 20);
    owner->addItem("Salt", 0, 0);
    owner->addItem("Oil", 5.01, 100);
    owner->addItem("Soap", 1, 10);
    insertRow("INSERT INTO customers (business_id, name) VALUES ($1, 'Anita') RETURNING id", w.businessA);
    insertRow("INSERT INTO customers (business_id, name, is_archived) VALUES ($1, 'Old Firm', true) RETURNING id",
              w.businessA);
    insertRow("INSERT INTO suppliers (business_id, name) VALUES ($1, 'Kumar Traders') RETURNING id", w.businessA);

    // March: 100 + 18 % GST (cost 40) at the first instant; a bill of supply of 100 (cost 80) on
    // credit, due today, at the last; 200 + 5 % IGST on credit, 60 paid, overdue, just before;
    // 500 just after.
    const QJsonArray taxed{gstLine(rice, 1, 100, 18, true)};
    taxInvoice = idOf(owner->createOk(invoiceHeaderFor(taxed), taxed), "invoice_id");
    stamp("invoices", taxInvoice, periodStart);
    // Two at 50 make the 100, and two at a cost of 40 make the 80.
    supplyBill = idOf(owner->createOk(invoiceHeader(100, {{"invoice_type", "non_gst_invoice"},
                                                          {"payment_mode", "credit"}, {"due_date", dueToday}}),
                                      {invoiceLine(rice, 2, 50)}),
                      "invoice_id");
    stamp("invoices", supplyBill, periodEnd);
    const QJsonArray interState{gstLine(std::nullopt, 1, 200, 5, false)};
    beforePeriod = idOf(owner->createOk(invoiceHeaderFor(interState, {{"payment_mode", "credit"},
                                                                      {"due_date", today.addDays(-1).toString(Qt::ISODate)}}),
                                        interState),
                        "invoice_id");
    // 200 with 5 % is 210, so 150 stays unpaid on an invoice that was due yesterday.
    EXPECT_EQ(owner->pay(beforePeriod, 60.0).status, 200);
    stamp("invoices", beforePeriod, periodStart.addMSecs(-1));
    afterPeriod = idOf(owner->createOk(invoiceHeader(500), {invoiceLine(std::nullopt, 1, 500)}), "invoice_id");
    // This is midnight on 1 April in India, the first instant outside the period.
    stamp("invoices", afterPeriod, periodEnd.addMSecs(1));

    // Today: 100 of rice (cash, due today but paid) at midnight; 50 on credit due tomorrow at the
    // day's last instant; 700 just before midnight; 900 at the next midnight.
    atMidnight = idOf(owner->createOk(invoiceHeader(100, {{"due_date", dueToday}}), {invoiceLine(rice, 1, 100)}),
                      "invoice_id");
    // The fourth rice sold, after one and two in March, which leaves 6 of 10.
    stamp("invoices", atMidnight, todayStart);
    lastOfToday = idOf(owner->createOk(invoiceHeader(50, {{"payment_mode", "credit"},
                                                          {"due_date", today.addDays(1).toString(Qt::ISODate)}}),
                                       {invoiceLine(std::nullopt, 1, 50)}),
                       "invoice_id");
    stamp("invoices", lastOfToday, todayStart.addDays(1).addMSecs(-1));
    beforeToday = idOf(owner->createOk(invoiceHeader(700), {invoiceLine(std::nullopt, 1, 700)}), "invoice_id");
    stamp("invoices", beforeToday, todayStart.addMSecs(-1));
    nextMidnight = idOf(owner->createOk(invoiceHeader(900), {invoiceLine(std::nullopt, 1, 900)}), "invoice_id");
    // This instant is still ahead when the test runs, so only a stamp can put an invoice there.
    stamp("invoices", nextMidnight, todayStart.addDays(1));

    // March bills: 500 + 90 CGST/SGST claimed, on credit; 100 + 12 blocked, paid; a bill of supply
    // of 300 on credit, 100 paid, at the last instant. Before March: 1000 on credit.
    const qint64 claimed = idOf(owner->createBillOk({purchaseLine(std::nullopt, 10, 50, 18, true, true, Split::SameState)},
                                                    {{"payment_mode", "credit"}}),
                                "bill_id");
    // Ten at 50 are 500; 18 % adds 90, which a sale within one state splits into 45 CGST and 45
    // SGST.
    stamp("purchase_bills", claimed, periodStart.addDays(1));
    const qint64 blocked = idOf(owner->createBillOk({purchaseLine(std::nullopt, 1, 100, 12, true, false)}), "bill_id");
    stamp("purchase_bills", blocked, periodStart.addDays(2));
    const qint64 untaxed = idOf(owner->createBillOk({purchaseLine(std::nullopt, 1, 300)},
                                                    {{"purchase_bill_type", "non_gst_purchase"},
                                                     {"payment_mode", "credit"}}),
                                "bill_id");
    // Leaves 200 of the 300 owed.
    EXPECT_EQ(owner->payBill(untaxed, 100.0).status, 200);
    stamp("purchase_bills", untaxed, periodEnd);
    const qint64 older = idOf(owner->createBillOk({purchaseLine(std::nullopt, 1, 1000)}, {{"payment_mode", "credit"}}),
                              "bill_id");
    stamp("purchase_bills", older, periodStart.addMSecs(-1));

    // March expenses: rent 11800 with 18 % claimed (10000 + 1800 of credit) at the first instant,
    // tea 240 and 60, travel 500 + 5 % not claimed (525, 25 blocked) at the last. Rent 999 after.
    const auto expense = [&](const TestReply &reply, const QDateTime &at) {
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        // The lambda takes the finished reply, so the expense is already created when its row is
        // moved.
        stamp("expenses", idOf(reply.json().object(), "expense_id"), at);
    };
    expense(owner->createExpense("Rent", 11800.0, "bank", "gst_expense", "tax_inclusive", 18.0, true), periodStart);
    // Two rows share a category on different days, so a total by category has something to add up:
    // 300.
    expense(owner->createExpense("Food & Meals", 240.0, "cash"), periodStart.addDays(3));
    expense(owner->createExpense("Food & Meals", 60.0, "cash"), periodStart.addDays(4));
    expense(owner->createExpense("Travel", 500.0, "cash", "gst_expense", "tax_exclusive", 5.0, false), periodEnd);
    // Rent again, so counting it by mistake would turn the March figure for that category from
    // 10000 into 10999.
    expense(owner->createExpense("Rent", 999.0, "cash"), periodEnd.addMSecs(1));

    // Business B, at the same times.
    const PurchasesClient other(w.ownerB, w.businessB);
    const qint64 gold = other.addItem("Gold coin", 3, 1000);
    // B's amounts differ from A's and are mostly far larger, so one that leaks into A's figures
    // stands out. This sale sits at the same midnight as A's atMidnight and is due the same day.
    const qint64 sold = idOf(other.createOk(invoiceHeader(5000, {{"payment_mode", "credit"}, {"due_date", dueToday}}),
                                            {invoiceLine(gold, 1, 5000)}),
                             "invoice_id");
    stamp("invoices", sold, todayStart);
    const qint64 soldInMarch = idOf(other.createOk(invoiceHeader(4000), {invoiceLine(std::nullopt, 1, 4000)}),
                                    "invoice_id");
    stamp("invoices", soldInMarch, periodStart);
    stamp("purchase_bills",
          idOf(other.createBillOk({purchaseLine(std::nullopt, 1, 7000, 18)}, {{"payment_mode", "credit"}}), "bill_id"),
          periodStart);
    // The category name is the same as in A, so grouping by name alone would mix the two
    // businesses.
    expense(other.createExpense("Rent", 50000.0, "bank"), periodStart);
    insertRow("INSERT INTO customers (business_id, name) VALUES ($1, 'Ravi') RETURNING id", w.businessB);
    insertRow("INSERT INTO suppliers (business_id, name) VALUES ($1, 'Gold House') RETURNING id", w.businessB);
}

// With naming on, A's id is inserted last and replaces a "p_business_id" already in params. To
// leave the business out or name another one, pass false. The status isn't checked, so refusals
// can be tested with this.
TestReply ReportsFixture::call(const QString &userId, const QString &function, const QJsonObject &params,
                               bool naming) const
{
    QJsonObject body = params;
    if (naming)
        body.insert("p_business_id", w.businessA);
    TestHttp http(TestBackend::tokenFor(userId));
    http.header("Content-Type", "application/json");
    return http.request("POST", "/rest/v1/rpc/" + function, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// The status check doesn't end the test, and a reply that isn't a JSON object comes back as an
// empty one.
QJsonObject ReportsFixture::answer(const QString &userId, const QString &function, const QJsonObject &params,
                                   bool naming) const
{
    const TestReply reply = call(userId, function, params, naming);
    EXPECT_EQ(reply.status, 200) << function.toStdString() << ": " << reply.body.toStdString();
    return reply.json().object();
}

QJsonObject ReportsFixture::march(const QString &userId) const
{
    // The bounds are the very instants of taxInvoice and supplyBill, so both count only if the
    // report includes both ends.
    return answer(userId, "get_profit_loss_report",
                  {{"p_start_date", "2025-03-01T00:00:00+05:30"}, {"p_end_date", "2025-03-31T23:59:59.999+05:30"}});
}
