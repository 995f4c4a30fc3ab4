// DashboardService against the local backend (the one-call answer and the figures gathered from
// the separate sources must agree, for the owner and for a member whose figures are hidden), and
// against a stand-in backend for the fallbacks and failures the real one does not do on demand.
#include "AwaitTask.h"
#include "BusinessWorld.h"
#include "SignedInClient.h"
#include "TestBackend.h"
#include "items/ItemsTestWorld.h"
#include "parties/FakePartyBackend.h"
#include "services/invoices/InvoiceService.h"
#include "services/ledger/AccountsLedgerService.h"
#include "services/parties/CustomerService.h"
#include "services/parties/SupplierService.h"
#include "services/reports/DashboardService.h"
#include "services/team/TeamService.h"
#include "utils/IstTime.h"

#include <QJsonArray>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

// Order is kept, so a comparison of the ids checks the sorting of the bills as well as which bills
// were picked.
QList<qint64> idsOf(const QList<DashboardRecentBill> &bills)
{
    QList<qint64> ids;
    for (const DashboardRecentBill &bill : bills)
        ids << bill.id;
    return ids;
}

// An invoice of `quantity` of `item` at `price`: paid in cash, or on credit due on `dueDate`.
qint64 sell(const Item &item, double quantity, double price, std::optional<QDate> dueDate = std::nullopt)
{
    Invoice header;
    header.customerName = item.name + " buyer";
    // Both the mode and the amount paid hang on `dueDate` alone, so a caller gets an unpaid credit
    // invoice by passing a date and a cash one by leaving it out.
    header.paymentMode = dueDate ? "credit" : "cash";
    if (dueDate)
        header.dueDate = dueDate->toString(Qt::ISODate);
    header.subtotal = quantity * price;
    header.grandTotal = quantity * price;
    InvoiceLine line;
    line.itemId = item.id;
    line.itemNameSnapshot = item.name;
    line.quantity = quantity;
    line.sellPriceSnapshot = price;
    line.lineTotal = quantity * price;
    const QList<InvoiceLine> lines{line};
    // A credit sale states that 0 was paid, which leaves its whole total receivable. For cash no
    // amount is stated, and the receivable of 105.5 expected further down shows that such an
    // invoice leaves nothing owing.
    const std::optional<double> paid = dueDate ? std::optional(0.0) : std::nullopt;
    return awaitTask(InvoiceService::createInvoice(header, lines, paid)).value("invoice_id").toInteger();
}

void moveToYesterday(qint64 invoiceId)
{
    auto db = TestBackend::admin();
    // In PostgreSQL the replica role keeps ordinary triggers from firing in this session,
    // foreign-key checks among them, so the update shifts the creation time without setting off
    // any trigger logic on invoices. It has to be set on the same connection before the update.
    db->exec("SET session_replication_role = replica");
    db->exec("UPDATE invoices SET created_at = created_at - interval '1 day' WHERE id = $1",
             {QByteArray::number(invoiceId)});
}

// Goes straight to the gathering step and skips the one call, which gives the tests a second,
// separately computed snapshot to hold against getSnapshot(). The figures are read as whoever is
// signed in at that moment, so sign in first.
DashboardSnapshot gathered(const QString &businessId)
{
    return awaitTask(DashboardService::_gatherSnapshot(businessId, std::nullopt));
}

