/*
 * Collects the dashboard's figures, starting with the single call that may answer them all.
 * getSnapshot returns that answer when it is complete, and otherwise hands whatever summary it has
 * to _gatherSnapshot. That step starts four reads together, then lays the ledger balances and due
 * counts over the summary. With no summary in hand, loadSnapshotMap goes through its fallbacks
 * down to a map of zeros. Failed reads become empty values on the way, so a zero in the result can
 * also mean that a source did not answer.
 */
#include "DashboardService.h"

#include "models/RowRead.h"
#include "services/core/PagedRead.h"
#include "services/core/SupabaseDb.h"
#include "services/invoices/InvoiceService.h"
#include "services/items/ItemService.h"
#include "services/ledger/AccountsLedgerService.h"
#include "services/team/TeamService.h"
#include "utils/Attempt.h"
#include "utils/IstTime.h"

#include <QDebug>
#include <algorithm>

namespace {

const QString summaryOfBusiness = QStringLiteral("get_dashboard_snapshot_by_business");
const QString summaryOfOwnBusiness = QStringLiteral("get_dashboard_snapshot");
const QString recentBillsKey = QStringLiteral("recent_bills");
// Tax credits count towards net worth and the payables below count against it. An account type in
// neither list, and not looked up by name in _gatherSnapshot, has no part in the figure.
const QStringList inputCreditAccounts{QStringLiteral("input_cgst_credit"), QStringLiteral("input_sgst_credit"),
                                      QStringLiteral("input_igst_credit"), QStringLiteral("input_vat_credit")};
const QStringList outputPayableAccounts{QStringLiteral("output_cgst_payable"), QStringLiteral("output_sgst_payable"),
                                        QStringLiteral("output_igst_payable"), QStringLiteral("output_vat_payable")};
constexpr double lowStockLimit = 5;
constexpr int recentBillCount = 5;

// False while there is no team context. The context is read afresh on each call, so callers that
// need one consistent answer should keep the result.
bool hideSensitiveData()
{
    const std::optional<TeamContext> context = TeamService::currentContext();
    return context && context->hideSensitiveData;
}

// The backend's one-call answer carries the dashboard's balances and due counts besides the
// summary; an answer without them is a summary only.
bool isCompleteAnswer(const QJsonObject &summary)
{
    return summary.contains(QStringLiteral("net_worth"));
}

QCoro::Task<DueDateMetrics> loadDueDateMetrics()
{
    auto reading = attempt(InvoiceService::getDueDateMetrics());
    const Attempt<DueDateMetrics> metrics = co_await std::move(reading);
    if (metrics)
        co_return *metrics;
    // The failure is only logged, and zero counts stand in for it, so the rest of the dashboard
    // still appears.
    qDebug().noquote() << QStringLiteral("Dashboard due-date metrics query failed: ") + metrics.failureText();
    co_return DueDateMetrics{};
}

// A summary function's answer; none when it fails or answers anything but an object.
QCoro::Task<std::optional<QJsonObject>> callSummary(QString function, QJsonObject params)
{
    // attempt turns an exception into a value, so a failed call and a reply of the wrong shape
    // both end as none and the caller can move on to its next source.
    auto call = attempt(SupabaseDb::rpc(function, params));
    const Attempt<QJsonValue> reply = co_await std::move(call);
    if (!reply || !reply->isObject())
        co_return std::nullopt;
    co_return reply->toObject();
}

QCoro::Task<std::optional<QJsonObject>> loadBusinessSummary(QString businessId)
{
    const QJsonObject params{{QStringLiteral("p_business_id"), businessId}};
    auto call = callSummary(summaryOfBusiness, params);
    co_return co_await std::move(call);
}

// The summary after the business-scoped function: the build from the tables, else the summary
// of the caller's own business, else the empty one.
QCoro::Task<QJsonObject> loadSnapshotMap(QString businessId, std::optional<QJsonObject> summary)
{
    if (summary)
        co_return *summary;
    // Without a business id there is nothing to filter the tables by, so the build is skipped and
    // the caller's own business is asked for directly.
    if (!businessId.isEmpty()) {
        auto build = attempt(DashboardService::_buildBusinessScopedSnapshot(businessId));
        const Attempt<QJsonObject> built = co_await std::move(build);
        // A table read that fails inside the build does not make the build fail: safeListQuery
        // answers it with no rows, and the counts made from it are 0.
        if (built)
            co_return *built;
    }
    auto call = callSummary(summaryOfOwnBusiness, {});
    const std::optional<QJsonObject> own = co_await std::move(call);
    co_return own ? *own : DashboardService::_emptySnapshotMap();
}

// Every row of the business's `table`; none when the read fails. Read page by page, since the
// counts must take in every row.
QCoro::Task<QJsonArray> safeListQuery(QString table, QString columns, QString businessId)
{
    QueryBuilder query = SupabaseDb::from(table);
    // Paging needs a fixed order. Without one the server may arrange rows differently for each
    // page, and a row could be counted twice or missed.
    query.select(columns).eq(QStringLiteral("business_id"), businessId).order(QStringLiteral("id"));
    auto read = attempt(PagedRead::all(query));
    const Attempt<QJsonArray> rows = co_await std::move(read);
    co_return rows ? *rows : QJsonArray{};
}

double valueOf(const QJsonObject &row, const QString &key)
{
    return RowRead::numberOrZero(row.value(key));
}

} // namespace

