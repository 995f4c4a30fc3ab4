// Where the reports' figures come from when something fails, against a stand-in backend that
// answers or fails as each case asks: the business's summary function first, for the snapshot the
// sums of its own rows when that fails, and no partial result when those fail too; the profit and
// loss is the summary's alone.
#include "SignedInClient.h"
#include "parties/FakePartyBackend.h"
#include "services/reports/OutstandingReportService.h"
#include "services/reports/ReportsService.h"
#include "services/team/TeamService.h"
#include "TaskFailure.h"

#include <QJsonArray>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <memory>

namespace {

using Reply = FakePartyBackend::Reply;

// The handler holds its own copies of the status and body and ignores the request, so it gives the
// same reply however many times a path is asked. Cases that need different replies from one path
// write their own handler, as the outstanding test does.
FakePartyBackend::Handler answering(int status, QJsonValue body)
{
    return [status, body](const FakePartyBackend::Request &) { return std::optional(Reply{status, body}); };
}

// A 503 whose message the tests look for again in the failure shown, so a distinct text per path
// tells which request's failure came through.
FakePartyBackend::Handler failing(const QString &message)
{
    return answering(503, QJsonObject{{"message", message}});
}

// GoogleTest builds a new fixture per test, so handlers and the log of received requests start
// afresh. TeamService is used through static calls, so its state outlives the fixture and has to
// be set up and cleared by hand.
class ReportSources : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The client is given the backend's address and must exist before loadContext runs, since
        // the context is read as the signed-in user.
        client = std::make_unique<SignedInClient>(backend.url(), "key", FakePartyBackend::userId, "fake@example.test",
                                                  "token");
        awaitTask(TeamService::loadContext());
        // A fatal failure in SetUp skips the test body, so no case runs with a missing business id
        // in the filters and bodies it compares.
        ASSERT_EQ(TeamService::activeBusinessId(), FakePartyBackend::businessId);
        // One open batch worth 40 * 10 = 400. A snapshot with a stock value of 400 has therefore
        // been valued from the batches, not from the summary.
        backend.on("/rest/v1/stock_batches_with_figures",
                   answering(200, QJsonArray{QJsonObject{{"item_id", 1}, {"purchase_price", 40},
                                                         {"remaining_quantity", 10}}}));
    }
    // Without this the active business would carry over into the next test of the same process.
    void TearDown() override { TeamService::clearPersistedState(); }

    // The ledger's rows with two of one account (the first counts), an account outside the
    // snapshot, open and settled documents, and open and settled loans.
    void tablesAnswer()
    {
        // The two input credits add up to 3 + 2 = 5 and the one output tax is 7. The ledger's
        // receivable of 5000 is far from the invoices' 70, so a mix-up of the two sources would
        // show at once.
        backend.on("/rest/v1/account_balances",
                   answering(200, QJsonArray{QJsonObject{{"account_type", "cash"}, {"balance", 100}},
                                             QJsonObject{{"account_type", "cash"}, {"balance", 999}},
                                             QJsonObject{{"account_type", "receivable"}, {"balance", 5000}},
                                             QJsonObject{{"account_type", "input_sgst_credit"}, {"balance", 3}},
                                             QJsonObject{{"account_type", "input_vat_credit"}, {"balance", 2}},
                                             QJsonObject{{"account_type", "output_igst_payable"}, {"balance", 7}},
                                             QJsonObject{{"account_type", "bank"}, {"balance", "oops"}}}));
        // Due is 50 + 20 = 70 over two documents. The paid row's 9 and the 4 of the row without a
        // status must stay out of both the sum and the count.
        backend.on("/rest/v1/invoices",
                   answering(200, QJsonArray{QJsonObject{{"payment_status", "unpaid"}, {"due_amount", 50}},
                                             QJsonObject{{"payment_status", "partial"}, {"due_amount", 20}},
                                             QJsonObject{{"payment_status", "paid"}, {"due_amount", 9}},
                                             QJsonObject{{"due_amount", 4}}}));
        backend.on("/rest/v1/purchase_bills",
                   answering(200, QJsonArray{QJsonObject{{"payment_status", "unpaid"}, {"due_amount", 30}}}));
        // Money given is owed to the business and raises net worth by 60; money taken lowers it by
        // 25. Neither enters the receivable or the liability figure.
        backend.on("/rest/v1/udhar_entries",
                   answering(200, QJsonArray{QJsonObject{{"entry_type", "given"}, {"balance", 60}, {"status", "open"}},
                                             QJsonObject{{"entry_type", "taken"}, {"balance", 25}, {"status", "open"}},
                                             QJsonObject{{"entry_type", "given"}, {"balance", 0}, {"status", "settled"}}}));
    }

    // Members are destroyed in reverse order of declaration, so the client goes before the backend
    // it talks to. Keep the backend declared first.
    FakePartyBackend backend;
    std::unique_ptr<SignedInClient> client;
};