TEST(DashboardService, TheOneCallAnswerAgreesWithTheFiguresGatheredFromEverySource)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    // The arguments after the name are stock, purchase price and selling price. The purchase price
    // matters later: it values the remaining stock in the net worth.
    const Item rice = world.addItem("Rice", 10, 20, 50);
    const Item dal = world.addItem("Dal", 5, 40, 80);
    world.addItem("Salt", 0, 10, 15);
    world.addItem("Ghee", 2.5, 8, 12);
    // The opening balances put cash and bank money into the net worth. Its absolute value is not
    // asserted here, just that both ways of reading give the same and how far hiding the stock
    // moves it.
    awaitTask(AccountsLedgerService::setOpeningBalance("cash", 1000));
    awaitTask(AccountsLedgerService::setOpeningBalance("bank", 250.5));
    // These two are the customers expected in the count. The buyer names that sell() writes on its
    // invoices do not add to it.
    for (const char *name : {"Asha", "Ravi"}) {
        Customer customer;
        customer.name = name;
        awaitTask(CustomerService::addCustomer(customer));
    }
    Supplier supplier;
    supplier.name = "Mill";
    awaitTask(SupplierService::addSupplier(supplier));

    const QDate today = IstTime::now().date();
    const qint64 paidToday = sell(rice, 2, 50);
    const qint64 dueToday = sell(dal, 1, 75.5, today);
    // Created today but due yesterday, so it counts both as overdue and in today's sales.
    const qint64 overdue = sell(rice, 1, 30, today.addDays(-1));
    // Created last and then moved back a day, so it has the newest id but the oldest time. It must
    // come last among the recent bills, which shows that they are ordered by time and not by id.
    const qint64 yesterday = sell(rice, 1, 40);
    moveToYesterday(yesterday);
    // The expected profit is read from the stored invoices, leaving out yesterday's. The sum is
    // scaled to whole hundredths for the bigint cast and divided back, so two decimals survive a
    // helper that counts in integers.
    const double todayProfit =
        BusinessWorld::count("SELECT (sum(total_profit) * 100)::bigint FROM invoices WHERE id = ANY($1::bigint[])",
                             {QStringLiteral("{%1,%2,%3}").arg(paidToday).arg(dueToday).arg(overdue).toUtf8()}) /
        100.0;

    const DashboardSnapshot owner = awaitTask(DashboardService::getSnapshot());
    // Agreement alone would miss a mistake that both ways share, so the fixed figures below pin
    // the values too.
    EXPECT_EQ(owner, gathered(world.businessId));
    EXPECT_EQ(owner.totalItems, 4);
    EXPECT_EQ(owner.lowStockItems, 2); // Dal 4 and Ghee 2.5 left; Rice 6 and Salt 0 are not low
    EXPECT_EQ(owner.dueToday, 1);
    EXPECT_EQ(owner.overdue, 1);
    // 2 x 50 + 75.5 + 30 = 205.5. Unpaid sales count in full, and yesterday's 40 stays out.
    EXPECT_EQ(owner.todaySales, 205.5);
    // With a profit of zero the next check would prove little, and so would the later one that a
    // hidden profit reads as 0.
    EXPECT_NE(todayProfit, 0);
    EXPECT_EQ(owner.todayProfit, todayProfit);
    EXPECT_EQ(owner.totalCustomers, 2);
    EXPECT_EQ(owner.totalSuppliers, 1);
    // The two credit invoices, 75.5 + 30; the cash sales leave nothing to collect.
    EXPECT_EQ(owner.receivable, 105.5);
    EXPECT_EQ(owner.liability, 0);
    EXPECT_EQ(idsOf(owner.recentBills), QList<qint64>({overdue, dueToday, paidToday, yesterday}));
    EXPECT_EQ(owner.recentBills[1].grandTotal, 75.5);
    EXPECT_EQ(owner.recentBills[1].paymentStatus, "unpaid");
    EXPECT_EQ(owner.recentBills[1].customerName, "Dal buyer");
    EXPECT_FALSE(owner.recentBills[1].invoiceNumber.isEmpty());

    // A member whose figures are hidden sees neither the profit nor the stock (Rice 6 at 20, Dal
    // 4 at 40, Ghee 2.5 at 8) in the net worth; both ways of reading agree on that too.
    const ItemsTestWorld::Person member = ItemsTestWorld::newPerson();
    ItemsTestWorld::join(world.owner, world.businessId, member, {"full_control"}, true);
    world.signIn(member, world.businessId);
    // Stops the test if the flag did not reach the signed-in context, since the comparisons below
    // would then be made with the figures visible.
    ASSERT_TRUE(TeamService::currentContext()->hideSensitiveData);
    const DashboardSnapshot hidden = awaitTask(DashboardService::getSnapshot());
    EXPECT_EQ(hidden, gathered(world.businessId));
    EXPECT_EQ(hidden.todayProfit, 0);
    EXPECT_EQ(hidden.todaySales, owner.todaySales);
    // 6 x 20 + 4 x 40 + 2.5 x 8 = 120 + 160 + 20 = 300. Salt has no stock and adds nothing.
    EXPECT_EQ(owner.netWorth - hidden.netWorth, 300);
    EXPECT_EQ(hidden.recentBills, owner.recentBills);
}

// The stand-in business "b-1", signed in as its owner (or as a member whose figures are hidden,
// or with no business at all), with every read it answers written by the test.
class DashboardStandIn : public ::testing::Test {
protected:
    // The team context is static state that outlives the fixture, so it is cleared to keep one
    // test's business and role out of the next.
    void TearDown() override { TeamService::clearPersistedState(); }