QCoro::Task<DashboardSnapshot> DashboardService::getSnapshot()
{
    const QString businessId = TeamService::activeBusinessId();
    std::optional<QJsonObject> summary;
    if (!businessId.isEmpty()) {
        auto call = loadBusinessSummary(businessId);
        summary = co_await std::move(call);
        // A complete answer ends the work here, and none of the four separate reads is started.
        if (summary && isCompleteAnswer(*summary))
            co_return DashboardSnapshot::fromMap(*summary, hideSensitiveData());
    }
    // An incomplete summary is passed along so that it is not requested again; the gathering then
    // adds the balances and due counts it lacks.
    auto gathering = _gatherSnapshot(businessId, summary);
    co_return co_await std::move(gathering);
}

QCoro::Task<DashboardSnapshot> DashboardService::_gatherSnapshot(QString businessId,
                                                                 std::optional<QJsonObject> summary)
{
    // All four are on their way before the first is awaited.
    auto metricsLoad = loadDueDateMetrics();
    // Balances and valuations are wrapped in attempt, while the other two loaders deal with their
    // own failures. One failing source therefore does not throw away what the others return.
    auto balancesLoad = attempt(AccountsLedgerService::getAllBalances());
    auto mapLoad = loadSnapshotMap(businessId, summary);
    auto valuationsLoad = attempt(ItemService::getOpenBatchValuations(std::nullopt));

    const DueDateMetrics metrics = co_await std::move(metricsLoad);
    const Attempt<QList<AccountBalance>> balancesRead = co_await std::move(balancesLoad);
    const QJsonObject map = co_await std::move(mapLoad);
    const Attempt<QHash<qint64, ItemStockValuation>> valuationsRead = co_await std::move(valuationsLoad);
    // Failed reads turn into empty collections, which the sums below treat as zero.
    const QList<AccountBalance> balances = balancesRead ? *balancesRead : QList<AccountBalance>{};
    const QHash<qint64, ItemStockValuation> valuations = valuationsRead ? *valuationsRead
                                                                        : QHash<qint64, ItemStockValuation>{};

    // Read once after the awaits, so the stock value and fromMap below work from the same answer.
    const bool hide = hideSensitiveData();
    // Takes the first account of the type and gives 0 when there is none, unlike _sumBalances,
    // which adds up every match.
    const auto balanceOf = [&balances](const QString &accountType) {
        const auto found = std::find_if(balances.cbegin(), balances.cend(), [&](const AccountBalance &balance) {
            return balance.accountType == accountType;
        });
        return found == balances.cend() ? 0.0 : found->balance;
    };
    const double cash = balanceOf(AccountType::cash);
    const double bank = balanceOf(AccountType::bank);
    const double receivable = balanceOf(AccountType::receivable);
    const double liability = balanceOf(AccountType::liability);
    const double inputCredit = _sumBalances(balances, inputCreditAccounts);
    const double outputPayable = _sumBalances(balances, outputPayableAccounts);
    // Cash 1000, bank 5000, receivable 2000 and input credit 300, less liability 1500 and output
    // payable 800, make 6000.
    double netWorth = cash + bank + receivable + inputCredit - liability - outputPayable;
    // When figures are hidden, the stock value is left out of net worth. The two results therefore
    // differ by the value of the open batches, 6000 against 6400 for stock worth 400.
    if (!hide) {
        double stockValue = 0;
        for (const ItemStockValuation &valuation : valuations)
            stockValue += valuation.value;
        netWorth += stockValue;
    }

    // The balances and due counts always come from their own sources, whatever the summary holds.
    DashboardSnapshot snapshot = DashboardSnapshot::fromMap(map, hide);
    // Must come after fromMap, so that these figures replace what the summary may have held for
    // the same fields.
    snapshot.dueToday = metrics.dueToday;
    snapshot.overdue = metrics.overdue;
    snapshot.receivable = receivable;
    snapshot.liability = liability;
    snapshot.netWorth = netWorth;
    co_return snapshot;
}

