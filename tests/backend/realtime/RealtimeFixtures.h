#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

class RealtimeTestClient;

// Rows the realtime tests work on, made through the admin connection: a published table
// "realtime_test_items" (business_id, user_id, name, qty, note, restricted, secret) read the
// way the application's tables are read — members of the row's business or the row's user;
// a row marked restricted only by the owner and full-control members; "secret" by no API
// role but the service role — an unpublished twin, and businesses with members.
namespace RealtimeFixtures {

constexpr const char *kTable = "realtime_test_items";
constexpr const char *kUnpublishedTable = "realtime_test_unpublished";

void ensureTables();
QString createBusiness(const QString &ownerId);
// status: "active", "invited" or "revoked".
void addMember(const QString &businessId, const QString &userId, const QString &status = "active");
// The database announces the change on the business's team topic; `quietly` changes the row
// with the database's triggers off, as a revocation nobody announced.
void setMemberStatus(const QString &businessId, const QString &userId, const QString &status, bool quietly = false);
// Inserts an item; answers its id.
QString insertItem(const QString &businessId, const QString &userId, const QString &name,
                   const QByteArray &note = {});
// Inserts an item with the given columns (each value a text PostgreSQL casts); answers its id.
QString insertItemWith(const QList<QPair<QString, QByteArray>> &values);
// After a server's line to the database was cut or was late to open, changes committed before it
// is back are not sent: inserts items named `prefix` and a number, one every half second, until
// `client` is sent one of them (answers true) or 40 went by unsent.
bool insertUntilOneArrives(RealtimeTestClient &client, const QString &businessId, const QString &userId,
                           const QString &prefix);
// Opens `client` on the server at `serverUrl` and joins channel "items" to the business's rows
// of kTable with the owner's token; answers whether the server took the join.
bool joinItemsAt(RealtimeTestClient &client, const QString &serverUrl, const QString &businessId,
                 const QString &ownerId);

} // namespace RealtimeFixtures
