/*
 * Builds table requests and function calls bound to the active business. businessIdFor turns the
 * active id and the WithoutBusiness choice into an id, nothing or an exception; from filters on
 * the result, stamped writes it into rows and withBusiness puts it into parameters. The query
 * builders are handed back for the caller to extend and send, while the coroutines send their
 * requests themselves. The retrying calls do not use WithoutBusiness: they treat an empty id as a
 * plain call.
 */
#include "BusinessGateway.h"

#include "BackendError.h"
#include "services/core/BusinessScope.h"
#include "services/core/SupabaseDb.h"
#include "utils/AppException.h"

bool BusinessGateway::hasBusiness()
{
    return !activeBusinessId().isEmpty();
}

QString BusinessGateway::activeBusinessId()
{
    return BusinessScope::current().activeBusinessId();
}

QString BusinessGateway::businessId()
{
    const QString id = activeBusinessId();
    if (id.isEmpty())
        throw AppException(noBusinessMessage);
    return id;
}

std::optional<QString> BusinessGateway::businessIdFor(WithoutBusiness without)
{
    const QString id = activeBusinessId();
    if (!id.isEmpty())
        return id;
    switch (without) {
    case WithoutBusiness::Refuse:
        throw AppException(noBusinessMessage);
    case WithoutBusiness::Unfiltered:
        return std::nullopt;
    case WithoutBusiness::NilBusiness:
        return nilBusinessId;
    }
    // Reached only by a value outside the enumerators, since each case above returns or throws.
    return std::nullopt;
}

QString BusinessGateway::userId()
{
    return BusinessScope::current().effectiveUserId();
}

QueryBuilder BusinessGateway::from(const QString &table, WithoutBusiness without)
{
    // Resolved before the builder is made, so Refuse throws with nothing begun.
    const std::optional<QString> id = businessIdFor(without);
    QueryBuilder query = SupabaseDb::from(table);
    if (id)
        query.eq(businessColumn, *id);
    return query;
}

QJsonObject BusinessGateway::stamped(QJsonObject row, WithoutBusiness without)
{
    // Without an id (Unfiltered and no business) a "business_id" the row already carries stays as
    // it is.
    if (const std::optional<QString> id = businessIdFor(without))
        row.insert(businessColumn, *id);
    // A known user overwrites the row's own "user_id"; an unknown one leaves it untouched.
    if (const QString user = userId(); !user.isEmpty())
        row.insert(userColumn, user);
    return row;
}

QueryBuilder BusinessGateway::insert(const QString &table, const QJsonObject &row, WithoutBusiness without)
{
    QueryBuilder query = SupabaseDb::from(table);
    query.insert(stamped(row, without));
    return query;
}

QueryBuilder BusinessGateway::insert(const QString &table, const QJsonArray &rows, WithoutBusiness without)
{
    QJsonArray stampedRows;
    // A value that is not an object becomes an empty object and is still stamped. An empty array
    // never reaches stamped, so Refuse does not throw for it.
    for (const QJsonValue &row : rows)
        stampedRows.append(stamped(row.toObject(), without));
    QueryBuilder query = SupabaseDb::from(table);
    query.insert(stampedRows);
    return query;
}

QueryBuilder BusinessGateway::upsert(const QString &table, const QJsonObject &row, const QString &onConflict,
                                     WithoutBusiness without)
{
    QueryBuilder query = SupabaseDb::from(table);
    query.upsert(stamped(row, without), onConflict);
    return query;
}

QCoro::Task<QJsonObject> BusinessGateway::insertOnce(QString table, QJsonObject row, QString attemptId,
                                                     QString columns, WithoutBusiness without)
{
    static const QString attemptColumn = QStringLiteral("request_id");
    row.insert(attemptColumn, attemptId);
    // Both requests are built before the first await, in the business active now.
    QueryBuilder insert = SupabaseDb::from(table);
    // The conflict is judged on "request_id", and the check below reads an empty answer as a row
    // that was already there. The select is needed to get the written row back at all.
    insert.upsert(stamped(row, without), attemptColumn, true).select(columns);
    // When there is a business id this lookup is filtered on it too, so an attempt id stored under
    // another business finds no row and ends in the exception below.
    QueryBuilder earlier = from(table, without);
    earlier.select(columns).eq(attemptColumn, attemptId).maybeSingle();

    const QJsonArray stored = (co_await insert.data()).toArray();
    if (!stored.isEmpty())
        co_return stored.first().toObject();
    // Nothing written: this attempt was stored before, here or (never by this app) elsewhere.
    const QJsonValue first = co_await earlier.data();
    // Without a match there is no object here: the id is taken, but by a row this lookup does not
    // reach.
    if (!first.isObject())
        throw AppException(QStringLiteral("This request was already used for something else"));
    co_return first.toObject();
}

QueryBuilder BusinessGateway::update(const QString &table, const QJsonObject &values, WithoutBusiness without)
{
    QueryBuilder query = from(table, without);
    query.update(values);
    return query;
}

QueryBuilder BusinessGateway::remove(const QString &table, WithoutBusiness without)
{
    // The filter from adds is the business alone, so sending this without further filters
    // addresses all of the business's rows.
    QueryBuilder query = from(table, without);
    query.delete_();
    return query;
}

QJsonObject BusinessGateway::withBusiness(QJsonObject params, WithoutBusiness without)
{
    // With no id the parameters pass unchanged, including a "p_business_id" the caller set.
    if (const std::optional<QString> id = businessIdFor(without))
        params.insert(businessParameter, *id);
    return params;
}

QCoro::Task<QJsonValue> BusinessGateway::rpc(QString function, QJsonObject params, WithoutBusiness without)
{
    // Scoped before the await, so the call keeps this business even if another becomes active
    // meanwhile.
    const QJsonObject scoped = withBusiness(std::move(params), without);
    co_return co_await SupabaseDb::rpc(function, scoped);
}

QCoro::Task<QJsonValue> BusinessGateway::rpcWithFallback(QString function, QJsonObject params)
{
    // Read once and passed on by value, so the first call and its retry rest on the same business.
    const QString business = activeBusinessId();
    co_return co_await rpcWithFallbackFor(business, std::move(function), std::move(params));
}

QCoro::Task<QJsonValue> BusinessGateway::rpcWithFallbackFor(QString businessId, QString function, QJsonObject params)
{
    if (businessId.isEmpty())
        co_return co_await SupabaseDb::rpc(function, params);

    // The id goes into a copy, because the retry needs the parameters as they were given.
    QJsonObject scoped = params;
    scoped.insert(businessParameter, businessId);
    // A coroutine cannot await inside a catch block, so the retry follows it.
    try {
        co_return co_await SupabaseDb::rpc(function, scoped);
    } catch (const BackendError &error) {
        // Only an unknown function falls through to the retry. Everything else leaves here,
        // including exceptions of other types, so a call that may have taken effect is not sent a
        // second time.
        if (!isMissingFunction(error))
            throw;
    }
    co_return co_await SupabaseDb::rpc(function, params);
}

bool BusinessGateway::isMissingFunction(const BackendError &error)
{
    return error.code() == QLatin1String("PGRST202") || error.code() == QLatin1String("42883");
}
