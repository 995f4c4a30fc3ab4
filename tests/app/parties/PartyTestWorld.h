#pragma once

#include "SignedInClient.h"

#include <QString>
#include <memory>

// An owner of a fresh business on the local backend, signed in on the process-wide client with
// a real token and that business active. On the way out the context and the channels go.
class PartyTestWorld {
public:
    PartyTestWorld();
    ~PartyTestWorld();

    QString userId, email, businessId;

    // Another business of the same owner; answers its id.
    QString addBusiness(const QString &name) const;
    // Makes `business` the active one.
    void activate(const QString &business) const;
    // Signs in again, reaching the backend through `url` (a relay in front of it), the same
    // business active.
    void signInThrough(const QString &url);

    // Rows written with full rights. Parties are named "<prefix> NNN" and sort in that order.
    void bulk(const QString &table, int count, const QString &prefix = "Party", int archived = 0,
              const QString &business = {}) const;
    qint64 customer(const QJsonObject &fields, const QString &business = {}) const;
    qint64 supplier(const QJsonObject &fields, const QString &business = {}) const;
    void invoice(qint64 customerId, double total, double paid, double due) const;
    void quotation(qint64 customerId) const;
    void purchaseBill(qint64 supplierId, double total, double paid, double due) const;
    // A row of `table` with the given columns (the business's id added); answers its id.
    qint64 document(const QString &table, const QJsonObject &fields, const QString &business = {}) const;
    // A number read with full rights.
    static qint64 count(const QByteArray &sql, const QList<std::optional<QByteArray>> &params = {});

private:
    qint64 insertParty(const QString &table, const QJsonObject &fields, const QString &business) const;
    std::unique_ptr<SignedInClient> m_client;
};
