/*
 * Reads and writes sales invoices through the business-scoped gateway, as coroutines that keep no
 * state between calls. A read starts from one of the _select helpers, adds its filters and order,
 * awaits the rows and turns them into records. A write packs its arguments into a JSON object and
 * awaits a named backend function. The due-date reads share one filter for pending invoices and
 * one rule for the day an invoice falls due, so the lists and the counts agree.
 */
#include "InvoiceService.h"

#include "BackendError.h"
#include "models/OnlineOrderAlreadyConvertedException.h"

#include "models/RowRead.h"
#include "services/core/BusinessGateway.h"
#include "services/core/PagedRead.h"
#include "services/core/SaveAttempt.h"
#include "utils/IstTime.h"

#include <QJsonValue>
#include <QVariantList>

namespace {
// Invoices and their lines are read through their views: the same rows, with cost and profit for
// those who may see them (the tables do not answer those columns).
const QString invoicesTable = QStringLiteral("invoices_with_figures");

// Record needs a static fromMap that takes a QJsonObject. The rows' order is kept, so the order
// set in the query is the order callers see.
template <typename Record>
QList<Record> recordsOf(const QJsonArray &rows)
{
    QList<Record> records;
    records.reserve(rows.size());
    for (const QJsonValue &row : rows)
        records.append(Record::fromMap(JsonReply::to<QJsonObject>(row)));
    return records;
}

QJsonArray linesParam(const QList<InvoiceLine> &lines)
{
    // No lines give an empty array rather than a missing parameter.
    QJsonArray array;
    for (const InvoiceLine &line : lines)
        array.append(line.toRequestMap());
    return array;
}

// The one definition of a pending invoice, used by both the due lists and the counts. The filters
// act on the builder itself, which is why the chained result is dropped and the query returned.
QueryBuilder pendingDue(QueryBuilder query)
{
    const QStringList pending{QStringLiteral("unpaid"), QStringLiteral("partial")};
    query.in(QStringLiteral("payment_status"), pending)
        .gt(QStringLiteral("due_amount"), 0)
        .not_(QStringLiteral("due_date"), QStringLiteral("is"), QVariant());
    return query;
}
} // namespace

// Reads of a business's invoices answer nothing while no business is active.
QueryBuilder InvoiceService::_selectInvoices(const QString &columns)
{
    QueryBuilder query = BusinessGateway::from(invoicesTable, WithoutBusiness::NilBusiness);
    query.select(columns);
    return query;
}

QueryBuilder InvoiceService::_selectInvoiceLines()
{
    QueryBuilder query = BusinessGateway::from(QStringLiteral("invoice_lines_with_figures"), WithoutBusiness::NilBusiness);
    query.select(QStringLiteral("*"));
    return query;
}

QueryBuilder InvoiceService::_selectInvoicePayments()
{
    QueryBuilder query = BusinessGateway::from(QStringLiteral("invoice_payments"), WithoutBusiness::NilBusiness);
    query.select(QStringLiteral("*"));
    return query;
}

QCoro::Task<QList<Invoice>> InvoiceService::searchInvoices(int limit, SearchFilter filter)
{
    QueryBuilder query = _selectInvoices();
    // A number of blanks only is treated as no filter.
    const QString number = filter.invoiceNumberQuery.trimmed();
    if (!number.isEmpty())
        query.ilike(QStringLiteral("invoice_number"), QueryBuilder::containsPattern(number));
    if (filter.startDate)
        query.gte(QStringLiteral("created_at"), filter.startDate->toString(Qt::ISODateWithMs));
    if (filter.endDate)
        query.lte(QStringLiteral("created_at"), filter.endDate->toString(Qt::ISODateWithMs));
    // Converted to UTC so that the text ends in Z and names one instant, whatever zone the
    // caller's value was in. It can be combined with endDate; both limits then hold.
    if (filter.endBefore)
        query.lt(QStringLiteral("created_at"), filter.endBefore->toUTC().toString(Qt::ISODateWithMs));
    // The highest id stands for the newest invoice. This is a single request cut off at the limit,
    // not a paged read.
    query.order(QStringLiteral("id"), false).limit(limit);
    const QJsonValue rows = co_await query.data();
    const QList<Invoice> invoices = recordsOf<Invoice>(JsonReply::to<QJsonArray>(rows));
    co_return invoices;
}

QCoro::Task<std::optional<Invoice>> InvoiceService::getInvoiceById(qint64 invoiceId)
{
    QueryBuilder query = _selectInvoices();
    query.eq(QStringLiteral("id"), invoiceId).maybeSingle();
    const QJsonValue row = co_await query.data();
    // No matching row comes back as null, which is an ordinary answer here and not an error.
    if (row.isNull())
        co_return std::nullopt;
    co_return Invoice::fromMap(JsonReply::to<QJsonObject>(row));
}

