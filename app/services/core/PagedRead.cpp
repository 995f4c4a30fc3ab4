#include "PagedRead.h"

#include "JsonReply.h"
#include "QueryResult.h"

#include <optional>

QCoro::Task<QJsonArray> PagedRead::all(QueryBuilder query)
{
    const qint64 size = qMax(1, pageSize);
    QJsonArray rows;
    std::optional<qint64> total;
    for (;;) {
        QueryBuilder page = query;
        page.range(rows.size(), rows.size() + size - 1);
        if (!total)
            page.count(QueryBuilder::Count::Exact);
        const QueryResult result = co_await page.execute();
        if (!total)
            total = result.count;
        const QJsonArray got = JsonReply::to<QJsonArray>(result.data);
        for (const QJsonValue &row : got)
            rows.append(row);
        // A server that caps pages below our size still tells how many rows it holds; without a
        // count, a short page is the last one.
        const bool more = total ? rows.size() < *total : got.size() == size;
        if (got.isEmpty() || !more)
            break;
    }
    co_return rows;
}
