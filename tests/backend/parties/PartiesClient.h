#pragma once

#include "TestHttp.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The party tables and functions as the application reaches them: the REST interface with the
// user's own token, the active business as "p_business_id".
class PartiesClient {
public:
    PartiesClient(QString userId, QString businessId);

    TestReply rest(const QByteArray &method, const QString &pathAndQuery, const QJsonValue &body = {}) const;
    // POST /rest/v1/rpc/<function> with `params` and "p_business_id".
    TestReply rpc(const QString &function, QJsonObject params) const;

    // Inserts a party into "customers" or "suppliers"; the reply holds the row.
    TestReply add(const QString &table, const QJsonObject &row) const;
    // add() that must succeed; the new id.
    qint64 addOk(const QString &table, const QJsonObject &row) const;
    TestReply remove(const QString &table, qint64 id) const;

    const QString &businessId() const { return m_business; }

private:
    QString m_user;
    QString m_business;
};

// Rows written with full rights, as the document subsystems' functions would.
namespace PartyFixtures {
// `count` parties named "<prefix> 001".. in one statement; `archived` more named "<prefix> archived NN".
void bulkParties(const QString &table, const QString &businessId, const QString &prefix, int count, int archived = 0);
// A customer id of 0 makes a walk-in invoice.
qint64 invoice(const QString &businessId, qint64 customerId, double total, double paid, double due);
qint64 quotation(const QString &businessId, qint64 customerId);
qint64 purchaseBill(const QString &businessId, qint64 supplierId, double total, double paid, double due);
} // namespace PartyFixtures

// The "message" of a REST error answer.
QString errorMessage(const TestReply &reply);
