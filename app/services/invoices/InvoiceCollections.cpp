// The collection operations of InvoiceService: unpaid lists, assignments, members' pending
// receipts and their hand-over.
#include "InvoiceService.h"

#include "BackendError.h"
#include "models/RowRead.h"
#include "services/core/BusinessGateway.h"
#include "services/core/SaveAttempt.h"
#include "services/core/SupabaseDb.h"

#include <QHash>
#include <QJsonValue>
#include <QVariantList>
#include <algorithm>

namespace {

// A missing query is sent as JSON null, a present one as trimmed text. Blank text therefore stays
// a string: "  " becomes "", not null.
QJsonValue optionalQuery(const std::optional<QString> &query)
{
    return query ? QJsonValue(query->trimmed()) : QJsonValue(QJsonValue::Null);
}

template <typename Record>
QList<Record> listOf(const QJsonValue &answer)
{
    // One wrong shape fails the whole read: an answer that is no array, or a row that is no
    // object, throws instead of being skipped.
    const QJsonArray rows = JsonReply::to<QJsonArray>(answer);
    QList<Record> records;
    records.reserve(rows.size());
    for (const QJsonValue &row : rows)
        records.append(Record::fromMap(JsonReply::to<QJsonObject>(row)));
    return records;
}

// A value of the filter syntax in double quotes, so that commas, dots, parentheses and quotes in
// it are text and never syntax.
QString quotedFilterValue(const QString &value)
{
    QString escaped = value;
    // Backslashes must be doubled before quotes are escaped. Taken this way a"b becomes a\"b; in
    // the other order the backslash added for the quote would itself be doubled, giving a\\"b, and
    // the quote would end the value early.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

// Builds the alternatives for or_: for columns a and b the result is
// a.ilike."pattern",b.ilike."pattern". The text is first made a contains-pattern and then quoted,
// so the commas between alternatives are the only ones read as syntax.
QString InvoiceService::_containsAnyFilter(const QStringList &columns, const QString &text)
{
    const QString value = quotedFilterValue(QueryBuilder::containsPattern(text));
    QStringList alternatives;
    for (const QString &column : columns)
        alternatives.append(column + QStringLiteral(".ilike.") + value);
    return alternatives.join(QLatin1Char(','));
}

QCoro::Task<QList<Invoice>> InvoiceService::searchUnpaidInvoices(std::optional<QString> query, int limit)
{
    QueryBuilder select = _selectInvoices();
    const QStringList pending{QStringLiteral("unpaid"), QStringLiteral("partial")};
    select.in(QStringLiteral("payment_status"), pending);
    const QString text = query.value_or(QString()).trimmed();
    // Blank text adds no filter, so the list then holds unpaid and partly paid invoices of any
    // number, name or phone.
    if (!text.isEmpty()) {
        const QStringList columns{QStringLiteral("invoice_number"), QStringLiteral("customer_name"),
                                  QStringLiteral("customer_phone")};
        select.or_(_containsAnyFilter(columns, text));
    }
    // Ordering by the unique id before limiting makes the cut repeatable: the same data gives the
    // same invoices.
    select.order(QStringLiteral("id"), false).limit(limit);
    const QJsonValue rows = co_await select.data();
    const QList<Invoice> invoices = listOf<Invoice>(rows);
    co_return invoices;
}

QCoro::Task<QList<CollectionHandoverSummary>> InvoiceService::getPendingCollectionSummaries(std::optional<QString> query)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_query"), optionalQuery(query));
    const QJsonValue answer =
        co_await BusinessGateway::rpcWithFallback(QStringLiteral("get_pending_collection_summaries"), params);
    const QList<CollectionHandoverSummary> summaries = listOf<CollectionHandoverSummary>(answer);
    co_return summaries;
}

QCoro::Task<QList<AssignedInvoiceCollection>>
InvoiceService::searchOwnerAssignedUnpaidInvoices(std::optional<QString> query, int limit)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_query"), optionalQuery(query));
    params.insert(QStringLiteral("p_limit"), limit);
    const QJsonValue answer =
        co_await BusinessGateway::rpcWithFallback(QStringLiteral("get_owner_assigned_unpaid_invoices"), params);
    const QList<AssignedInvoiceCollection> rows = listOf<AssignedInvoiceCollection>(answer);
    co_return rows;
}