    // Registers the context reply, replaces the client and then loads the context, in that order,
    // because the load is answered by that reply. It can be called again within a test to change
    // the role or drop the business.
    void signIn(bool hideSensitiveData = false, bool withBusiness = true)
    {
        // The handler runs after signIn() has returned, so it captures the two flags by value;
        // references to them would dangle.
        backend.on("/rest/v1/rpc/get_app_context", [=](const auto &) {
            const QJsonObject business{{"business_id", FakePartyBackend::businessId}, {"business_name", "Tea House"},
                                       {"role", "member"}, {"permissions", QJsonArray{"full_control"}},
                                       {"hide_sensitive_data", hideSensitiveData},
                                       {"owner_user_id", FakePartyBackend::userId}};
            QJsonObject context{{"role", hideSensitiveData ? "member" : "owner"},
                                {"effective_user_id", FakePartyBackend::userId},
                                {"permissions", QJsonArray{"full_control"}},
                                {"hide_sensitive_data", hideSensitiveData},
                                {"available_businesses", withBusiness ? QJsonArray{business} : QJsonArray{}}};
            if (withBusiness) {
                context.insert("active_business_id", FakePartyBackend::businessId);
                context.insert("active_business_name", "Tea House");
            }
            return std::optional(FakePartyBackend::Reply{200, context});
        });
        // Assignment alone would construct the new client before destroying the old one. Resetting
        // first keeps two signed-in clients from existing at once.
        client.reset();
        client = std::make_unique<SignedInClient>(backend.url(), "key", FakePartyBackend::userId, "fake@example.test",
                                                  "token");
        awaitTask(TeamService::loadContext());
        // Checks that the context really has, or lacks, a business. A failed ASSERT in a helper
        // leaves just the helper, so the test body would still go on after it.
        ASSERT_EQ(TeamService::activeBusinessId().isEmpty(), !withBusiness);
    }
    void serve(const QString &path, const QJsonValue &body, int status = 200)
    {
        backend.on(path, [=](const auto &) { return std::optional(FakePartyBackend::Reply{status, body}); });
    }
    // The ledger and the stock batches: net worth 1000 + 250 + 10 - 100 - 4 = 1156 before the
    // stock's 60; no bank row.
    void serveLedgerAndStock()
    {
        // The two input credits, 9 + 1, count as assets, while the liability and the output tax
        // payable are taken off. The missing bank row must read as zero and not as a failure.
        serve("/rest/v1/account_balances",
              QJsonArray{QJsonObject{{"account_type", "cash"}, {"balance", 1000}},
                         QJsonObject{{"account_type", "receivable"}, {"balance", 250}},
                         QJsonObject{{"account_type", "liability"}, {"balance", 100}},
                         QJsonObject{{"account_type", "input_cgst_credit"}, {"balance", 9}},
                         QJsonObject{{"account_type", "input_igst_credit"}, {"balance", 1}},
                         QJsonObject{{"account_type", "output_sgst_payable"}, {"balance", 4}}});
        // 5 x 10 + 0.5 x 20 = 60, which makes the net worth 1156 + 60 = 1216 wherever the stock is
        // counted.
        serve("/rest/v1/stock_batches_with_figures",
              QJsonArray{QJsonObject{{"item_id", 1}, {"purchase_price", 10}, {"remaining_quantity", 5}},
                         QJsonObject{{"item_id", 5}, {"purchase_price", 20}, {"remaining_quantity", 0.5}}});
    }
    // Counts requests since the fixture was made, so a test that loads more than once has to
    // compare the count before and after.
    int calls(const QString &path) const { return int(backend.received(path).size()); }

    FakePartyBackend backend;
    // Declared after the backend so that it is destroyed before it: the client never outlives the
    // server it talks to.
    std::unique_ptr<SignedInClient> client;
};

const QString byBusiness = "/rest/v1/rpc/get_dashboard_snapshot_by_business";
const QString ofOwnBusiness = "/rest/v1/rpc/get_dashboard_snapshot";

// A row is wholly unpaid, with the due amount equal to the total, so having a due date is what
// decides whether it can count as due or overdue.
QJsonObject invoiceRow(qint64 id, const QJsonValue &createdAt, double total, double profit, const QString &dueDate = {})
{
    QJsonObject row{{"id", id}, {"invoice_number", QStringLiteral("INV-%1").arg(id)}, {"customer_name", "Asha"},
                    {"created_at", createdAt}, {"grand_total", total}, {"total_profit", profit},
                    {"payment_status", "unpaid"}, {"due_amount", total}};
    // Without a date the key is left out altogether and not sent as an empty string.
    if (!dueDate.isEmpty())
        row.insert("due_date", dueDate);
    return row;
}