QCoro::Task<QList<InvoiceLine>> InvoiceService::getInvoiceLines(qint64 invoiceId)
{
    QueryBuilder query = _selectInvoiceLines();
    // The order by id also serves the paging: it is the same for each page, so rows do not shift
    // between one page and the next.
    query.eq(QStringLiteral("invoice_id"), invoiceId).order(QStringLiteral("id"));
    const QJsonArray rows = co_await PagedRead::all(query);
    const QList<InvoiceLine> lines = recordsOf<InvoiceLine>(rows);
    co_return lines;
}

QCoro::Task<std::optional<InvoiceBundle>> InvoiceService::getInvoiceBundle(qint64 invoiceId)
{
    const std::optional<Invoice> invoice = co_await getInvoiceById(invoiceId);
    if (!invoice)
        co_return std::nullopt;
    // Asked for only once the invoice is known to exist. The two reads are separate requests, not
    // one snapshot.
    const QList<InvoiceLine> lines = co_await getInvoiceLines(invoiceId);
    InvoiceBundle bundle;
    bundle.invoice = *invoice;
    bundle.lines = lines;
    co_return bundle;
}

QCoro::Task<QList<InvoicePayment>> InvoiceService::getInvoicePayments(qint64 invoiceId)
{
    QueryBuilder query = _selectInvoicePayments();
    query.eq(QStringLiteral("invoice_id"), invoiceId).order(QStringLiteral("id"), false);
    const QJsonArray rows = co_await PagedRead::all(query);
    const QList<InvoicePayment> payments = recordsOf<InvoicePayment>(rows);
    co_return payments;
}

QJsonObject InvoiceService::createParams(const Invoice &invoice, const QList<InvoiceLine> &lines,
                                         std::optional<double> initialPaidAmount,
                                         std::optional<QString> initialPaymentMode, const InvoiceSourceIds &source)
{
    // Only builds the object and sends nothing. The source ids appear only when set: an order id
    // of 7 alone gives "p_invoice", "p_lines" and "p_order_id" 7. The attempt's id is not part of
    // it; createInvoice adds that.
    QJsonObject params;
    params.insert(QStringLiteral("p_invoice"), invoice.toRequestMap(initialPaidAmount, initialPaymentMode));
    params.insert(QStringLiteral("p_lines"), linesParam(lines));
    if (source.quotationId)
        params.insert(QStringLiteral("p_quotation_id"), *source.quotationId);
    if (source.orderId)
        params.insert(QStringLiteral("p_order_id"), *source.orderId);
    if (source.onlineOrderId)
        params.insert(QStringLiteral("p_online_order_id"), *source.onlineOrderId);
    return params;
}

QCoro::Task<QJsonObject> InvoiceService::createInvoice(Invoice invoice, QList<InvoiceLine> lines,
                                                       std::optional<double> initialPaidAmount,
                                                       std::optional<QString> initialPaymentMode,
                                                       InvoiceSourceIds source, QString attemptId)
{
    QJsonObject params = createParams(invoice, lines, initialPaidAmount, initialPaymentMode, source);
    if (!attemptId.isEmpty()) {
        // toObject gives a copy, so the changed header has to be put back into the parameters or
        // the id would be lost. An empty attempt id leaves the key out altogether.
        QJsonObject header = params.value(QStringLiteral("p_invoice")).toObject();
        header.insert(QStringLiteral("request_id"), attemptId);
        params.insert(QStringLiteral("p_invoice"), header);
    }
    QJsonObject answer;
    auto create = BusinessGateway::rpcWithFallbackAs<QJsonObject>(QStringLiteral("create_invoice"), params);
    try {
        // A coroutine's exception is rethrown where it is awaited, so the await has to stand
        // inside the try. The task can only be moved, not copied.
        answer = co_await std::move(create);
    } catch (const BackendError &error) {
        // 23505 is PostgreSQL's unique violation, which other duplicates can raise too. The
        // message is therefore compared with the exception's own text, and the two wordings must
        // stay identical for the conversion to work. Anything else goes on to the caller
        // unchanged.
        if (source.onlineOrderId && error.code() == QLatin1String("23505")
            && error.message() == OnlineOrderAlreadyConvertedException(*source.onlineOrderId).message())
            throw OnlineOrderAlreadyConvertedException(*source.onlineOrderId);
        throw;
    }
    co_return answer;
}

QCoro::Task<QJsonObject> InvoiceService::updateInvoice(Invoice invoice, qint64 invoiceId, QList<InvoiceLine> lines)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_invoice_id"), invoiceId);
    // Called without the initial payment that createParams passes on for a new invoice.
    params.insert(QStringLiteral("p_invoice"), invoice.toRequestMap());
    params.insert(QStringLiteral("p_lines"), linesParam(lines));
    const QJsonObject answer =
        co_await BusinessGateway::rpcWithFallbackAs<QJsonObject>(QStringLiteral("update_invoice"), params);
    co_return answer;
}

