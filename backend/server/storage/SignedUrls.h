#pragma once

#include "HttpTypes.h"

#include <QFuture>

class Database;
struct Settings;

// Time-limited addresses of objects:
//   POST /object/sign/<bucket>/<name> {expiresIn}         -> {signedURL}
//   POST /object/sign/<bucket> {expiresIn, paths: [...]}  -> [{path, signedURL, error}]
//   GET  /object/sign/<bucket>/<name>?token=...           the object's bytes, until it expires
// Only an object the caller may read is signed. The address carries a token signed with the
// server's secret that names the one object it opens; fetching it needs no key.
namespace SignedUrls {

QFuture<HttpResponse> sign(const HttpRequest &request, Database &database, const Settings &settings);
QFuture<HttpResponse> fetch(const HttpRequest &request, Database &database, const Settings &settings);

} // namespace SignedUrls