TEST_F(DashboardStandIn, WithoutTheOneCallTheSummaryIsCountedFromTheTables)
{
    signIn();
    serveLedgerAndStock();
    // Day limits are worked out from local midnight and sent as UTC text, so the service has to
    // convert between the two to place an invoice on the right day.
    const QDateTime midnight = IstTime::startOfToday();
    const QString today = IstTime::now().date().toString(Qt::ISODate);
    const QString yesterday = IstTime::now().date().addDays(-1).toString(Qt::ISODate);
    // Low stock means above 0 and up to 5: items 1 (exactly 5) and 5 (0.5) count, while 0, -1,
    // 5.01 and the item without a stock value do not. All six still count towards the total.
    serve("/rest/v1/items", QJsonArray{QJsonObject{{"id", 1}, {"stock", 5}}, QJsonObject{{"id", 2}, {"stock", 0}},
                                       QJsonObject{{"id", 3}, {"stock", -1}}, QJsonObject{{"id", 4}, {"stock", 5.01}},
                                       QJsonObject{{"id", 5}, {"stock", 0.5}}, QJsonObject{{"id", 6}}});
    // Today's sales: the invoices at midnight and an hour later; not the one at the next midnight,
    // nor the one a millisecond before, nor those whose time cannot be read.
    serve("/rest/v1/invoices_with_figures",
          QJsonArray{invoiceRow(1, IstTime::toUtcIso(midnight), 100, 30, today),
                     invoiceRow(2, IstTime::toUtcIso(midnight.addSecs(86400)), 1000, 300),
                     invoiceRow(3, IstTime::toUtcIso(midnight.addMSecs(-1)), 2000, 600, yesterday),
                     invoiceRow(4, "", 4000, 1200),
                     invoiceRow(5, "not a time", 8000, 2400),
                     invoiceRow(6, IstTime::toUtcIso(midnight.addSecs(3600)), 50.5, 10.25),
                     invoiceRow(7, "2020-01-01T00:00:00Z", 16000, 4800)});
    serve("/rest/v1/customers", QJsonArray{QJsonObject{{"id", 1}}, QJsonObject{{"id", 2}}});
    serve("/rest/v1/suppliers", QJsonArray{QJsonObject{{"id", 1}}});

    // Nothing is served for the one call, so the service has to count the summary from the tables
    // set up above.
    const DashboardSnapshot snapshot = awaitTask(DashboardService::getSnapshot());
    EXPECT_EQ(calls(byBusiness), 1); // missing on this backend
    // The whole body is compared, so an extra parameter would fail here as well.
    EXPECT_EQ(backend.received(byBusiness)[0].body, QJsonObject({{"p_business_id", FakePartyBackend::businessId}}));
    EXPECT_EQ(calls(ofOwnBusiness), 0);
    for (const char *table : {"items", "customers", "suppliers"}) {
        const auto sent = backend.received(QStringLiteral("/rest/v1/%1").arg(table));
        ASSERT_EQ(sent.size(), 1) << table;
        EXPECT_EQ(QUrlQuery(sent[0].query).queryItemValue("business_id"), "eq." + FakePartyBackend::businessId);
    }
    EXPECT_EQ(snapshot.totalItems, 6);
    EXPECT_EQ(snapshot.lowStockItems, 2);
    // Invoices 1 and 6: 100 + 50.5 = 150.5, and their profit is 30 + 10.25 = 40.25. The other
    // totals double from 1000 to 16000, so a wrong sum tells which rows slipped in; 1150.5 would
    // mean the next midnight was included.
    EXPECT_EQ(snapshot.todaySales, 150.5);
    EXPECT_EQ(snapshot.todayProfit, 40.25);
    EXPECT_EQ(snapshot.totalCustomers, 2);
    EXPECT_EQ(snapshot.totalSuppliers, 1);
    // The stand-in answers every invoice to the due-date read as well (it reads the same view):
    // one due today, one overdue.
    EXPECT_EQ(snapshot.dueToday, 1);
    // Invoice 1 is due today and invoice 3 was due yesterday; the other rows have no due date.
    EXPECT_EQ(snapshot.overdue, 1);
    EXPECT_EQ(snapshot.receivable, 250);
    EXPECT_EQ(snapshot.liability, 100);
    EXPECT_EQ(snapshot.netWorth, 1216);
    // Greatest "created_at" text first: the unreadable one sorts above every date.
    EXPECT_EQ(idsOf(snapshot.recentBills), QList<qint64>({5, 2, 6, 1, 3}));
    EXPECT_EQ(snapshot.recentBills[2],
              (DashboardRecentBill{6, "INV-6", "Asha", IstTime::toUtcIso(midnight.addSecs(3600)), 50.5, "unpaid"}));
}

