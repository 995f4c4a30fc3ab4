#include "ReportsService.h"

#include "ReportPeriod.h"
#include "ReportsTableSums.h"
#include "JsonReply.h"
#include "models/RowRead.h"
#include "services/core/BusinessGateway.h"
#include "services/items/ItemService.h"
#include "services/team/TeamService.h"

namespace {

// A snapshot map and whether it already values the stock (the business's summary function
// does, in the same call).
struct SnapshotSource {
    QJsonObject map;
    bool valuesStock = false;
};

// The active business's summary function, or none when it fails or answers anything but an
// object.
QCoro::Task<std::optional<QJsonObject>> businessSummary(QString function, QJsonObject params)
{
    try {
        auto call = BusinessGateway::rpc(function, params);
        const QJsonValue reply = co_await std::move(call);
        if (reply.isObject())
            co_return reply.toObject();
    } catch (...) {
    }
    co_return std::nullopt;
}

// A summary function's answer, which must be an object: for the active business, or without one
// for the caller's own business.
QCoro::Task<QJsonObject> summaryOf(QString function, QJsonObject params)
{
    auto call = BusinessGateway::rpc(function, params, WithoutBusiness::Unfiltered);
    const QJsonValue reply = co_await std::move(call);
    co_return JsonReply::to<QJsonObject>(reply);
}

QCoro::Task<SnapshotSource> loadSnapshotMap()
{
    if (!BusinessGateway::hasBusiness()) {
        auto task = summaryOf(ReportsService::snapshotFunction, {});
        const QJsonObject map = co_await std::move(task);
        co_return SnapshotSource{map, false};
    }
    auto summaryTask = businessSummary(ReportsService::snapshotFunction, {});
    const std::optional<QJsonObject> summary = co_await std::move(summaryTask);
    if (summary)
        co_return SnapshotSource{*summary, true};
    auto sumsTask = ReportsTableSums::snapshotMap();
    const QJsonObject sums = co_await std::move(sumsTask);
    co_return SnapshotSource{sums, false};
}

// The period's figures are the server's alone ("get_profit_loss_report", backend/sql/domains/
// 18_reports.sql): a change to what the profit and loss counts is made there. It answers everyone
// the Reports section is for, so its failure (a refusal among them) is said, never replaced.
QCoro::Task<QJsonObject> loadProfitLossMap(QDateTime start, QDateTime end)
{
    const QJsonObject params{{QStringLiteral("p_start_date"), ReportPeriods::startText(start)},
                             {QStringLiteral("p_end_date"), ReportPeriods::endText(end)}};
    auto task = summaryOf(ReportsService::profitLossFunction, params);
    const QJsonObject map = co_await std::move(task);
    co_return map;
}

} // namespace

QCoro::Task<ReportsSnapshot> ReportsService::getSnapshot()
{
    auto sourceTask = loadSnapshotMap();
    const SnapshotSource source = co_await std::move(sourceTask);
    double stock = 0;
    if (source.valuesStock) {
        // Left out for a member whose figures are hidden: reads as 0.
        stock = RowRead::number(source.map, QStringLiteral("stock_value"));
    } else {
        auto valuationsTask = ItemService::getOpenBatchValuations();
        const auto valuations = co_await std::move(valuationsTask);
        for (const ItemStockValuation &valuation : valuations)
            stock += valuation.value;
    }
    co_return ReportsSnapshot::fromMap(source.map, stock, TeamService::figuresHidden());
}

QCoro::Task<ProfitLossReport> ReportsService::getProfitLossReport(QDateTime start, QDateTime end)
{
    auto mapTask = loadProfitLossMap(start, end);
    const QJsonObject map = co_await std::move(mapTask);
    co_return ProfitLossReport::fromMap(map, TeamService::figuresHidden());
}