QCoro::Task<QList<AssignedInvoiceCollection>> InvoiceService::searchAssignedUnpaidInvoices(QString query)
{
    // Unlike the owner's search above, the query is always sent as a string, never null, and the
    // row limit is fixed at 50.
    QJsonObject params;
    params.insert(QStringLiteral("p_query"), query.trimmed());
    params.insert(QStringLiteral("p_limit"), 50);
    const QJsonValue answer =
        co_await BusinessGateway::rpcWithFallback(QStringLiteral("get_assigned_unpaid_invoices"), params);
    const QList<AssignedInvoiceCollection> rows = listOf<AssignedInvoiceCollection>(answer);
    co_return rows;
}

// Recognises the one failure that getPendingCollectionBreakdown recovers from: the backend does
// not know the function. The message must hold both the function's name and "schema cache", so
// another error that merely names the function is still passed on. Lowercasing first makes the
// match independent of case.
bool InvoiceService::_isMissingPendingCollectionBreakdownRpc(const BackendError &error)
{
    const QString message = error.message().toLower();
    return message.contains(QLatin1String("get_pending_collection_breakdown"))
           && message.contains(QLatin1String("schema cache"));
}

// Asks the database function for the breakdown and, only where that function is missing, rebuilds
// the same kind of list from the receipt and invoice tables.
QCoro::Task<QList<CollectionHandoverDetail>> InvoiceService::getPendingCollectionBreakdown(QString memberUserId)
{
    // Read the scope before the first await: a business switch meanwhile changes nothing here.
    const QString businessId = BusinessGateway::activeBusinessId();
    QJsonObject params;
    params.insert(QStringLiteral("p_member_user_id"), memberUserId);
    try {
        const QJsonValue answer = co_await BusinessGateway::rpcWithFallbackFor(
            businessId, QStringLiteral("get_pending_collection_breakdown"), params);
        const QList<CollectionHandoverDetail> details = listOf<CollectionHandoverDetail>(answer);
        co_return details;
    } catch (const BackendError &error) {
        // Any other backend error goes on to the caller; falling back there would hide a real
        // failure behind a second read.
        if (!_isMissingPendingCollectionBreakdownRpc(error))
            throw;
    }
    // Reached only after the missing-function error. The fallback runs out here because C++ does
    // not allow co_await inside a catch handler. An empty business id becomes no scope, which
    // leaves out the business filter.
    const std::optional<QString> scope = businessId.isEmpty() ? std::nullopt : std::optional<QString>(businessId);
    const QList<CollectionHandoverDetail> rebuilt = co_await _getPendingCollectionBreakdownFallback(scope, memberUserId);
    co_return rebuilt;
}

