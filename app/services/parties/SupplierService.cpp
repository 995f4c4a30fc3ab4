/*
 * Reads and writes the suppliers of the active business by passing suppliersKind to the PartyTable
 * requests shared with customers. Replies become Supplier values through PartyReplies, or through
 * Supplier::fromMap for single rows. Bills and summary figures are returned as PartyTable delivers
 * them. No state is kept here between calls, and exceptions from the requests pass through to
 * whoever awaits the task.
 */
#include "SupplierService.h"

#include "PartyReplies.h"
#include "PartyTable.h"
#include "services/core/BusinessGateway.h"
#include "utils/AppException.h"

namespace {

// Filled by position, in the member order of PartyKind. "totalPaid" is read from "total_paid" in
// the function's reply, or summed from "paid_amount" over the purchase bills, so both ways give
// the same names.
const PartyKind suppliersKind{
    QStringLiteral("suppliers"),
    QStringLiteral("supplier"),
    QStringLiteral("supplier_id"),
    QStringLiteral("purchase_bills"),
    QStringLiteral("id,bill_number,created_at,grand_total,paid_amount,due_amount,payment_status"),
    {QStringLiteral("purchase_bills")},
    QStringLiteral("search_suppliers_paginated"),
    QStringLiteral("get_supplier_summary"),
    {{QStringLiteral("totalPurchase"), QStringLiteral("total_purchase")},
     {QStringLiteral("totalPaid"), QStringLiteral("total_paid")},
     {QStringLiteral("totalDue"), QStringLiteral("total_due")}},
    {{QStringLiteral("totalPurchase"), QStringLiteral("grand_total")},
     {QStringLiteral("totalPaid"), QStringLiteral("paid_amount")},
     {QStringLiteral("totalDue"), QStringLiteral("due_amount")}},
    SupplierService::deleteRefusal,
};

} // namespace

const PartyKind &SupplierService::kind()
{
    return suppliersKind;
}

QCoro::Task<QList<Supplier>> SupplierService::getSuppliers()
{
    co_return PartyReplies::records<Supplier>(co_await PartyTable::rowsByArchived(suppliersKind, false));
}

QCoro::Task<PartyPage<Supplier>> SupplierService::getSuppliersPaginated(int limit, int offset, QString query)
{
    // Without an active business the paging arguments are ignored and all unarchived suppliers
    // form one page; 12 suppliers give totalCount 12.
    if (!BusinessGateway::hasBusiness()) {
        PartyPage<Supplier> all;
        all.data = co_await getSuppliers();
        all.totalCount = all.data.size();
        co_return all;
    }
    // Here offset comes before query in the parameters, while searchPage() takes query before
    // offset, so the arguments change places.
    co_return PartyReplies::page<Supplier>(co_await PartyTable::searchPage(suppliersKind, limit, query, offset));
}

QCoro::Task<std::optional<Supplier>> SupplierService::getSupplierById(qint64 supplierId)
{
    const QJsonValue row = co_await PartyTable::rowById(suppliersKind, supplierId);
    // A null answer stands for no such supplier; an archived one is still found.
    if (!row.isObject())
        co_return std::nullopt;
    co_return Supplier::fromMap(row.toObject());
}

QCoro::Task<QList<Supplier>> SupplierService::getArchivedSuppliers(QString query)
{
    const QJsonValue rows = co_await PartyTable::rowsByArchived(suppliersKind, true);
    // The filter runs on the converted records, and a blank query returns every archived supplier.
    co_return PartyReplies::matching(PartyReplies::records<Supplier>(rows), query);
}

QCoro::Task<QList<QJsonObject>> SupplierService::getSupplierPurchaseBills(qint64 supplierId)
{
    co_return co_await PartyTable::documents(suppliersKind, supplierId);
}

QCoro::Task<QMap<QString, double>> SupplierService::getSupplierSummary(qint64 supplierId)
{
    co_return co_await PartyTable::summary(suppliersKind, supplierId);
}

QCoro::Task<qint64> SupplierService::addSupplier(Supplier supplier)
{
    const QJsonObject inserted = co_await PartyTable::insert(suppliersKind, supplier.toMap());
    const std::optional<qint64> id = Supplier::fromMap(inserted).id;
    // Callers get a plain number, so a reply without an id has to fail here.
    if (!id)
        throw TypeError(QStringLiteral("The new supplier came back without an id"));
    co_return *id;
}

QCoro::Task<void> SupplierService::updateSupplier(Supplier supplier)
{
    // Checked before the request, because the id is what limits the update to one row.
    if (!supplier.id)
        throw AppException(QStringLiteral("Supplier id is required for update"));
    co_await PartyTable::update(suppliersKind, *supplier.id, supplier.toMap());
}

QCoro::Task<void> SupplierService::archiveSupplier(qint64 supplierId)
{
    co_await PartyTable::setArchived(suppliersKind, supplierId, true);
}

QCoro::Task<void> SupplierService::restoreSupplier(qint64 supplierId)
{
    co_await PartyTable::setArchived(suppliersKind, supplierId, false);
}

QCoro::Task<void> SupplierService::deleteSupplier(qint64 supplierId)
{
    // Throws instead of deleting while a purchase bill names the supplier, and also when no row
    // was deleted.
    co_await PartyTable::remove(suppliersKind, supplierId);
}
