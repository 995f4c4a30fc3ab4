/*
 * Builds reads and inserts on the store tables through BusinessGateway, and turns a write's JSON
 * answer into a row count.
 */
#include "StoreScope.h"

#include "services/core/BusinessGateway.h"

#include <QJsonArray>

QueryBuilder StoreScope::select(const QString &table, const QString &columns)
{
    QueryBuilder query = BusinessGateway::from(table, WithoutBusiness::NilBusiness);
    query.select(columns);
    return query;
}

QJsonObject StoreScope::stamped(QJsonObject row)
{
    return BusinessGateway::stamped(std::move(row), WithoutBusiness::Unfiltered);
}

int StoreScope::rowCount(const QJsonValue &rows)
{
    // An answer that is not an array, such as null, counts as 0.
    return rows.isArray() ? int(rows.toArray().size()) : 0;
}
