#pragma once

#include "models/Customer.h"
#include "models/PartyPage.h"
#include "models/Supplier.h"
#include "services/parties/PartyKind.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// The only way the application reads and writes customers and suppliers. The record type
// (Customer or Supplier) or the kind says which; every call reads the active business anew and
// scopes its queries to it (none: unfiltered).
class PartyService {
public:
    // The parties that are not archived, by name.
    template <typename Record>
    static QCoro::Task<QList<Record>> active();
    // One page of the kind's paged search; without an active business every party of active()
    // as one page.
    template <typename Record>
    static QCoro::Task<PartyPage<Record>> search(int limit, QString query, int offset = 0);
    // The party of `partyId`, archived or not (a document keeps its party); none when there is
    // no such party in the active business.
    template <typename Record>
    static QCoro::Task<std::optional<Record>> byId(qint64 partyId);
    // The archived parties, by name, whose name, phone, e-mail or GST number contains the
    // trimmed query in any case.
    template <typename Record>
    static QCoro::Task<QList<Record>> archived(QString query);
    // The new row's id. `attemptId` names this attempt (SaveAttempt): sent again, it answers the
    // party the first send stored. Empty: an attempt of its own.
    template <typename Record>
    static QCoro::Task<qint64> add(Record party, QString attemptId = {});
    // Writes all of the record's columns; fails before any request without an id.
    template <typename Record>
    static QCoro::Task<void> update(Record party);

    // The party's document rows (invoices, purchase bills) as they are, newest first.
    static QCoro::Task<QList<QJsonObject>> documents(const PartyKind &kind, qint64 partyId);
    // The kind's three summary figures ("totalSales", "totalReceived", "totalDue" for customers;
    // "totalPurchase", "totalPaid", "totalDue" for suppliers): from its summary function, else
    // summed over the party's documents.
    static QCoro::Task<QMap<QString, double>> summary(const PartyKind &kind, qint64 partyId);
    static QCoro::Task<void> archive(const PartyKind &kind, qint64 partyId);
    static QCoro::Task<void> restore(const PartyKind &kind, qint64 partyId);
    // Refused with the kind's deleteRefusal while a linked document names the party.
    static QCoro::Task<void> remove(const PartyKind &kind, qint64 partyId);
};
