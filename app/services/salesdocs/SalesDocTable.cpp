/*
 * Sends the reads and writes of one kind of sales document, taking table, function and parameter
 * names from the SalesDocKind it is given, so orders and quotations run through the same code.
 * Reads are selects; each write is a single database function call that carries the header and
 * lines together. Before a write builds its parameters it asks for the active business, which
 * stops it early when there is none. linesParameter() gives lines the shape that create() and
 * update() send.
 */
#include "SalesDocTable.h"

#include "services/core/BusinessGateway.h"
#include "services/core/SaveAttempt.h"
#include "utils/AppException.h"

namespace {

// Writes need the active business; `lines` must not be empty when the kind requires one.
void checkWrite(const SalesDocKind &kind, const QJsonArray &lines)
{
    // Called for its failure without an active business; the id itself isn't needed here.
    BusinessGateway::businessId();
    // The optional holds the message to throw, so its presence is also the switch that makes lines
    // compulsory.
    if (kind.linesRequired && lines.isEmpty())
        throw AppException(*kind.linesRequired);
}

} // namespace

// Only prepares the select: the caller adds its filters and order and runs it.
QueryBuilder SalesDocTable::documents(const SalesDocKind &kind)
{
    QueryBuilder select = BusinessGateway::from(kind.table);
    select.select(QStringLiteral("*"));
    return select;
}

QCoro::Task<QJsonArray> SalesDocTable::lines(const SalesDocKind &kind, qint64 documentId)
{
    QueryBuilder select = BusinessGateway::from(kind.linesTable);
    select.select(QStringLiteral("*")).eq(kind.lineParentColumn, documentId).order(QStringLiteral("id"));
    const QJsonValue rows = co_await select.data();
    co_return JsonReply::to<QJsonArray>(rows);
}

QJsonArray SalesDocTable::linesParameter(const SalesDocKind &kind, const QList<QJsonObject> &lines)
{
    QJsonArray array;
    // Each line is a copy, so the caller's list keeps its parent column. With "order_id" as that
    // column, {"order_id": 7, "quantity": 2} goes out as {"quantity": 2}.
    for (QJsonObject line : lines) {
        line.remove(kind.lineParentColumn);
        array.append(line);
    }
    return array;
}

QCoro::Task<QJsonObject> SalesDocTable::create(const SalesDocKind &kind, QJsonObject header, QJsonArray lines,
                                               QJsonObject extra)
{
    checkWrite(kind, lines);
    // The extra parameters go in first, so a header, lines or request id inserted below replaces
    // an extra of the same name.
    QJsonObject params = std::move(extra);
    params.insert(kind.headerParameter, header);
    params.insert(kind.linesParameter, lines);
    // Made once per call: a request repeated below this level carries the same id, while a second
    // create() gets its own.
    params.insert(QStringLiteral("p_request_id"), SaveAttempt::newId());
    co_return co_await BusinessGateway::rpcAs<QJsonObject>(kind.createFunction, params);
}

QCoro::Task<void> SalesDocTable::update(const SalesDocKind &kind, qint64 documentId, QJsonObject header, QJsonArray lines)
{
    checkWrite(kind, lines);
    QJsonObject params;
    params.insert(kind.idParameter, documentId);
    params.insert(kind.headerParameter, header);
    params.insert(kind.linesParameter, lines);
    co_await BusinessGateway::rpc(kind.updateFunction, params);
}

QCoro::Task<void> SalesDocTable::remove(const SalesDocKind &kind, qint64 documentId)
{
    // No lines are sent, so the business check stands alone, without the rule on empty lines.
    BusinessGateway::businessId();
    QJsonObject params;
    params.insert(kind.idParameter, documentId);
    co_await BusinessGateway::rpc(kind.deleteFunction, params);
}

QCoro::Task<void> SalesDocTable::linkInvoice(const SalesDocKind &kind, qint64 documentId, qint64 invoiceId)
{
    BusinessGateway::businessId();
    QJsonObject params;
    params.insert(kind.idParameter, documentId);
    params.insert(QStringLiteral("p_invoice_id"), invoiceId);
    co_await BusinessGateway::rpc(kind.convertFunction, params);
}
