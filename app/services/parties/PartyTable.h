#pragma once

#include "PartyKind.h"
#include "QueryBuilder.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>

// The requests behind PartyService, on the tables of one kind of party; every read and write is
// scoped to the active business, and without one goes out unfiltered (WithoutBusiness::Unfiltered).
// The kind must outlive the call.
class PartyTable {
public:
    static QueryBuilder scoped(const QString &table);
    // The rows whose "is_archived" is `archived`, by name.
    static QCoro::Task<QJsonValue> rowsByArchived(const PartyKind &kind, bool archived);
    // The row of `partyId`, archived or not; null when there is none.
    static QCoro::Task<QJsonValue> rowById(const PartyKind &kind, qint64 partyId);
    // The reply of the kind's paged search in the active business (there must be one).
    static QCoro::Task<QJsonValue> searchPage(const PartyKind &kind, int limit, QString query, int offset);
    // The party's document rows as they are, newest first.
    static QCoro::Task<QList<QJsonObject>> documents(const PartyKind &kind, qint64 partyId);
    // From the kind's summary function, else summed over the party's documents.
    static QCoro::Task<QMap<QString, double>> summary(const PartyKind &kind, qint64 partyId);
    // Adds the active business and user to the row; answers the inserted row, or the row this
    // attempt stored before.
    static QCoro::Task<QJsonObject> insert(const PartyKind &kind, QJsonObject row, QString attemptId);
    static QCoro::Task<void> update(const PartyKind &kind, qint64 partyId, QJsonObject row);
    static QCoro::Task<void> setArchived(const PartyKind &kind, qint64 partyId, bool archived);
    // Refused with the kind's deleteRefusal while a linked document names the party.
    static QCoro::Task<void> remove(const PartyKind &kind, qint64 partyId);
};
