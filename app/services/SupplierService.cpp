#include "SupplierService.h"

#include "BackendError.h"
#include "services/BusinessScope.h"
#include "services/PartyReplies.h"
#include "services/SupabaseDb.h"
#include "services/TeamService.h"
#include "utils/AppException.h"

namespace {

const QString table = QStringLiteral("suppliers");
const QString bills = QStringLiteral("purchase_bills");
const QList<QPair<QString, QString>> summaryKeys{{QStringLiteral("totalPurchase"), QStringLiteral("total_purchase")},
                                                 {QStringLiteral("totalPaid"), QStringLiteral("total_paid")},
                                                 {QStringLiteral("totalDue"), QStringLiteral("total_due")}};
const QList<QPair<QString, QString>> fallbackKeys{{QStringLiteral("totalPurchase"), QStringLiteral("grand_total")},
                                                  {QStringLiteral("totalPaid"), QStringLiteral("paid_amount")},
                                                  {QStringLiteral("totalDue"), QStringLiteral("due_amount")}};

QueryBuilder _scoped(const QString &tableName)
{
    QueryBuilder query = SupabaseDb::from(tableName);
    return BusinessScope::apply(query);
}

QCoro::Task<QList<Supplier>> _byArchived(bool archived)
{
    QueryBuilder query = _scoped(table);
    query.select(QStringLiteral("*")).eq(QStringLiteral("is_archived"), archived).order(QStringLiteral("name"));
    co_return PartyReplies::records<Supplier>(co_await query.data());
}

} // namespace

QCoro::Task<QList<Supplier>> SupplierService::getSuppliers()
{
    co_return co_await _byArchived(false);
}

QCoro::Task<PartyPage<Supplier>> SupplierService::getSuppliersPaginated(int limit, int offset, QString query)
{
    const QString businessId = TeamService::activeBusinessId();
    if (businessId.isEmpty()) {
        PartyPage<Supplier> all;
        all.data = co_await getSuppliers();
        all.totalCount = all.data.size();
        co_return all;
    }
    QJsonObject params;
    params.insert(QStringLiteral("p_query"), query.trimmed());
    params.insert(QStringLiteral("p_limit"), limit);
    params.insert(QStringLiteral("p_offset"), offset);
    params.insert(QStringLiteral("p_business_id"), businessId);
    const QJsonValue reply = co_await SupabaseDb::rpc(QStringLiteral("search_suppliers_paginated"), params);
    co_return PartyReplies::page<Supplier>(reply);
}

QCoro::Task<QList<Supplier>> SupplierService::getArchivedSuppliers(QString query)
{
    co_return PartyReplies::matching(co_await _byArchived(true), query);
}

QCoro::Task<QList<QJsonObject>> SupplierService::getSupplierPurchaseBills(qint64 supplierId)
{
    QueryBuilder query = _scoped(bills);
    query.select(QStringLiteral("*")).eq(QStringLiteral("supplier_id"), supplierId).order(QStringLiteral("created_at"), false);
    QList<QJsonObject> rows;
    for (const QJsonValue &row : (co_await query.data()).toArray())
        rows << row.toObject();
    co_return rows;
}

QCoro::Task<QMap<QString, double>> SupplierService::getSupplierSummary(qint64 supplierId)
{
    const QString businessId = TeamService::activeBusinessId();
    if (!businessId.isEmpty()) {
        // Any failure of the function leads to the sums below, unreported.
        std::optional<QMap<QString, double>> answered;
        try {
            QJsonObject params;
            params.insert(QStringLiteral("p_supplier_id"), supplierId);
            params.insert(QStringLiteral("p_business_id"), businessId);
            const QJsonValue reply = co_await SupabaseDb::rpc(QStringLiteral("get_supplier_summary"), params);
            answered = PartyReplies::summary(reply, summaryKeys);
        } catch (...) {
        }
        if (answered)
            co_return *answered;
    }
    QueryBuilder query = _scoped(bills);
    query.select(QStringLiteral("grand_total,paid_amount,due_amount")).eq(QStringLiteral("supplier_id"), supplierId);
    co_return PartyReplies::sums(co_await query.data(), fallbackKeys);
}

QCoro::Task<qint64> SupplierService::addSupplier(Supplier supplier)
{
    QJsonObject row = supplier.toMap();
    const QString businessId = TeamService::activeBusinessId();
    if (!businessId.isEmpty())
        row.insert(QStringLiteral("business_id"), businessId);
    const QString userId = TeamService::effectiveUserId();
    if (!userId.isEmpty())
        row.insert(QStringLiteral("user_id"), userId);
    const QJsonValue inserted =
        co_await SupabaseDb::from(table).insert(row).select(QStringLiteral("id")).single().data();
    const std::optional<qint64> id = Supplier::fromMap(inserted.toObject()).id;
    if (!id)
        throw TypeError(QStringLiteral("The new supplier came back without an id"));
    co_return *id;
}

QCoro::Task<void> SupplierService::updateSupplier(Supplier supplier)
{
    if (!supplier.id)
        throw AppException(QStringLiteral("Supplier id is required for update"));
    QueryBuilder query = _scoped(table);
    query.update(supplier.toMap()).eq(QStringLiteral("id"), *supplier.id);
    co_await query.execute();
}

QCoro::Task<void> SupplierService::archiveSupplier(qint64 supplierId)
{
    co_await _setArchived(supplierId, true);
}

QCoro::Task<void> SupplierService::restoreSupplier(qint64 supplierId)
{
    co_await _setArchived(supplierId, false);
}

QCoro::Task<void> SupplierService::_setArchived(qint64 supplierId, bool archived)
{
    QueryBuilder query = _scoped(table);
    query.update({{QStringLiteral("is_archived"), archived}}).eq(QStringLiteral("id"), supplierId);
    co_await query.execute();
}

QCoro::Task<void> SupplierService::deleteSupplier(qint64 supplierId)
{
    QueryBuilder linked = _scoped(bills);
    linked.select(QStringLiteral("id")).eq(QStringLiteral("supplier_id"), supplierId);
    if (!(co_await linked.data()).toArray().isEmpty())
        throw AppException(deleteRefusal);
    QueryBuilder query = _scoped(table);
    query.delete_().eq(QStringLiteral("id"), supplierId);
    // A bill written between the count and the delete: the foreign key refuses it.
    bool refused = false;
    try {
        co_await query.execute();
    } catch (const BackendError &error) {
        if (error.code() != QLatin1String("23503"))
            throw;
        refused = true;
    }
    if (refused)
        throw AppException(deleteRefusal);
}
