/*
 * Carries out the party operations for customers and suppliers alike: the record type or the kind
 * selects a PartyKind, PartyTable sends the request, and PartyReplies or the record's fromMap
 * converts the answer. The methods share no state of their own. The templates are defined here and
 * instantiated at the end for both record types, which is what lets other files call them.
 */
#include "PartyService.h"

#include "PartyReplies.h"
#include "PartyTable.h"
#include "models/Customer.h"
#include "models/Supplier.h"
#include "services/core/BusinessGateway.h"
#include "services/core/SaveAttempt.h"
#include "utils/AppException.h"

template <typename Record>
QCoro::Task<QList<Record>> PartyService::active()
{
    // Archived rows are left out by the request itself, so nothing is filtered after conversion.
    co_return PartyReplies::records<Record>(co_await PartyTable::rowsByArchived(PartyKind::of<Record>(), false));
}

template <typename Record>
QCoro::Task<PartyPage<Record>> PartyService::search(int limit, QString query, int offset)
{
    // searchPage() requires an active business. Without one, limit, query and offset play no part
    // and totalCount is simply the number of parties returned.
    if (!BusinessGateway::hasBusiness()) {
        PartyPage<Record> all;
        all.data = co_await active<Record>();
        all.totalCount = all.data.size();
        co_return all;
    }
    // Each call is made before its await: a value passed inside a co_await expression is not
    // reliably kept alive by our compiler.
    QCoro::Task<QJsonValue> searching = PartyTable::searchPage(PartyKind::of<Record>(), limit, query, offset);
    // Awaiting the task as an rvalue lets its result be moved out. The page conversion throws
    // TypeError when the reply is not an object.
    co_return PartyReplies::page<Record>(co_await std::move(searching));
}

template <typename Record>
QCoro::Task<std::optional<Record>> PartyService::byId(qint64 partyId)
{
    const QJsonValue row = co_await PartyTable::rowById(PartyKind::of<Record>(), partyId);
    // Any answer but an object means that no such party was found, which is not treated as an
    // error.
    if (!row.isObject())
        co_return std::nullopt;
    co_return Record::fromMap(row.toObject());
}

template <typename Record>
QCoro::Task<QList<Record>> PartyService::archived(QString query)
{
    const QJsonValue rows = co_await PartyTable::rowsByArchived(PartyKind::of<Record>(), true);
    // Matching happens here on the converted records, so the request fetches all archived parties
    // whatever the query is.
    co_return PartyReplies::matching(PartyReplies::records<Record>(rows), query);
}

template <typename Record>
QCoro::Task<qint64> PartyService::add(Record party, QString attemptId)
{
    const PartyKind &kind = PartyKind::of<Record>();
    // An attempt made here has an id the caller never sees. A caller that wants to send the same
    // save again must therefore supply its own id and repeat it.
    if (attemptId.isEmpty())
        attemptId = SaveAttempt::newId();
    // Held in a variable before the await for the reason given in search().
    QCoro::Task<QJsonObject> inserting = PartyTable::insert(kind, party.toMap(), attemptId);
    const QJsonObject inserted = co_await std::move(inserting);
    const std::optional<qint64> id = Record::fromMap(inserted).id;
    // The row may already be stored at this point; the exception says only that its id could not
    // be read.
    if (!id)
        throw TypeError(QStringLiteral("The new %1 came back without an id").arg(kind.noun));
    co_return *id;
}

template <typename Record>
QCoro::Task<void> PartyService::update(Record party)
{
    const PartyKind &kind = PartyKind::of<Record>();
    // Stops before the optional is dereferenced below. For a supplier the message begins "Supplier
    // id", from title().
    if (!party.id)
        throw AppException(QStringLiteral("%1 id is required for update").arg(kind.title()));
    QCoro::Task<void> updating = PartyTable::update(kind, *party.id, party.toMap());
    co_await std::move(updating);
}

QCoro::Task<QList<QJsonObject>> PartyService::documents(const PartyKind &kind, qint64 partyId)
{
    co_return co_await PartyTable::documents(kind, partyId);
}

QCoro::Task<QMap<QString, double>> PartyService::summary(const PartyKind &kind, qint64 partyId)
{
    co_return co_await PartyTable::summary(kind, partyId);
}

QCoro::Task<void> PartyService::archive(const PartyKind &kind, qint64 partyId)
{
    // Archiving and restoring differ only in this flag. The row stays in its table, so byId()
    // still finds it.
    co_await PartyTable::setArchived(kind, partyId, true);
}

QCoro::Task<void> PartyService::restore(const PartyKind &kind, qint64 partyId)
{
    co_await PartyTable::setArchived(kind, partyId, false);
}

QCoro::Task<void> PartyService::remove(const PartyKind &kind, qint64 partyId)
{
    co_await PartyTable::remove(kind, partyId);
}

// The two kinds of party.
template QCoro::Task<QList<Customer>> PartyService::active<Customer>();
// Each template method needs one such line per record type. A new method without its pair would
// compile here but fail to link where other files call it.
template QCoro::Task<QList<Supplier>> PartyService::active<Supplier>();
template QCoro::Task<PartyPage<Customer>> PartyService::search<Customer>(int, QString, int);
template QCoro::Task<PartyPage<Supplier>> PartyService::search<Supplier>(int, QString, int);
template QCoro::Task<std::optional<Customer>> PartyService::byId<Customer>(qint64);
template QCoro::Task<std::optional<Supplier>> PartyService::byId<Supplier>(qint64);
template QCoro::Task<QList<Customer>> PartyService::archived<Customer>(QString);
template QCoro::Task<QList<Supplier>> PartyService::archived<Supplier>(QString);
template QCoro::Task<qint64> PartyService::add<Customer>(Customer, QString);
template QCoro::Task<qint64> PartyService::add<Supplier>(Supplier, QString);
template QCoro::Task<void> PartyService::update<Customer>(Customer);
template QCoro::Task<void> PartyService::update<Supplier>(Supplier);