QCoro::Task<QJsonObject> DashboardService::_buildBusinessScopedSnapshot(QString businessId)
{
    // One after another: the build is the slow fallback, and it should not load the server.
    auto itemsRead = safeListQuery(QStringLiteral("items"), QStringLiteral("id,stock"), businessId);
    const QJsonArray items = co_await std::move(itemsRead);
    // The invoices' view carries their profit (withheld from a member whose figures are hidden).
    auto invoicesRead = safeListQuery(QStringLiteral("invoices_with_figures"),
                                      QStringLiteral("id,invoice_number,customer_name,created_at,grand_total,"
                                                     "payment_status,total_profit,due_amount"),
                                      businessId);
    const QJsonArray invoices = co_await std::move(invoicesRead);
    auto customersRead = safeListQuery(QStringLiteral("customers"), QStringLiteral("id"), businessId);
    const QJsonArray customers = co_await std::move(customersRead);
    auto suppliersRead = safeListQuery(QStringLiteral("suppliers"), QStringLiteral("id"), businessId);
    const QJsonArray suppliers = co_await std::move(suppliersRead);

    int lowStock = 0;
    for (const QJsonValue &item : items) {
        const double stock = valueOf(item.toObject(), QStringLiteral("stock"));
        // The limit itself counts as low: 5 is included and 5.5 is not. Items at zero or below are
        // left out, as are those whose stock is not a number, since valueOf reads that as 0.
        if (stock > 0 && stock <= lowStockLimit)
            ++lowStock;
    }

    const QDateTime todayStart = IstTime::startOfToday();
    const QDateTime tomorrowStart = todayStart.addSecs(24 * 60 * 60);
    double todaySales = 0;
    double todayProfit = 0;
    QList<QJsonObject> bills;
    for (const QJsonValue &value : invoices) {
        const QJsonObject invoice = value.toObject();
        // Added before the date test, because recent bills may come from any day while the two
        // sums cover today alone.
        bills.append(invoice);
        const QDateTime createdAt = QDateTime::fromString(RowRead::text(invoice, QStringLiteral("created_at")),
                                                          Qt::ISODateWithMs);
        // The day is half open: a bill at exactly todayStart counts, and one at exactly
        // tomorrowStart belongs to the next day. A creation time that cannot be parsed keeps the
        // bill out of today's sums.
        if (!createdAt.isValid() || createdAt < todayStart || createdAt >= tomorrowStart)
            continue;
        todaySales += valueOf(invoice, QStringLiteral("grand_total"));
        // A profit that is absent or null adds 0, so withheld figures lower the sum without
        // stopping the build.
        todayProfit += valueOf(invoice, QStringLiteral("total_profit"));
    }

    // Newest first by the stored text: UTC ISO-8601 texts sort as their instants do.
    std::sort(bills.begin(), bills.end(), [](const QJsonObject &a, const QJsonObject &b) {
        // The comparison has to stay strict, since std::sort requires that equal elements do not
        // precede each other. Bills with the same text may come out in either order.
        return RowRead::text(a, QStringLiteral("created_at")) > RowRead::text(b, QStringLiteral("created_at"));
    });
    QJsonArray recentBills;
    // mid returns what there is when fewer than five bills exist, so no size check is needed.
    for (const QJsonObject &bill : bills.mid(0, recentBillCount))
        recentBills.append(bill);

    // Uses the same keys as _emptySnapshotMap, so fromMap gets one shape from either; a key added
    // here belongs there too. Balances and due counts are absent because _gatherSnapshot sets them
    // itself.
    co_return QJsonObject{
        {QStringLiteral("total_items"), items.size()},
        {QStringLiteral("low_stock_items"), lowStock},
        {QStringLiteral("today_sales"), todaySales},
        {QStringLiteral("today_profit"), todayProfit},
        {QStringLiteral("total_customers"), customers.size()},
        {QStringLiteral("total_suppliers"), suppliers.size()},
        {recentBillsKey, recentBills},
    };
}

QJsonObject DashboardService::_emptySnapshotMap()
{
    // The end of the fallback chain: each key is present with a zero or an empty list, so fromMap
    // works on a full map even when no source answered.
    return QJsonObject{
        {QStringLiteral("total_items"), 0},      {QStringLiteral("low_stock_items"), 0},
        {QStringLiteral("today_sales"), 0},      {QStringLiteral("today_profit"), 0},
        {QStringLiteral("total_customers"), 0},  {QStringLiteral("total_suppliers"), 0},
        {recentBillsKey, QJsonArray{}},
    };
}

// Walks the balances rather than the types, so several accounts of one type are all added and a
// type without an account adds nothing. Credits of 90 and 90 under two listed types give 180; an
// empty list gives 0.
double DashboardService::_sumBalances(const QList<AccountBalance> &balances, const QStringList &accountTypes)
{
    double sum = 0;
    for (const AccountBalance &balance : balances) {
        if (accountTypes.contains(balance.accountType))
            sum += balance.balance;
    }
    return sum;
}
