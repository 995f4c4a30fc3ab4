/*
 * Reads and writes the customers of the active business by handing one fixed description,
 * customersKind, to the shared PartyTable requests and turning the JSON answers into Customer
 * values. Lists and pages are converted by PartyReplies, single rows by Customer::fromMap here.
 * The class keeps no rows between calls, so a caller that wants fresh data simply asks again.
 * Failures reach the caller as exceptions when it awaits the task.
 */
#include "CustomerService.h"

#include "PartyReplies.h"
#include "PartyTable.h"
#include "services/core/BusinessGateway.h"
#include "utils/AppException.h"

namespace {

// Filled by position, so the order must follow the members of PartyKind. Both key lists use the
// same summary names: "totalSales" is read from "total_sales" in the function's reply, or summed
// from "grand_total" over the invoices. Quotations only stand in the way of deletion; they are
// neither listed nor summed.
const PartyKind customersKind{
    QStringLiteral("customers"),
    QStringLiteral("customer"),
    QStringLiteral("customer_id"),
    QStringLiteral("invoices"),
    QStringLiteral("id,invoice_number,created_at,grand_total,paid_amount,due_amount,payment_status"),
    {QStringLiteral("invoices"), QStringLiteral("quotations")},
    QStringLiteral("search_customers_paginated"),
    QStringLiteral("get_customer_summary"),
    {{QStringLiteral("totalSales"), QStringLiteral("total_sales")},
     {QStringLiteral("totalReceived"), QStringLiteral("total_received")},
     {QStringLiteral("totalDue"), QStringLiteral("total_due")}},
    {{QStringLiteral("totalSales"), QStringLiteral("grand_total")},
     {QStringLiteral("totalReceived"), QStringLiteral("paid_amount")},
     {QStringLiteral("totalDue"), QStringLiteral("due_amount")}},
    CustomerService::deleteRefusal,
};

} // namespace

const PartyKind &CustomerService::kind()
{
    return customersKind;
}

QCoro::Task<QList<Customer>> CustomerService::getCustomers()
{
    co_return PartyReplies::records<Customer>(co_await PartyTable::rowsByArchived(customersKind, false));
}

QCoro::Task<PartyPage<Customer>> CustomerService::getCustomersPaginated(int limit, QString query, int offset)
{
    // The paged search needs an active business. Without one, limit, query and offset are ignored:
    // 40 customers come back as one page with totalCount 40.
    if (!BusinessGateway::hasBusiness()) {
        PartyPage<Customer> all;
        all.data = co_await getCustomers();
        all.totalCount = all.data.size();
        co_return all;
    }
    co_return PartyReplies::page<Customer>(co_await PartyTable::searchPage(customersKind, limit, query, offset));
}

QCoro::Task<std::optional<Customer>> CustomerService::getCustomerById(qint64 customerId)
{
    const QJsonValue row = co_await PartyTable::rowById(customersKind, customerId);
    // No matching row is an ordinary outcome and gives an empty optional, not an exception.
    if (!row.isObject())
        co_return std::nullopt;
    co_return Customer::fromMap(row.toObject());
}

QCoro::Task<QList<Customer>> CustomerService::getArchivedCustomers(QString query)
{
    const QJsonValue rows = co_await PartyTable::rowsByArchived(customersKind, true);
    // The query is applied here, after all archived rows have arrived; a blank one keeps them all.
    co_return PartyReplies::matching(PartyReplies::records<Customer>(rows), query);
}

QCoro::Task<QList<QJsonObject>> CustomerService::getCustomerInvoices(qint64 customerId)
{
    co_return co_await PartyTable::documents(customersKind, customerId);
}

QCoro::Task<QMap<QString, double>> CustomerService::getCustomerSummary(qint64 customerId)
{
    co_return co_await PartyTable::summary(customersKind, customerId);
}

QCoro::Task<qint64> CustomerService::addCustomer(Customer customer)
{
    const QJsonObject inserted = co_await PartyTable::insert(customersKind, customer.toMap());
    const std::optional<qint64> id = Customer::fromMap(inserted).id;
    if (!id)
        throw TypeError(QStringLiteral("The new customer came back without an id"));
    co_return *id;
}

QCoro::Task<void> CustomerService::updateCustomer(Customer customer)
{
    // The id selects the row to write, so its absence is caught before any request.
    if (!customer.id)
        throw AppException(QStringLiteral("Customer id is required for update"));
    co_await PartyTable::update(customersKind, *customer.id, customer.toMap());
}

QCoro::Task<void> CustomerService::archiveCustomer(qint64 customerId)
{
    co_await PartyTable::setArchived(customersKind, customerId, true);
}

QCoro::Task<void> CustomerService::restoreCustomer(qint64 customerId)
{
    co_await PartyTable::setArchived(customersKind, customerId, false);
}

QCoro::Task<void> CustomerService::deleteCustomer(qint64 customerId)
{
    co_await PartyTable::remove(customersKind, customerId);
}