TEST_F(ReportSources, TheBusinessSummaryAnswersInOneCallWithItsOwnStockValue)
{
    backend.on("/rest/v1/rpc/get_reports_snapshot",
               answering(200, QJsonObject{{"cash", 10}, {"bank", 20}, {"receivable", 30}, {"liability", 5},
                                          {"input_tax_credit", 2}, {"output_tax_payable", 1},
                                          {"unpaid_invoices_count", 3}, {"unpaid_purchase_bills_count", 1.9},
                                          {"stock_value", 100}, {"net_worth", 12345}}));
    const ReportsSnapshot snapshot = awaitTask(ReportsService::getSnapshot());
    EXPECT_EQ(snapshot, (ReportsSnapshot{10, 20, 30, 5, 2, 1, 100, 156, 3, 1}));
    const auto sent = backend.received("/rest/v1/rpc/get_reports_snapshot");
    ASSERT_EQ(sent.size(), 1);
    // The whole body is compared, so an extra parameter would fail the test as surely as a missing
    // one.
    EXPECT_EQ(sent[0].body, (QJsonObject{{"p_business_id", FakePartyBackend::businessId}}));
    // SetUp's batches would have given 400. The summary's 100 stands and the batches are not even
    // read.
    EXPECT_TRUE(backend.received("/rest/v1/stock_batches_with_figures").isEmpty());
    EXPECT_TRUE(backend.received("/rest/v1/invoices").isEmpty());
}

// An error status, a function the API does not know and a 200 of the wrong shape all lead to the
// same row sums. Net worth then also takes in the loans, which gives 573, with 400 of it from
// stock.
TEST_F(ReportSources, WhenTheSummaryCannotAnswerTheBusinessRowsAreSummed)
{
    const struct {
        const char *name;
        FakePartyBackend::Handler summary;
    } cases[] = {
        {"summary fails", failing("gone")},
        {"summary is missing", answering(404, QJsonObject{{"code", "PGRST202"}, {"message", "not found"}})},
        {"summary answers a list", answering(200, QJsonArray{QJsonObject{{"cash", 1}}})},
    };
    // The tables are set once, ahead of the loop, because the rounds differ in the summary's
    // handler alone.
    tablesAnswer();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.on("/rest/v1/rpc/get_reports_snapshot", c.summary);
        const ReportsSnapshot snapshot = awaitTask(ReportsService::getSnapshot());
        // Cash's first row; an unreadable bank balance is 0; the ledger's receivable is not the
        // open invoices' due; stock from the open batches; net worth with the open loans.
        EXPECT_EQ(snapshot, (ReportsSnapshot{100, 0, 70, 30, 5, 7, 400, 400 + 100 + 0 + 70 + 60 + 5 - 30 - 25 - 7, 2, 1}));
    }
    // The log grows over the three rounds, so the last request belongs to the final one. The
    // filter on the business keeps other businesses' rows out of the sums.
    const QUrlQuery sent(backend.received("/rest/v1/invoices").last().query);
    EXPECT_EQ(sent.queryItemValue("business_id"), "eq." + FakePartyBackend::businessId);
    EXPECT_EQ(sent.queryItemValue("select"), "payment_status,due_amount");
}

