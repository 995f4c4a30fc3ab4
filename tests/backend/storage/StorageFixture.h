#pragma once

#include "TestHttp.h"

#include <QByteArray>
#include <QString>

// Shared pieces of the storage tests: object addresses, uploads and the business fixture.
namespace StorageFixture {

QString objectPath(const QString &name);   // "/storage/v1/object/user-assets/<name>"
QString publicPath(const QString &name);   // "/storage/v1/object/public/user-assets/<name>"

// A raw-body upload as the official client sends bytes (POST, or PUT when `method` says so).
TestReply upload(const QByteArray &bearer, const QString &name, const QByteArray &bytes,
                 const QByteArray &contentType = "image/png", bool upsert = false, const QByteArray &method = "POST");

// One request with the path sent exactly as given: HTTP clients tidy "." and ".." segments
// away, and the server must be tested with what a hostile client would really send.
TestReply rawRequest(const QByteArray &method, const QByteArray &path, const QByteArray &bearer,
                     const QByteArray &body = {});

int objectRows(const QString &name);       // rows of storage.objects in "user-assets" with that name
int objectRowsUnder(const QString &prefix);

// A business owned by `ownerId`; answers its id.
QString createBusiness(const QString &ownerId);
void addMembership(const QString &businessId, const QString &userId, const QString &status);

} // namespace StorageFixture
