/*
 * Builds and sends the backend requests for one kind of party, taking table, column and function
 * names from the PartyKind passed in. Reads hand back JSON mostly as it came, leaving conversion
 * to the caller; summary() alone goes through PartyReplies. Updates, archiving and deletion ask
 * for the ids of the rows they touched and pass the answer to requireWritten(), which turns an
 * empty one into an exception.
 */
#include "PartyTable.h"

#include "BackendError.h"
#include "PartyReplies.h"
#include "services/core/BusinessGateway.h"
#include "utils/AppException.h"

#include <QJsonArray>
#include <optional>

namespace {

// Row rules hide what the user may not write, and a party removed elsewhere is gone: a write
// that reached no row changed nothing and must not pass for done.
void requireWritten(const QJsonValue &rows, const PartyKind &kind, const QString &done)
{
    // An answer that is not an array also counts as empty, since toArray() then gives an empty
    // array. The text reads, for example, "This customer was not saved: ...".
    if (rows.toArray().isEmpty())
        throw AppException(QStringLiteral("This %1 was not %2: it no longer exists or you may not change it.")
                               .arg(kind.noun, done));
}

} // namespace

QueryBuilder PartyTable::scoped(const QString &table)
{
    return BusinessGateway::from(table, WithoutBusiness::Unfiltered);
}

QCoro::Task<QJsonValue> PartyTable::rowsByArchived(const PartyKind &kind, bool archived)
{
    QueryBuilder query = scoped(kind.table);
    // A select without a filter on "is_archived" would mix both groups; callers rely on getting
    // just one of them.
    query.select(QStringLiteral("*")).eq(QStringLiteral("is_archived"), archived).order(QStringLiteral("name"));
    co_return co_await query.data();
}

QCoro::Task<QJsonValue> PartyTable::rowById(const PartyKind &kind, qint64 partyId)
{
    QueryBuilder query = scoped(kind.table);
    // maybeSingle() makes a missing row an ordinary null answer, where a strict single-row read
    // would fail.
    query.select(QStringLiteral("*")).eq(QStringLiteral("id"), partyId).maybeSingle();
    co_return co_await query.data();
}

QCoro::Task<QJsonValue> PartyTable::searchPage(const PartyKind &kind, int limit, QString query, int offset)
{
    QJsonObject params;
    // Trimmed here, so callers may pass the text as typed; " ann " searches for "ann".
    params.insert(QStringLiteral("p_query"), query.trimmed());
    params.insert(QStringLiteral("p_limit"), limit);
    params.insert(QStringLiteral("p_offset"), offset);
    co_return co_await BusinessGateway::rpc(kind.searchFunction, params);
}

QCoro::Task<QList<QJsonObject>> PartyTable::documents(const PartyKind &kind, qint64 partyId)
{
    QueryBuilder query = scoped(kind.documents);
    // The false asks for descending order, which puts the newest document first.
    query.select(kind.documentColumns).eq(kind.partyColumn, partyId).order(QStringLiteral("created_at"), false);
    QList<QJsonObject> rows;
    for (const QJsonValue &row : (co_await query.data()).toArray())
        rows << row.toObject();
    co_return rows;
}

QCoro::Task<QMap<QString, double>> PartyTable::summary(const PartyKind &kind, qint64 partyId)
{
    // The sums below are read from the same business as the function, whatever happens meanwhile.
    QueryBuilder query = scoped(kind.documents);
    // These three columns are the ones named by the fallbackKeys of both kinds; a new fallback
    // column must be added here too, or its sum would be 0.
    query.select(QStringLiteral("grand_total,paid_amount,due_amount")).eq(kind.partyColumn, partyId);
    if (BusinessGateway::hasBusiness()) {
        // Any failure of the function leads to the sums below, unreported.
        std::optional<QMap<QString, double>> answered;
        try {
            QJsonObject params;
            // The parameter name follows the party column: "customer_id" becomes "p_customer_id".
            params.insert(QStringLiteral("p_") + kind.partyColumn, partyId);
            const QJsonValue reply = co_await BusinessGateway::rpc(kind.summaryFunction, params);
            // A malformed reply throws here and so also ends in the fallback. The optional is set
            // only once all figures have been read, so no partial result gets out.
            answered = PartyReplies::summary(reply, kind.summaryKeys);
        } catch (...) {
        }
        if (answered)
            co_return *answered;
    }
    // Awaited outside the handler because C++ does not allow co_await inside a catch block.
    // Failures of this read do reach the caller.
    co_return PartyReplies::sums(co_await query.data(), kind.fallbackKeys);
}

QCoro::Task<QJsonObject> PartyTable::insert(const PartyKind &kind, QJsonObject row, QString attemptId)
{
    QCoro::Task<QJsonObject> inserting = BusinessGateway::insertOnce(kind.table, std::move(row), std::move(attemptId),
                                                                     QStringLiteral("id"), WithoutBusiness::Unfiltered);
    co_return co_await std::move(inserting);
}

QCoro::Task<void> PartyTable::update(const PartyKind &kind, qint64 partyId, QJsonObject row)
{
    QueryBuilder query = scoped(kind.table);
    // Selecting the id makes the update answer with the rows it wrote, which requireWritten()
    // needs to tell success from no match.
    query.update(row).eq(QStringLiteral("id"), partyId).select(QStringLiteral("id"));
    requireWritten(co_await query.data(), kind, QStringLiteral("saved"));
}

QCoro::Task<void> PartyTable::setArchived(const PartyKind &kind, qint64 partyId, bool archived)
{
    QueryBuilder query = scoped(kind.table);
    // Only this one column is written, so the party's other values stay as they are in the table.
    query.update({{QStringLiteral("is_archived"), archived}}).eq(QStringLiteral("id"), partyId).select(QStringLiteral("id"));
    requireWritten(co_await query.data(), kind, archived ? QStringLiteral("archived") : QStringLiteral("restored"));
}

QCoro::Task<void> PartyTable::remove(const PartyKind &kind, qint64 partyId)
{
    // The tables are asked one after another, and the first with a linked row ends the deletion
    // before anything is removed. For customers that means invoices, then quotations.
    for (const QString &table : kind.linkedDocuments) {
        QueryBuilder linked = scoped(table);
        linked.select(QStringLiteral("id")).eq(kind.partyColumn, partyId);
        if (!(co_await linked.data()).toArray().isEmpty())
            throw AppException(kind.deleteRefusal);
    }
    QueryBuilder query = scoped(kind.table);
    query.delete_().eq(QStringLiteral("id"), partyId).select(QStringLiteral("id"));
    // A document written between the check and the delete: the database refuses with its
    // foreign key, which means the same to the user.
    bool refused = false;
    // Declared outside the try block because it is checked after it.
    QJsonValue deleted;
    try {
        deleted = co_await query.data();
    } catch (const BackendError &error) {
        // 23503 is PostgreSQL's code for a foreign key violation. Any other backend error goes on
        // to the caller unchanged.
        if (error.code() != QLatin1String("23503"))
            throw;
        refused = true;
    }
    if (refused)
        throw AppException(kind.deleteRefusal);
    // Reached only when the database raised no error; an empty answer here means that no row was
    // deleted.
    requireWritten(deleted, kind, QStringLiteral("deleted"));
}
