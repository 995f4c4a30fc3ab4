#pragma once

#include "models/Customer.h"
#include "models/PartyPage.h"
#include "services/parties/PartyKind.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// The only way the application reads and writes customers. Every call reads the active
// business anew and scopes its queries to it (none: unfiltered).
class CustomerService {
public:
    static inline const QString deleteRefusal =
        QStringLiteral("This customer cannot be deleted because linked invoice or quotation history exists.");
    // The customers table, its documents and functions, as the shared party requests need them.
    static const PartyKind &kind();

    // The customers that are not archived, by name.
    static QCoro::Task<QList<Customer>> getCustomers();
    // One page of "search_customers_paginated"; without an active business every customer of
    // getCustomers as one page.
    static QCoro::Task<PartyPage<Customer>> getCustomersPaginated(int limit, QString query, int offset = 0);
    // The customer of `customerId`, archived or not (a document keeps its customer); none when
    // there is no such customer in the active business.
    static QCoro::Task<std::optional<Customer>> getCustomerById(qint64 customerId);
    // The archived customers, by name, whose name, phone, e-mail or GST number contains the
    // trimmed query in any case.
    static QCoro::Task<QList<Customer>> getArchivedCustomers(QString query);
    // The customer's invoice rows as they are, newest first.
    static QCoro::Task<QList<QJsonObject>> getCustomerInvoices(qint64 customerId);
    // "totalSales", "totalReceived", "totalDue": from "get_customer_summary", else summed over
    // the customer's invoices.
    static QCoro::Task<QMap<QString, double>> getCustomerSummary(qint64 customerId);
    // The new row's id.
    static QCoro::Task<qint64> addCustomer(Customer customer);
    // Writes all of the record's columns; fails before any request without an id.
    static QCoro::Task<void> updateCustomer(Customer customer);
    static QCoro::Task<void> archiveCustomer(qint64 customerId);
    static QCoro::Task<void> restoreCustomer(qint64 customerId);
    // Refused with deleteRefusal while an invoice or a quotation names the customer.
    static QCoro::Task<void> deleteCustomer(qint64 customerId);
};
