#pragma once

#include <QByteArray>
#include <QString>

// Rows the realtime tests work on, made through the admin connection: a published table
// "realtime_test_items" (business_id, user_id, name, qty, note), an unpublished twin, and
// businesses with members. The business tables belong to the application's migrations; when
// they are not there yet, minimal ones are made so these tests can run on their own.
namespace RealtimeFixtures {

constexpr const char *kTable = "realtime_test_items";
constexpr const char *kUnpublishedTable = "realtime_test_unpublished";

void ensureTables();
QString createBusiness(const QString &ownerId);
// status: "active", "invited" or "revoked".
void addMember(const QString &businessId, const QString &userId, const QString &status = "active");
void setMemberStatus(const QString &businessId, const QString &userId, const QString &status);
// Inserts an item; answers its id.
QString insertItem(const QString &businessId, const QString &userId, const QString &name,
                   const QByteArray &note = {});

} // namespace RealtimeFixtures