// Joins two reads in memory: the member's pending receipts first, then the invoices they name. The
// result has one entry per invoice found, with the sums of its receipts.
QCoro::Task<QList<CollectionHandoverDetail>>
InvoiceService::_getPendingCollectionBreakdownFallback(std::optional<QString> businessId, QString memberUserId)
{
    const bool scoped = businessId && !businessId->isEmpty();
    QueryBuilder receiptsQuery = SupabaseDb::from(QStringLiteral("collection_payment_receipts"));
    receiptsQuery.select(QStringLiteral("id, invoice_id, amount, payment_mode, collected_at"))
        .eq(QStringLiteral("member_id"), memberUserId)
        .eq(QStringLiteral("status"), QStringLiteral("pending"));
    // The same condition is put on the invoice read below, so both halves of the join keep to one
    // business. Without a scope the receipts are narrowed by member and status only.
    if (scoped)
        receiptsQuery.eq(QStringLiteral("business_id"), *businessId);
    receiptsQuery.order(QStringLiteral("collected_at"), false);
    const QJsonArray receipts = JsonReply::to<QJsonArray>(co_await receiptsQuery.data());
    if (receipts.isEmpty())
        co_return QList<CollectionHandoverDetail>{};

    // Receipts by invoice, each group in the order read; a receipt without a numeric invoice id
    // takes no part.
    QList<qint64> invoiceIds;
    // The hash has no order of its own, so invoiceIds keeps each id once, in the order first met.
    // Receipts for invoices 7, 9 and 7 give the ids 7, 9 and groups of two and one.
    QHash<qint64, QList<QJsonObject>> groups;
    for (const QJsonValue &value : receipts) {
        const QJsonObject receipt = JsonReply::to<QJsonObject>(value);
        const QJsonValue invoiceId = receipt.value(QStringLiteral("invoice_id"));
        if (!invoiceId.isDouble())
            continue;
        // toInteger falls back to its argument when the number is not whole, so 42 stays 42 and
        // 42.5 is cut to 42.
        const qint64 id = invoiceId.toInteger(static_cast<qint64>(invoiceId.toDouble()));
        if (!groups.contains(id))
            invoiceIds.append(id);
        groups[id].append(receipt);
    }
    if (invoiceIds.isEmpty())
        co_return QList<CollectionHandoverDetail>{};

    QueryBuilder invoicesQuery = SupabaseDb::from(QStringLiteral("invoices"));
    QVariantList idValues;
    for (const qint64 id : invoiceIds)
        idValues.append(id);
    invoicesQuery
        .select(QStringLiteral("id, invoice_number, created_at, customer_name, customer_phone, grand_total, due_amount"))
        .in(QStringLiteral("id"), idValues);
    if (scoped)
        invoicesQuery.eq(QStringLiteral("business_id"), *businessId);
    const QJsonArray invoiceRows = JsonReply::to<QJsonArray>(co_await invoicesQuery.data());
    // Indexed by id for the lookup below. A row whose id is not read as an integer is left out,
    // and its receipts then find no invoice.
    QHash<qint64, QJsonObject> invoices;
    for (const QJsonValue &value : invoiceRows) {
        const QJsonObject row = JsonReply::to<QJsonObject>(value);
        const std::optional<qint64> id = RowRead::strictInteger(row, QStringLiteral("id"));
        if (id)
            invoices.insert(*id, row);
    }

    QList<CollectionHandoverDetail> details;
    for (const qint64 id : invoiceIds) {
        const auto found = invoices.constFind(id);
        // An invoice the second read did not return, for instance because the business filter
        // excluded it, drops out together with its receipts.
        if (found == invoices.constEnd())
            continue;
        const QJsonObject &invoice = *found;
        RowRead::number(invoice, QStringLiteral("grand_total")); // must be a number; not used
        CollectionHandoverDetail detail;
        detail.invoiceId = id;
        for (const QJsonObject &receipt : groups.value(id)) {
            const double amount = RowRead::number(receipt, QStringLiteral("amount"));
            detail.collectedAmount += amount;
            // Any mode other than exactly "bank", a missing one included, counts as cash, so bank
            // and cash together make up the collected amount.
            if (receipt.value(QStringLiteral("payment_mode")).toString() == QLatin1String("bank"))
                detail.bankAmount += amount;
            else
                detail.cashAmount += amount;
            const QString at = RowRead::text(receipt, QStringLiteral("collected_at"));
            // The times are compared as text, which follows real time only while they share one
            // format and offset. An empty start value gives way to the first time that is not
            // empty.
            if (at > detail.latestCollectedAt)
                detail.latestCollectedAt = at;
            // A receipt without an integer id still counts in the sums and in receiptCount, but
            // adds nothing to receiptIds, so the two sizes can differ.
            if (const std::optional<qint64> receiptId = RowRead::strictInteger(receipt, QStringLiteral("id")))
                detail.receiptIds.append(*receiptId);
        }
        // Ascending ids make the list independent of the order in which the receipts were read.
        std::sort(detail.receiptIds.begin(), detail.receiptIds.end());
        detail.receiptCount = groups.value(id).size();
        detail.remainingAmount = RowRead::number(invoice, QStringLiteral("due_amount"));
        // Receipts of 100 by bank and 50 in cash with 200 still due give collected 150, remaining
        // 200 and expected 350.
        detail.expectedAmount = detail.collectedAmount + detail.remainingAmount;
        detail.invoiceNumber = RowRead::text(invoice, QStringLiteral("invoice_number"));
        detail.customerName = RowRead::text(invoice, QStringLiteral("customer_name"));
        detail.customerPhone = RowRead::text(invoice, QStringLiteral("customer_phone"));
        detail.invoiceDate = RowRead::text(invoice, QStringLiteral("created_at"));
        details.append(detail);
    }
    // Latest collection first, then latest invoice date, then highest invoice id. Each invoice id
    // occurs once, so no two entries tie and the order is the same on every run, although
    // std::sort does not keep equal elements in place.
    std::sort(details.begin(), details.end(), [](const CollectionHandoverDetail &a, const CollectionHandoverDetail &b) {
        if (a.latestCollectedAt != b.latestCollectedAt)
            return a.latestCollectedAt > b.latestCollectedAt;
        if (a.invoiceDate != b.invoiceDate)
            return a.invoiceDate > b.invoiceDate;
        return a.invoiceId > b.invoiceId;
    });
    co_return details;
}