TEST_F(DashboardStandIn, EachSourceFallsBackOnItsOwn)
{
    // The figures differ from those the ledger and tables would give, such as 777.5 against 1216,
    // so each result shows which source it came from. The bill id 9.7 must come out as 9: the
    // fraction is cut off, not rounded.
    const QJsonObject complete{{"total_items", 7},   {"low_stock_items", 2}, {"today_sales", 90},
                               {"today_profit", 12}, {"total_customers", 3}, {"total_suppliers", 1},
                               {"due_today", 4},     {"overdue", 5},         {"receivable", 60},
                               {"liability", 20},    {"net_worth", 777.5},
                               {"recent_bills", QJsonArray{QJsonObject{{"id", 9.7}, {"grand_total", 90}}}}};
    // Without these five keys the one call still supplies the counts and bills, but the balances
    // and due dates have to come from their own sources.
    QJsonObject summaryOnly = complete;
    for (const char *key : {"due_today", "overdue", "receivable", "liability", "net_worth"})
        summaryOnly.remove(key);
    // 11 items and a profit of 5 occur in no other source, so they show at once whether the
    // caller's own summary was used.
    const QJsonObject ownSummary{{"total_items", 11}, {"today_profit", 5}};

    const struct {
        const char *name;
        bool hide;
        bool withBusiness;
        std::optional<FakePartyBackend::Reply> scoped; // none: missing on this backend
        std::optional<FakePartyBackend::Reply> own;
        bool failingReads;                              // the tables, ledger and batches fail
        int totalItems;
        double todayProfit;
        double netWorth;
        int dueToday;
        QList<qint64> bills;
        bool built;                                     // the summary was counted from the tables
    } cases[] = {
        {"one call answers everything", false, true, FakePartyBackend::Reply{200, complete}, std::nullopt, false, 7,
         12, 777.5, 4, {9}, false},
        {"one call with hidden figures", true, true, FakePartyBackend::Reply{200, complete}, std::nullopt, false, 7, 0,
         777.5, 4, {9}, false},
        {"a summary alone: balances from the ledger", false, true, FakePartyBackend::Reply{200, summaryOnly},
         std::nullopt, false, 7, 12, 1216, 0, {9}, false},
        {"the same with hidden figures: no stock", true, true, FakePartyBackend::Reply{200, summaryOnly},
         std::nullopt, false, 7, 0, 1156, 0, {9}, false},
        {"a reply that is no object: the build", false, true, FakePartyBackend::Reply{200, QJsonArray{complete}},
         std::nullopt, false, 0, 0, 1216, 0, {}, true},
        {"a refusal: the build", false, true, FakePartyBackend::Reply{403, QJsonObject{{"message", "no"}}},
         FakePartyBackend::Reply{200, ownSummary}, false, 0, 0, 1216, 0, {}, true},
        {"every source failing: zeros", false, true, FakePartyBackend::Reply{500, QJsonObject{{"message", "down"}}},
         FakePartyBackend::Reply{500, QJsonObject{{"message", "down"}}}, true, 0, 0, 0, 0, {}, true},
        {"no business: the caller's own summary", false, false, std::nullopt, FakePartyBackend::Reply{200, ownSummary},
         false, 11, 5, 1156, 0, {}, false},
        {"no business, no summary: the empty one", false, false, std::nullopt,
         FakePartyBackend::Reply{200, QJsonValue("nothing")}, false, 0, 0, 1156, 0, {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakePartyBackend::Reply failure{500, QJsonObject{{"message", "down"}}};
        signIn(c.hide, c.withBusiness);
        if (c.failingReads) {
            for (const char *path : {"/rest/v1/account_balances", "/rest/v1/stock_batches_with_figures",
                                     "/rest/v1/items", "/rest/v1/invoices_with_figures", "/rest/v1/customers",
                                     "/rest/v1/suppliers"})
                serve(path, failure.body, failure.status);
        } else {
            serveLedgerAndStock();
            // Empty tables make a counted summary all zeros, which sets it apart from the 7 and 11
            // items of the two summaries. They also leave nothing due when the due dates are read
            // separately.
            for (const char *path :
                 {"/rest/v1/items", "/rest/v1/invoices_with_figures", "/rest/v1/customers", "/rest/v1/suppliers"})
                serve(path, QJsonArray{});
        }
        if (c.scoped)
            serve(byBusiness, c.scoped->body, c.scoped->status);
        if (c.own)
            serve(ofOwnBusiness, c.own->body, c.own->status);
        // One backend serves all the cases and its counts keep growing, so the calls are compared
        // as differences. Invoices are left out because the due-date read uses the same view and
        // would blur whether the summary was built.
        const int readsBefore = calls("/rest/v1/items") + calls("/rest/v1/customers") + calls("/rest/v1/suppliers");
        const int scopedBefore = calls(byBusiness);
        const int ownBefore = calls(ofOwnBusiness);

        const DashboardSnapshot snapshot = awaitTask(DashboardService::getSnapshot());
        EXPECT_EQ(snapshot.totalItems, c.totalItems);
        EXPECT_EQ(snapshot.todayProfit, c.todayProfit);
        EXPECT_EQ(snapshot.netWorth, c.netWorth);
        EXPECT_EQ(snapshot.dueToday, c.dueToday);
        EXPECT_EQ(idsOf(snapshot.recentBills), c.bills);
        const int reads = calls("/rest/v1/items") + calls("/rest/v1/customers") + calls("/rest/v1/suppliers");
        // A build reads items, customers and suppliers once each, and a summary that was accepted
        // reads none of them.
        EXPECT_EQ(reads - readsBefore, c.built ? 3 : 0);
        EXPECT_EQ(calls(byBusiness) - scopedBefore, c.withBusiness ? 1 : 0);
        // The caller's own summary is asked only without a business: with one, the build answers.
        EXPECT_EQ(calls(ofOwnBusiness) - ownBefore, c.withBusiness ? 0 : 1);
        if (c.failingReads) {
            // The load must finish with the empty snapshot and not throw, even when no source
            // answers.
            EXPECT_EQ(snapshot, DashboardSnapshot{});
        }
        // TearDown runs once after the whole loop, so each case clears the context itself before
        // the next signs in.
        TeamService::clearPersistedState();
    }
}

// Unlike a refusal or a reply that is no object, which lead to the build, a summary object holding
// a wrongly typed value must make getSnapshot() throw. Numbers are not parsed from text, so even
// "100" fails, while text fields accept other kinds.
TEST_F(DashboardStandIn, ASummaryWithAValueOfTheWrongKindFailsTheLoad)
{
    const QJsonObject bill{{"id", 1}, {"grand_total", 10}};
    const struct {
        const char *name;
        QJsonObject summary;
        bool hide;
        bool fails;
    } cases[] = {
        {"a count that is text", {{"total_items", "many"}}, false, true},
        {"an amount that is text", {{"today_sales", "100"}}, false, true},
        {"bills that are no list", {{"recent_bills", bill}}, false, true},
        {"a bill that is no object", {{"recent_bills", QJsonArray{7}}}, false, true},
        {"a bill id that is text", {{"recent_bills", QJsonArray{QJsonObject{{"id", "1"}}}}}, false, true},
        {"a bill total that is text", {{"recent_bills", QJsonArray{QJsonObject{{"grand_total", "x"}}}}}, false, true},
        {"a profit that is text, shown", {{"today_profit", "x"}}, false, true},
        {"a profit that is text, hidden: never read", {{"today_profit", "x"}}, true, false},
        {"texts of other kinds are taken as text",
         {{"recent_bills", QJsonArray{QJsonObject{{"invoice_number", 12}, {"payment_status", true}}}}}, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        signIn(c.hide);
        // These summaries carry no balances, so the ledger and stock are served for the part that
        // has to be read separately.
        serveLedgerAndStock();
        serve(byBusiness, c.summary);
        bool failed = false;
        try {
            awaitTask(DashboardService::getSnapshot());
        } catch (...) {
            // Any exception counts as a failed load; its type and message are not checked.
            failed = true;
        }
        EXPECT_EQ(failed, c.fails);
        TeamService::clearPersistedState();
    }
    // The loop shows just that such a bill does not fail the load. This checks the values: 12
    // becomes "12", true becomes "true", and absent fields become 0 or empty text.
    const DashboardRecentBill read = DashboardRecentBill::fromMap({{"invoice_number", 12}, {"payment_status", true}});
    EXPECT_EQ(read, (DashboardRecentBill{0, "12", "", "", 0, "true"}));
}

} // namespace
