#pragma once

#include "PartyDetailScreen.h"
#include "models/Supplier.h"

// One supplier: contact and tax details, notes, quick counts, what was bought from them, paid
// and still owed, and their purchase bills newest first. A bill opens in its detail screen; the
// page reloads whenever that screen closes.
class SupplierDetailScreen : public PartyDetailScreen {
    Q_OBJECT
public:
    explicit SupplierDetailScreen(Supplier supplier, QWidget *parent = nullptr);

    const Supplier &supplier() const { return m_supplier; }

    QCoro::Task<void> _openPurchaseBill(qint64 billId);

protected:
    QCoro::Task<PartyAccount> fetchAccount(qint64 partyId) override;
    QString partyName() const override { return m_supplier.name; }
    QList<InfoLine> infoLines() const override;
    QString statusColor(const QString &storedStatus) const override;
    void openDocument(qint64 documentId) override { _openPurchaseBill(documentId); }

private:
    Supplier m_supplier;
};
