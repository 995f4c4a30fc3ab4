/*
 * Reads purchase bills, their lines and payments, and sends the calls that create, change, pay and
 * delete bills. Reads go through scoped, which ties a query to the active business, and recordsOf
 * turns the rows into records. Writes gather their parameters in a JSON object and hand it to a
 * named database function in one call, so this code never has to order or undo partial steps.
 * Creating and updating share writeParams, which keeps the bill and its lines in the same form for
 * both.
 */
#include "PurchaseBillService.h"

#include "services/core/BusinessGateway.h"
#include "services/core/SaveAttempt.h"

#include <QJsonArray>

namespace {

QueryBuilder scoped(const QString &table)
{
    // Without a business nothing is read: the nil id matches no business's rows.
    return BusinessGateway::from(table, WithoutBusiness::NilBusiness);
}

// The conversion to UTC matters because Qt writes a local time without its offset, which would
// leave the instant open to another reading. As UTC the text ends in Z: 05:30 at five and a half
// hours ahead becomes 00:00:00.000Z.
QString isoText(const QDateTime &at)
{
    return at.toUTC().toString(Qt::ISODateWithMs);
}

// Record needs a static fromMap taking a JSON object. The records keep the order of the reply, so
// the sorting asked for in the query holds for the list.
template <typename Record>
QList<Record> recordsOf(const QJsonValue &reply)
{
    QList<Record> records;
    for (const QJsonValue &row : JsonReply::to<QJsonArray>(reply))
        records.append(Record::fromMap(JsonReply::to<QJsonObject>(row)));
    return records;
}

QJsonObject writeParams(const PurchaseBill &bill, const QList<PurchaseBillLine> &lines)
{
    QJsonArray lineMaps;
    for (const PurchaseBillLine &line : lines)
        lineMaps.append(line.toMap());
    return QJsonObject{{QStringLiteral("p_bill"), bill.toBillParams()}, {QStringLiteral("p_lines"), lineMaps}};
}

QJsonObject billIdParams(qint64 billId)
{
    // The id travels as a JSON number in a double, which is exact up to 2^53.
    return QJsonObject{{QStringLiteral("p_bill_id"), double(billId)}};
}

} // namespace

QCoro::Task<QList<PurchaseBill>> PurchaseBillService::searchPurchaseBills(int limit, QString billNumberQuery,
                                                                         std::optional<QDateTime> startDate,
                                                                         std::optional<QDateTime> endDate,
                                                                         std::optional<QDateTime> endBefore)
{
    QueryBuilder query = scoped(QStringLiteral("purchase_bills"));
    query.select(QStringLiteral("*"));
    const QString number = billNumberQuery.trimmed();
    // A query of spaces only is empty after trimming and sets no filter, instead of searching for
    // blanks.
    if (!number.isEmpty())
        query.ilike(QStringLiteral("bill_number"), QueryBuilder::containsPattern(number));
    if (startDate)
        query.gte(QStringLiteral("created_at"), isoText(*startDate));
    // The two upper bounds differ at the edge: a bill created exactly at endDate is included, one
    // created exactly at endBefore is not. They are independent, and with both given a bill must
    // meet both.
    if (endDate)
        query.lte(QStringLiteral("created_at"), isoText(*endDate));
    if (endBefore)
        query.lt(QStringLiteral("created_at"), isoText(*endBefore));
    // Sorted by id, not by the created_at that the date filters use. The limit applies to the
    // bills left after filtering.
    query.order(QStringLiteral("id"), false).limit(limit);
    co_return recordsOf<PurchaseBill>(co_await query.data());
}

QCoro::Task<std::optional<PurchaseBill>> PurchaseBillService::getPurchaseBillById(qint64 billId)
{
    QueryBuilder query = scoped(QStringLiteral("purchase_bills"));
    query.select(QStringLiteral("*")).eq(QStringLiteral("id"), billId).maybeSingle();
    const QJsonValue row = co_await query.data();
    // When no row matches, the reply is not an object, and the caller gets an empty optional
    // rather than a blank bill.
    if (!row.isObject())
        co_return std::nullopt;
    co_return PurchaseBill::fromMap(row.toObject());
}