QCoro::Task<void> InvoiceService::assignInvoiceCollection(qint64 invoiceId, QString memberUserId, QString note)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_member_user_id"), memberUserId);
    params.insert(QStringLiteral("p_invoice_id"), invoiceId);
    params.insert(QStringLiteral("p_note"), note);
    const QJsonValue answer = co_await BusinessGateway::rpcWithFallback(QStringLiteral("assign_invoice_collection"), params);
    // The content is not used; the conversion is there for its check, so a reply that is no object
    // fails the call instead of passing as success.
    JsonReply::to<QJsonObject>(answer);
}

QCoro::Task<void> InvoiceService::unassignInvoiceCollection(qint64 invoiceId, std::optional<QString> memberUserId)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_invoice_id"), invoiceId);
    // The parameter is sent even when no member is given, as an explicit null, so the function is
    // called with the same set of names either way.
    params.insert(QStringLiteral("p_member_user_id"),
                  memberUserId ? QJsonValue(*memberUserId) : QJsonValue(QJsonValue::Null));
    const QJsonValue answer =
        co_await BusinessGateway::rpcWithFallback(QStringLiteral("unassign_invoice_collection"), params);
    JsonReply::to<QJsonObject>(answer);
}

// Each call draws a new request id, so calling this again with the same receipts is a new attempt
// to the server. Only a resend within one call carries the same id, unlike SaveAttempt::idFor,
// which keeps an id across calls.
QCoro::Task<QJsonObject> InvoiceService::markCollectionReceived(QString memberUserId, QList<qint64> receiptIds)
{
    QJsonArray ids;
    for (const qint64 id : receiptIds)
        ids.append(id);
    QJsonObject params;
    params.insert(QStringLiteral("p_member_user_id"), memberUserId);
    params.insert(QStringLiteral("p_receipt_ids"), ids);
    // Sent again by the network layer after a broken connection, it answers as the first send.
    params.insert(QStringLiteral("p_request_id"), SaveAttempt::newId());
    const QJsonObject answer =
        co_await BusinessGateway::rpcWithFallbackAs<QJsonObject>(QStringLiteral("mark_collection_received"), params);
    co_return answer;
}

QCoro::Task<std::optional<InvoicePaymentBundle>> InvoiceService::getCollectableInvoiceBundle(qint64 invoiceId)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_invoice_id"), invoiceId);
    const QJsonValue answer =
        co_await BusinessGateway::rpcWithFallback(QStringLiteral("get_collectable_invoice_bundle"), params);
    // The raw answer goes straight to fromAnswer, with no check here that it is an object. The
    // result is optional, so callers must be ready for no bundle.
    co_return InvoicePaymentBundle::fromAnswer(answer);
}

QCoro::Task<UnpaidInvoiceStats> InvoiceService::getUnpaidInvoiceStats(QString scope, std::optional<QString> query,
                                                                      std::optional<QString> due)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_scope"), scope);
    params.insert(QStringLiteral("p_query"), optionalQuery(query));
    // As with the query, no due filter is sent as null; a given one goes out as it is, without
    // trimming. The reply must be an object before the statistics are read from it.
    params.insert(QStringLiteral("p_due"), due ? QJsonValue(*due) : QJsonValue(QJsonValue::Null));
    const QJsonObject answer =
        co_await BusinessGateway::rpcWithFallbackAs<QJsonObject>(QStringLiteral("get_unpaid_invoice_stats"), params);
    co_return UnpaidInvoiceStats::fromMap(answer);
}
