/*
 * Reads and writes customers in the Supabase tables and keeps each query within the business
 * scope. Reads, updates and deletes go through _scoped, while addCustomer writes the owning ids
 * into the new row itself and the database functions receive the business id as a parameter.
 * Replies are turned into records, pages or totals by PartyReplies. Removal has two forms:
 * archiving flips a flag and can be undone, while deletion is refused as long as invoices or
 * quotations refer to the customer.
 */
#include "CustomerService.h"

#include "BackendError.h"
#include "services/BusinessScope.h"
#include "services/PartyReplies.h"
#include "services/SupabaseDb.h"
#include "services/TeamService.h"
#include "utils/AppException.h"

namespace {

const QString table = QStringLiteral("customers");
// Each pair holds the key callers see and the field it is read from. Both lists must offer the
// same first keys, so that callers cannot tell which source answered.
const QList<QPair<QString, QString>> summaryKeys{{QStringLiteral("totalSales"), QStringLiteral("total_sales")},
                                                 {QStringLiteral("totalReceived"), QStringLiteral("total_received")},
                                                 {QStringLiteral("totalDue"), QStringLiteral("total_due")}};
const QList<QPair<QString, QString>> fallbackKeys{{QStringLiteral("totalSales"), QStringLiteral("grand_total")},
                                                  {QStringLiteral("totalReceived"), QStringLiteral("paid_amount")},
                                                  {QStringLiteral("totalDue"), QStringLiteral("due_amount")}};

// The starting point for queries on existing rows; a query built straight from SupabaseDb::from
// would lack the business filter.
QueryBuilder _scoped(const QString &tableName)
{
    QueryBuilder query = SupabaseDb::from(tableName);
    return BusinessScope::apply(query);
}

QCoro::Task<QList<Customer>> _byArchived(bool archived)
{
    QueryBuilder query = _scoped(table);
    // The chained calls change the builder itself: their result is dropped here and the same query
    // object is run on the next line.
    query.select(QStringLiteral("*")).eq(QStringLiteral("is_archived"), archived).order(QStringLiteral("name"));
    co_return PartyReplies::records<Customer>(co_await query.data());
}

} // namespace

QCoro::Task<QList<Customer>> CustomerService::getCustomers()
{
    co_return co_await _byArchived(false);
}

QCoro::Task<PartyPage<Customer>> CustomerService::getCustomersPaginated(int limit, QString query, int offset)
{
    const QString businessId = TeamService::activeBusinessId();
    // The search function needs a business id. Without one the unarchived list comes back as a
    // single page whose total is its own length, so 12 customers give a total of 12.
    if (businessId.isEmpty()) {
        PartyPage<Customer> all;
        all.data = co_await getCustomers();
        all.totalCount = all.data.size();
        co_return all;
    }
    QJsonObject params;
    params.insert(QStringLiteral("p_query"), query.trimmed());
    params.insert(QStringLiteral("p_limit"), limit);
    params.insert(QStringLiteral("p_offset"), offset);
    params.insert(QStringLiteral("p_business_id"), businessId);
    const QJsonValue reply = co_await SupabaseDb::rpc(QStringLiteral("search_customers_paginated"), params);
    co_return PartyReplies::page<Customer>(reply);
}

// Fetches all archived customers in scope and filters them here, unlike the paginated search,
// which sends its text to the database.
QCoro::Task<QList<Customer>> CustomerService::getArchivedCustomers(QString query)
{
    co_return PartyReplies::matching(co_await _byArchived(true), query);
}

QCoro::Task<QList<QJsonObject>> CustomerService::getCustomerInvoices(qint64 customerId)
{
    QueryBuilder query = _scoped(QStringLiteral("invoices"));
    query.select(QStringLiteral("*")).eq(QStringLiteral("customer_id"), customerId).order(QStringLiteral("created_at"), false);
    QList<QJsonObject> rows;
    for (const QJsonValue &row : (co_await query.data()).toArray())
        rows << row.toObject();
    co_return rows;
}

