#pragma once

#include "models/PartyPage.h"
#include "services/parties/PartyKind.h"
#include "models/Supplier.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// The only way the application reads and writes suppliers; the mirror of CustomerService with
// purchase bills in place of invoices.
class SupplierService {
public:
    static inline const QString deleteRefusal =
        QStringLiteral("This supplier cannot be deleted because linked purchase bill history exists.");
    // The suppliers table, its documents and functions, as the shared party requests need them.
    static const PartyKind &kind();

    static QCoro::Task<QList<Supplier>> getSuppliers();
    static QCoro::Task<PartyPage<Supplier>> getSuppliersPaginated(int limit, int offset, QString query);
    static QCoro::Task<QList<Supplier>> getArchivedSuppliers(QString query);
    // The supplier of `supplierId`, archived or not (a bill keeps its supplier); none when there
    // is no such supplier in the active business.
    static QCoro::Task<std::optional<Supplier>> getSupplierById(qint64 supplierId);
    static QCoro::Task<QList<QJsonObject>> getSupplierPurchaseBills(qint64 supplierId);
    // "totalPurchase", "totalPaid", "totalDue".
    static QCoro::Task<QMap<QString, double>> getSupplierSummary(qint64 supplierId);
    static QCoro::Task<qint64> addSupplier(Supplier supplier);
    static QCoro::Task<void> updateSupplier(Supplier supplier);
    static QCoro::Task<void> archiveSupplier(qint64 supplierId);
    static QCoro::Task<void> restoreSupplier(qint64 supplierId);
    // Refused with deleteRefusal while a purchase bill names the supplier.
    static QCoro::Task<void> deleteSupplier(qint64 supplierId);
};
