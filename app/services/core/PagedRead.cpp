#include "PagedRead.h"

#include "JsonReply.h"
#include "QueryResult.h"

#include <optional>
#include <vector>

namespace {

// Pages asked for at once once the total is known: a long report waits for the slowest of a few
// requests instead of the sum of them all.
constexpr int kPagesInFlight = 4;

QCoro::Task<QueryResult> readPage(QueryBuilder query, qint64 from, qint64 size, bool counted)
{
    query.range(from, from + size - 1);
    if (counted)
        query.count(QueryBuilder::Count::Exact);
    QCoro::Task<QueryResult> reading = query.execute();
    co_return co_await std::move(reading);
}

} // namespace

QCoro::Task<QJsonArray> PagedRead::all(QueryBuilder query)
{
    const qint64 size = qMax(1, pageSize);
    QJsonArray rows;
    QCoro::Task<QueryResult> firstReading = readPage(query, 0, size, true);
    const QueryResult first = co_await std::move(firstReading);
    const std::optional<qint64> total = first.count;
    QJsonArray got = JsonReply::to<QJsonArray>(first.data);
    for (const QJsonValue &row : got)
        rows.append(row);
    // A server that caps pages below our size still tells how many rows it holds; without a
    // count, a short page is the last one.
    bool more = total ? rows.size() < *total : got.size() == size;
    while (!got.isEmpty() && more) {
        // With a total, the next few pages are asked for together and taken in order; a page that
        // comes back short (a server capping pages below our size) ends the batch, and the
        // pages after it are asked again from where the rows stopped.
        const int inFlight = total ? int(qMin<qint64>(kPagesInFlight, (*total - rows.size() + size - 1) / size)) : 1;
        std::vector<QCoro::Task<QueryResult>> pages;
        for (int i = 0; i < qMax(1, inFlight); ++i) {
            QCoro::Task<QueryResult> reading = readPage(query, rows.size() + i * size, size, false);
            pages.push_back(std::move(reading));
        }
        bool taking = true;
        for (QCoro::Task<QueryResult> &page : pages) {
            const QueryResult result = co_await std::move(page);
            if (!taking)
                continue;
            got = JsonReply::to<QJsonArray>(result.data);
            for (const QJsonValue &row : got)
                rows.append(row);
            more = total ? rows.size() < *total : got.size() == size;
            taking = got.size() == size && more;
        }
    }
    co_return rows;
}