QCoro::Task<QList<PurchaseBillLine>> PurchaseBillService::getPurchaseBillLines(qint64 billId)
{
    QueryBuilder query = scoped(QStringLiteral("purchase_bill_lines"));
    query.select(QStringLiteral("*")).eq(QStringLiteral("purchase_bill_id"), billId).order(QStringLiteral("id"));
    co_return recordsOf<PurchaseBillLine>(co_await query.data());
}

QCoro::Task<std::optional<PurchaseBillBundle>> PurchaseBillService::getPurchaseBillBundle(qint64 billId)
{
    // The lines are fetched only after the bill is found, in a second query of their own.
    const std::optional<PurchaseBill> bill = co_await getPurchaseBillById(billId);
    if (!bill)
        co_return std::nullopt;
    PurchaseBillBundle bundle;
    bundle.bill = *bill;
    bundle.lines = co_await getPurchaseBillLines(billId);
    co_return bundle;
}

QCoro::Task<QList<PurchaseBillPayment>> PurchaseBillService::getPurchaseBillPayments(qint64 billId)
{
    QueryBuilder query = scoped(QStringLiteral("purchase_bill_payments"));
    query.select(QStringLiteral("*")).eq(QStringLiteral("purchase_bill_id"), billId).order(QStringLiteral("id"), false);
    co_return recordsOf<PurchaseBillPayment>(co_await query.data());
}

QJsonObject PurchaseBillService::createParams(const PurchaseBill &bill, const QList<PurchaseBillLine> &lines)
{
    return writeParams(bill, lines);
}

QCoro::Task<QJsonObject> PurchaseBillService::createPurchaseBill(PurchaseBill bill, QList<PurchaseBillLine> lines,
                                                                 QString attemptId)
{
    // The supplier's details travel in "p_bill" and are stored by the same call: a bill is
    // either stored whole or not at all.
    QJsonObject params = createParams(bill, lines);
    if (!attemptId.isEmpty()) {
        // QJsonObject::value returns a copy, so the changed header has to be put back under
        // "p_bill"; without that the id would never be sent. It belongs inside the bill here, not
        // beside it as in the payment and delete calls.
        QJsonObject header = params.value(QStringLiteral("p_bill")).toObject();
        header.insert(QStringLiteral("request_id"), attemptId);
        params.insert(QStringLiteral("p_bill"), header);
    }
    co_return co_await BusinessGateway::rpcWithFallbackAs<QJsonObject>(QStringLiteral("create_purchase_bill"), params);
}

QCoro::Task<QJsonObject> PurchaseBillService::updatePurchaseBill(qint64 billId, PurchaseBill bill,
                                                                 QList<PurchaseBillLine> lines)
{
    QJsonObject params = writeParams(bill, lines);
    // The id of the bill to change goes beside "p_bill" and "p_lines", so it comes from the
    // argument, whatever the bill record itself holds.
    params.insert(QStringLiteral("p_bill_id"), double(billId));
    co_return co_await BusinessGateway::rpcWithFallbackAs<QJsonObject>(QStringLiteral("update_purchase_bill"), params);
}

QCoro::Task<QJsonObject> PurchaseBillService::payPurchaseBill(qint64 billId, double amount, QString mode, QString note)
{
    QJsonObject params = billIdParams(billId);
    params.insert(QStringLiteral("p_amount"), amount);
    params.insert(QStringLiteral("p_payment_mode"), mode);
    params.insert(QStringLiteral("p_note"), note);
    // The id is made once per call, so a resend of this request carries the same one, while a
    // second call to payPurchaseBill carries a new one and counts as another payment.
    params.insert(QStringLiteral("p_request_id"), SaveAttempt::newId());
    co_return co_await BusinessGateway::rpcWithFallbackAs<QJsonObject>(QStringLiteral("pay_purchase_bill"), params);
}

QCoro::Task<void> PurchaseBillService::deletePurchaseBill(qint64 billId)
{
    QJsonObject params = billIdParams(billId);
    // Sent again by the network layer after a broken connection, it answers as the first send.
    params.insert(QStringLiteral("p_request_id"), SaveAttempt::newId());
    // The answer is not passed on; a failure reaches the caller as an exception from the await.
    co_await BusinessGateway::rpcWithFallback(QStringLiteral("delete_purchase_bill"), params);
}
