/*
 * Forwards table queries and function calls to the single BackendClient instance; rpc takes its
 * arguments by value so that they live in the coroutine while it waits.
 */
#include "SupabaseDb.h"

QueryBuilder SupabaseDb::from(const QString &table)
{
    return BackendClient::instance().from(table);
}

QCoro::Task<QJsonValue> SupabaseDb::rpc(QString name, QJsonObject params)
{
    co_return co_await BackendClient::instance().rpc(name, params);
}
