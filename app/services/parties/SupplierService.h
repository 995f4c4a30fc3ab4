#pragma once

#include "models/Supplier.h"
#include "services/parties/PartyService.h"

// The supplier calls of the purchase bill editor, by the names it uses.
class SupplierService {
public:
    static QCoro::Task<QList<Supplier>> getSuppliers() { return PartyService::active<Supplier>(); }
    static QCoro::Task<PartyPage<Supplier>> getSuppliersPaginated(int limit, int offset, QString query)
    {
        return PartyService::search<Supplier>(limit, std::move(query), offset);
    }
    static QCoro::Task<std::optional<Supplier>> getSupplierById(qint64 id) { return PartyService::byId<Supplier>(id); }
    static QCoro::Task<qint64> addSupplier(Supplier supplier) { return PartyService::add(std::move(supplier)); }
};
