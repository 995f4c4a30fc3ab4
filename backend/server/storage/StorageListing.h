#pragma once

#include "HttpTypes.h"

#include <QFuture>

class Database;
struct Settings;

// POST /object/list/<bucket> {prefix, limit, offset, search, sortBy: {column, order}}: what
// lies directly in the folder `prefix`, folders first (with a null id and metadata), then the
// objects, as far as the caller's row-level security lets them see.
namespace StorageListing {

QFuture<HttpResponse> list(const HttpRequest &request, Database &database, const Settings &settings);

} // namespace StorageListing