QCoro::Task<QMap<QString, double>> CustomerService::getCustomerSummary(qint64 customerId)
{
    const QString businessId = TeamService::activeBusinessId();
    if (!businessId.isEmpty()) {
        // Any failure of the function leads to the sums below, unreported.
        std::optional<QMap<QString, double>> answered;
        // The database function is tried first. The result is kept outside the block so that the
        // fallback can run after the handler, where co_await is allowed; inside a handler it is
        // not.
        try {
            QJsonObject params;
            params.insert(QStringLiteral("p_customer_id"), customerId);
            params.insert(QStringLiteral("p_business_id"), businessId);
            const QJsonValue reply = co_await SupabaseDb::rpc(QStringLiteral("get_customer_summary"), params);
            answered = PartyReplies::summary(reply, summaryKeys);
        } catch (...) {
        }
        if (answered)
            co_return *answered;
    }
    // Reached without an active business or after a failed call. Invoices of 100 and 250, with 100
    // and 50 paid, give sales of 350, 150 received and 200 due.
    QueryBuilder query = _scoped(QStringLiteral("invoices"));
    query.select(QStringLiteral("grand_total,paid_amount,due_amount")).eq(QStringLiteral("customer_id"), customerId);
    co_return PartyReplies::sums(co_await query.data(), fallbackKeys);
}

// Stores the customer and answers the id the database gave it. An empty business or user id is not
// inserted, so no empty string is sent in its place.
QCoro::Task<qint64> CustomerService::addCustomer(Customer customer)
{
    QJsonObject row = customer.toMap();
    const QString businessId = TeamService::activeBusinessId();
    if (!businessId.isEmpty())
        row.insert(QStringLiteral("business_id"), businessId);
    const QString userId = TeamService::effectiveUserId();
    if (!userId.isEmpty())
        row.insert(QStringLiteral("user_id"), userId);
    // Asks for the id of the inserted row in the same request, so no second query is needed to
    // find it.
    const QJsonValue inserted =
        co_await SupabaseDb::from(table).insert(row).select(QStringLiteral("id")).single().data();
    const std::optional<qint64> id = Customer::fromMap(inserted.toObject()).id;
    if (!id)
        throw TypeError(QStringLiteral("The new customer came back without an id"));
    co_return *id;
}

QCoro::Task<void> CustomerService::updateCustomer(Customer customer)
{
    // Checked before the query is built: the id is dereferenced below, and it is the filter that
    // narrows the update to one customer.
    if (!customer.id)
        throw AppException(QStringLiteral("Customer id is required for update"));
    QueryBuilder query = _scoped(table);
    query.update(customer.toMap()).eq(QStringLiteral("id"), *customer.id);
    co_await query.execute();
}

QCoro::Task<void> CustomerService::archiveCustomer(qint64 customerId)
{
    co_await _setArchived(customerId, true);
}

QCoro::Task<void> CustomerService::restoreCustomer(qint64 customerId)
{
    co_await _setArchived(customerId, false);
}

// Sends only the flag, so archiving or restoring leaves the customer's other fields as they are.
QCoro::Task<void> CustomerService::_setArchived(qint64 customerId, bool archived)
{
    QueryBuilder query = _scoped(table);
    query.update({{QStringLiteral("is_archived"), archived}}).eq(QStringLiteral("id"), customerId);
    co_await query.execute();
}

// Fetches only the ids of the linked rows and counts them here.
QCoro::Task<int> CustomerService::_countLinked(QString tableName, qint64 customerId)
{
    QueryBuilder query = _scoped(tableName);
    query.select(QStringLiteral("id")).eq(QStringLiteral("customer_id"), customerId);
    co_return int((co_await query.data()).toArray().size());
}

QCoro::Task<void> CustomerService::deleteCustomer(qint64 customerId)
{
    // A single linked document of either kind is enough: no invoices and one quotation still
    // refuse the deletion, before any delete is sent.
    const int invoices = co_await _countLinked(QStringLiteral("invoices"), customerId);
    const int quotations = co_await _countLinked(QStringLiteral("quotations"), customerId);
    if (invoices > 0 || quotations > 0)
        throw AppException(deleteRefusal);
    QueryBuilder query = _scoped(table);
    query.delete_().eq(QStringLiteral("id"), customerId);
    // A document written between the counts and the delete: the database refuses with its
    // foreign key, which means the same to the user.
    bool refused = false;
    try {
        co_await query.execute();
    } catch (const BackendError &error) {
        // Only the foreign key violation becomes the refusal; any other backend error goes on to
        // the caller unchanged.
        if (error.code() != QLatin1String("23503"))
            throw;
        refused = true;
    }
    if (refused)
        throw AppException(deleteRefusal);
}