QCoro::Task<void> InvoiceService::deleteInvoice(qint64 invoiceId)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_invoice_id"), invoiceId);
    // Sent again by the network layer after a broken connection, it answers as the first send.
    params.insert(QStringLiteral("p_request_id"), SaveAttempt::newId());
    co_await BusinessGateway::rpcWithFallback(QStringLiteral("delete_invoice"), params);
}

QCoro::Task<QJsonObject> InvoiceService::receiveInvoicePayment(qint64 invoiceId, double amount, QString paymentMode,
                                                               QString note, QString attemptId)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_invoice_id"), invoiceId);
    params.insert(QStringLiteral("p_amount"), amount);
    params.insert(QStringLiteral("p_payment_mode"), paymentMode);
    params.insert(QStringLiteral("p_note"), note);
    // A caller that repeats a payment after a failure must pass the id of its first try; with an
    // empty one the repeat goes out as a different attempt.
    params.insert(QStringLiteral("p_request_id"), attemptId.isEmpty() ? SaveAttempt::newId() : attemptId);
    const QJsonObject answer =
        co_await BusinessGateway::rpcWithFallbackAs<QJsonObject>(QStringLiteral("pay_invoice"), params);
    co_return answer;
}

std::optional<QDateTime> InvoiceService::_dueDayStart(const std::optional<QString> &dueDate)
{
    if (!dueDate || dueDate->trimmed().isEmpty())
        return std::nullopt;
    const QString &text = *dueDate;
    QDate day = QDate::fromString(text, Qt::ISODate);
    // QDate also reads the date at the head of a longer text, so the length tells a bare date of
    // ten characters from a date-time.
    if (!day.isValid() || text.size() != 10) {
        QDateTime instant = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!instant.isValid() || text != text.trimmed())
            return std::nullopt;
        // A time with a zone counts by its UTC date; one without by the date written.
        if (instant.timeSpec() != Qt::LocalTime)
            instant = instant.toUTC();
        day = instant.date();
    }
    return IstTime::startOfIstDay(day.year(), day.month(), day.day());
}

InvoiceService::DueKind InvoiceService::_dueKind(const std::optional<QString> &dueDate, const QDateTime &todayStart)
{
    const std::optional<QDateTime> start = _dueDayStart(dueDate);
    // A missing or unreadable date counts as later, and so lands in neither the lists nor the
    // counts.
    if (!start || *start > todayStart)
        return DueKind::Later;
    // Both values are starts of a day in India, which makes plain equality a test for the same
    // day.
    return *start == todayStart ? DueKind::Today : DueKind::Overdue;
}

QCoro::Task<QList<Invoice>> InvoiceService::_getPendingDueInvoices(DueKind kind)
{
    // Read once, so that every row is judged against the same midnight.
    const QDateTime todayStart = IstTime::startOfToday();
    QueryBuilder query = pendingDue(_selectInvoices());
    // Many invoices can share a due date; the id settles their order and keeps it fixed from page
    // to page.
    query.order(QStringLiteral("due_date")).order(QStringLiteral("id"), false);
    const QJsonArray rows = co_await PagedRead::all(query);
    QList<Invoice> due;
    for (const Invoice &invoice : recordsOf<Invoice>(rows)) {
        // The day is decided here and not in the query, because the due date is text that has to
        // go through _dueDayStart. All pending invoices are fetched for either list.
        if (_dueKind(invoice.dueDate, todayStart) == kind)
            due.append(invoice);
    }
    co_return due;
}

QCoro::Task<QList<Invoice>> InvoiceService::getDueTodayInvoices()
{
    // Not a coroutine itself: it hands the inner task straight to the caller.
    return _getPendingDueInvoices(DueKind::Today);
}

QCoro::Task<QList<Invoice>> InvoiceService::getOverdueInvoices()
{
    return _getPendingDueInvoices(DueKind::Overdue);
}

QCoro::Task<DueDateMetrics> InvoiceService::getDueDateMetrics()
{
    // Pages need a fixed order; the rows' order means nothing to the counts.
    QueryBuilder query = pendingDue(_selectInvoices(QStringLiteral("id,due_date")));
    query.order(QStringLiteral("id"));
    const QJsonArray rows = co_await PagedRead::all(query);
    // Read after the last page has arrived, so a fetch that runs past midnight is counted by the
    // new day.
    const QDateTime todayStart = IstTime::startOfToday();
    DueDateMetrics metrics;
    for (const QJsonValue &row : rows) {
        const std::optional<QString> dueDate = RowRead::optionalText(row.toObject().value(QStringLiteral("due_date")));
        switch (_dueKind(dueDate, todayStart)) {
        case DueKind::Today: ++metrics.dueToday; break;
        case DueKind::Overdue: ++metrics.overdue; break;
        case DueKind::Later: break;
        }
    }
    co_return metrics;
}
