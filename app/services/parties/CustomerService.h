/*
 * Forwards customer calls to PartyService with the record type fixed to Customer, or the kind to
 * PartyKind::customers(), so results and failures are those of PartyService.
 */
#pragma once

#include "models/Customer.h"
#include "services/parties/PartyService.h"

// The customer calls of the document editors, by the names they use.
class CustomerService {
public:
    static QCoro::Task<QList<Customer>> getCustomers() { return PartyService::active<Customer>(); }
    static QCoro::Task<PartyPage<Customer>> getCustomersPaginated(int limit, QString query, int offset = 0)
    {
        return PartyService::search<Customer>(limit, std::move(query), offset);
    }
    static QCoro::Task<std::optional<Customer>> getCustomerById(qint64 id) { return PartyService::byId<Customer>(id); }
    // No attempt id is passed, so PartyService::add makes a new one for each call.
    static QCoro::Task<qint64> addCustomer(Customer customer) { return PartyService::add(std::move(customer)); }
    static QCoro::Task<void> archiveCustomer(qint64 id) { return PartyService::archive(PartyKind::customers(), id); }
};
