#pragma once

#include "HttpTypes.h"

#include <QFuture>

class Database;
struct Settings;

// POST /object/move and /object/copy {bucketId, sourceKey, destinationKey, destinationBucket?}:
// the caller must be allowed to read the source and write the destination (row-level
// security decides, as for an upload); an existing destination is refused, and the
// destination bucket's size and type limits hold.
namespace ObjectTransfer {

QFuture<HttpResponse> handle(const HttpRequest &request, Database &database, const Settings &settings, bool copy);

} // namespace ObjectTransfer