// The expected text "(any)" marks cases where some failure must be shown but its wording is not
// fixed. The others must show the message of the read that failed last, not the summary's earlier
// "gone".
TEST_F(ReportSources, WithoutAnyAnswerTheFailurePassesOnAsItCame)
{
    const struct {
        const char *name;
        std::function<void(FakePartyBackend &)> arrange;
        QString failure;
    } cases[] = {
        {"summary and a table fail",
         [](FakePartyBackend &b) {
             // Both the summary and one of its replacements fail here. The other tables still
             // answer, yet no snapshot is made from them.
             b.on("/rest/v1/rpc/get_reports_snapshot", failing("gone"));
             b.on("/rest/v1/purchase_bills", failing("bills unreachable"));
         },
         "bills unreachable"},
        {"a due amount that is no number",
         [](FakePartyBackend &b) {
             // Due amounts are read more strictly than ledger balances: an unreadable bank balance
             // counts as 0 in the test above, while an unreadable due amount fails the whole
             // snapshot.
             b.on("/rest/v1/rpc/get_reports_snapshot", failing("gone"));
             b.on("/rest/v1/invoices", answering(200, QJsonArray{QJsonObject{{"payment_status", "unpaid"},
                                                                             {"due_amount", "lots"}}}));
         },
         "(any)"},
        {"the summary's figure is no number",
         [](FakePartyBackend &b) {
             // An object with a bad figure counts as an answer, so it fails outright although the
             // tables could have been summed. A list in its place would have led to the row sums.
             b.on("/rest/v1/rpc/get_reports_snapshot", answering(200, QJsonObject{{"cash", "12"}}));
         },
         "(any)"},
        {"the valuations fail",
         [](FakePartyBackend &b) {
             // The row sums need the stock value too, so a failed valuation ends the snapshot
             // instead of leaving stock at 0.
             b.on("/rest/v1/rpc/get_reports_snapshot", failing("gone"));
             b.on("/rest/v1/stock_batches_with_figures", failing("batches unreachable"));
         },
         "batches unreachable"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the tables back before the case applies its own changes, which undoes the failures
        // an earlier case left on them. Calling arrange first would wipe out what it set.
        tablesAnswer();
        c.arrange(backend);
        const QString failure = shownFailureOf(ReportsService::getSnapshot());
        EXPECT_NE(failure, "(no failure)");
        if (c.failure != "(any)")
            EXPECT_EQ(failure, c.failure);
        // tablesAnswer does not cover the batches, so they are reset here. An empty list is
        // enough, because the cases look for a failure and not for a stock value.
        backend.on("/rest/v1/stock_batches_with_figures", answering(200, QJsonArray()));
    }
}

// The net profit of -185 is not what the other figures give (400 - 120 - 300 = -20), so a match
// shows that it is taken as sent and not recomputed.
TEST_F(ReportSources, ThePeriodsFiguresAreTheSummarysAloneAndItsFailurePassesOn)
{
    // 18:30 UTC is midnight in India, so these two instants span 1 March to the last millisecond
    // of 31 March there.
    const QDateTime start(QDate(2025, 2, 28), QTime(18, 30), Qt::UTC);
    const QDateTime end(QDate(2025, 3, 31), QTime(18, 29, 59, 999), Qt::UTC);
    // The tables are made ready to answer so that a wrongly made fallback would find rows to sum.
    tablesAnswer();
    backend.on("/rest/v1/rpc/get_profit_loss_report",
               answering(200, QJsonObject{{"revenue", 400}, {"cogs", 120}, {"net_profit", -185},
                                          {"expense_by_category", QJsonArray{QJsonObject{{"category", "Rent"},
                                                                                         {"total", 300},
                                                                                         {"count", 1}}}}}));
    const ProfitLossReport report = awaitTask(ReportsService::getProfitLossReport(start, end));
    // Fields the reply leaves out are compared too and must keep the report's default values.
    ProfitLossReport expected;
    expected.revenue = 400;
    expected.cogs = 120;
    expected.netProfit = -185;
    expected.expenseByCategory = {{"Rent", 300, 1}};
    EXPECT_EQ(report, expected);
    const auto summary = backend.received("/rest/v1/rpc/get_profit_loss_report");
    ASSERT_EQ(summary.size(), 1);
    // The end goes out with microseconds, .999 becoming .999999, so that moments within the last
    // millisecond still fall inside the period.
    EXPECT_EQ(summary[0].body, (QJsonObject{{"p_start_date", "2025-02-28T18:30:00.000Z"},
                                            {"p_end_date", "2025-03-31T18:29:59.999999Z"},
                                            {"p_business_id", FakePartyBackend::businessId}}));

    // A refusal, a failure or an answer of the wrong shape is said; no rows are summed instead.
    const struct {
        const char *name;
        FakePartyBackend::Handler summary;
        QString failure;
    } cases[] = {
        {"summary refuses", answering(403, QJsonObject{{"message", "You do not have permission to view reports"}}),
         "You do not have permission to view reports"},
        {"summary fails", failing("gone"), "gone"},
        {"summary answers a list", answering(200, QJsonArray{QJsonObject{{"revenue", 1}}}), "(any)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.on("/rest/v1/rpc/get_profit_loss_report", c.summary);
        // Unlike the snapshot, a list in place of an object is a failure here, since there is no
        // second source to turn to.
        const QString failure = shownFailureOf(ReportsService::getProfitLossReport(start, end));
        EXPECT_NE(failure, "(no failure)");
        if (c.failure != "(any)")
            EXPECT_EQ(failure, c.failure);
    }
    // The log covers the first, successful call as well as the three failed ones, so none of them
    // read these tables.
    for (const char *table : {"/rest/v1/invoices_with_figures", "/rest/v1/invoices", "/rest/v1/purchase_bills",
                              "/rest/v1/expenses"})
        EXPECT_TRUE(backend.received(table).isEmpty()) << table;
}

// SetUp has already chosen a business, so it is cleared here before the calls. The snapshot's
// reply carries no stock value, which sends the service on to value the stock, and that step needs
// a business.
TEST_F(ReportSources, WithoutABusinessTheCallersSummaryAnswersAndStockCannotBeValued)
{
    backend.on("/rest/v1/rpc/get_reports_snapshot", answering(200, QJsonObject{{"cash", 10}}));
    backend.on("/rest/v1/rpc/get_profit_loss_report", answering(200, QJsonObject{{"revenue", 10}, {"net_profit", 4}}));
    TeamService::clearPersistedState();
    ASSERT_TRUE(TeamService::activeBusinessId().isEmpty());

    EXPECT_EQ(shownFailureOf(ReportsService::getSnapshot()), "No active business selected");
    const auto snapshotCalls = backend.received("/rest/v1/rpc/get_reports_snapshot");
    ASSERT_EQ(snapshotCalls.size(), 1);
    // With no business the id is left out of the body altogether, not sent as an empty string.
    EXPECT_EQ(snapshotCalls[0].body, QJsonObject());

    const QDateTime start(QDate(2025, 2, 28), QTime(18, 30), Qt::UTC);
    const ProfitLossReport report = awaitTask(ReportsService::getProfitLossReport(start, start.addDays(1)));
    EXPECT_EQ(report.revenue, 10);
    EXPECT_EQ(report.netProfit, 4);
    EXPECT_FALSE(backend.received("/rest/v1/rpc/get_profit_loss_report")[0].body.contains("p_business_id"));

    // A reply that is no object is no answer.
    backend.on("/rest/v1/rpc/get_profit_loss_report", answering(200, QJsonArray()));
    EXPECT_NE(shownFailureOf(ReportsService::getProfitLossReport(start, start.addDays(1))), "(no failure)");
    EXPECT_TRUE(backend.received("/rest/v1/invoices_with_figures").isEmpty());
    EXPECT_TRUE(backend.received("/rest/v1/invoices").isEmpty());
}

// The lists are limited to 50 rows, so adding them up would give too little for a larger business.
// Here the listed rows come to 70 and 30, while the open rows come to 81 and 31.
TEST_F(ReportSources, OutstandingTotalsAreNeverTheSumOfTheListedRows)
{
    // The second row has a null due amount and no other keys; it must still be listed, with 0 and
    // empty texts.
    const QJsonArray invoiceRows{QJsonObject{{"invoice_number", "INV-9"}, {"customer_name", "Anita"},
                                             {"due_amount", 70}, {"created_at", "2026-03-04T20:00:00+00:00"}},
                                 QJsonObject{{"due_amount", QJsonValue()}}};
    const QJsonArray billRows{QJsonObject{{"bill_number", "B-1"}, {"supplier_name_snapshot", "Kumar"},
                                          {"due_amount", 30}, {"created_at", "2026-03-01T10:00:00+00:00"}}};
    // The total reads ask for "due_amount" alone.
    const auto table = [](QJsonArray listed, QJsonArray every, bool totalsFail) {
        // Captures by value, because the handler is called after the arguments of table are gone.
        return [=](const FakePartyBackend::Request &request) {
            const QUrlQuery query(request.query);
            // List and totals read the same path, so the selected columns are what tells the two
            // requests apart.
            if (query.queryItemValue("select") != "due_amount")
                return std::optional(Reply{200, listed});
            if (totalsFail)
                return std::optional(Reply{503, QJsonObject{{"message", "busy"}}});
            return std::optional(Reply{200, every});
        };
    };
    const struct {
        const char *name;
        FakePartyBackend::Handler summary;
        bool sumsFail;
        // No value means the totals are unknown, which is kept apart from totals that are truly 0.
        std::optional<OutstandingTotals> totals;
    } cases[] = {
        {"the summary answers", answering(200, QJsonObject{{"total_receivable", 1500}, {"total_payable", 800}}),
         false, OutstandingTotals{1500, 800}},
        {"a summary without keys counts 0", answering(200, QJsonObject{}), true, OutstandingTotals{0, 0}},
        {"every open row summed", failing("gone"), false, OutstandingTotals{70 + 5 + 6, 30 + 1}},
        {"a summary figure that is no number", answering(200, QJsonObject{{"total_receivable", "many"}}), false,
         OutstandingTotals{70 + 5 + 6, 30 + 1}},
        {"both fail: no totals", failing("gone"), true, std::nullopt},
    };
    // The empty summary is paired with failing sums on purpose: had the service fallen back to
    // them, the totals would be missing instead of 0. A figure that is no number does fall back,
    // unlike in the snapshot.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.on("/rest/v1/rpc/get_outstanding_summary", c.summary);
        backend.on("/rest/v1/invoices",
                   table(invoiceRows,
                         QJsonArray{QJsonObject{{"due_amount", 70}}, QJsonObject{{"due_amount", 5}},
                                    QJsonObject{{"due_amount", 6}}},
                         c.sumsFail));
        backend.on("/rest/v1/purchase_bills",
                   table(billRows, QJsonArray{QJsonObject{{"due_amount", 30}}, QJsonObject{{"due_amount", 1}}},
                         c.sumsFail));
        const OutstandingReport report = awaitTask(OutstandingReportService::load());
        EXPECT_EQ(report.totals, c.totals);
        // The lists are the same in each case, so they survive even when both ways to the totals
        // fail.
        ASSERT_EQ(report.invoices.size(), 2);
        EXPECT_EQ(report.invoices[0], (OutstandingDocument{"INV-9", "Anita", 70, "2026-03-04T20:00:00+00:00"}));
        EXPECT_EQ(report.invoices[1], (OutstandingDocument{"", "", 0, ""}));
        ASSERT_EQ(report.bills.size(), 1);
        EXPECT_EQ(report.bills[0], (OutstandingDocument{"B-1", "Kumar", 30, "2026-03-01T10:00:00+00:00"}));
    }

    // The first invoice request in the log is the list's own. value(0) yields an empty request if
    // there was none, so the checks below fail without an invalid index.
    const QUrlQuery listed(backend.received("/rest/v1/invoices").value(0).query);
    EXPECT_EQ(listed.queryItemValue("payment_status"), "in.(unpaid,partial)");
    EXPECT_EQ(listed.queryItemValue("business_id"), "eq." + FakePartyBackend::businessId);
    EXPECT_EQ(listed.queryItemValue("limit"), "50");
    // The id settles the order of documents created at the same moment, which keeps the cut at 50
    // rows stable.
    EXPECT_EQ(listed.queryItemValue("order"), "created_at.desc,id.desc");

    // A list that fails has no stand-in.
    backend.on("/rest/v1/purchase_bills", failing("bills unreachable"));
    // Totals can be left out of a report, but a list cannot: its failure ends the load with its
    // own message.
    EXPECT_EQ(shownFailureOf(OutstandingReportService::load()), "bills unreachable");
}

// The totals come straight from the open rows, here 12 and 0, since the summary is not asked
// without a business.
TEST_F(ReportSources, OutstandingWithoutABusinessAsksNoSummaryAndFiltersNoBusiness)
{
    backend.on("/rest/v1/invoices", answering(200, QJsonArray{QJsonObject{{"due_amount", 12}}}));
    backend.on("/rest/v1/purchase_bills", answering(200, QJsonArray()));
    TeamService::clearPersistedState();
    const OutstandingReport report = awaitTask(OutstandingReportService::load());
    EXPECT_EQ(report.totals, (OutstandingTotals{12, 0}));
    EXPECT_TRUE(backend.received("/rest/v1/rpc/get_outstanding_summary").isEmpty());
    // Goes through the list request and the totals request alike, as both must leave the filter
    // out.
    for (const auto &request : backend.received("/rest/v1/invoices"))
        EXPECT_FALSE(QUrlQuery(request.query).hasQueryItem("business_id")) << request.query.toStdString();
}

} // namespace
