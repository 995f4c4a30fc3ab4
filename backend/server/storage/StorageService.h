#pragma once

#include "HttpTypes.h"

#include <QFuture>

class Database;
class HttpServer;
struct Settings;

// The file storage interface (/storage/v1/) as the hosted backend's clients call it:
//   POST /object/<bucket>/<name>            upload (x-upsert: true replaces)
//   PUT  /object/<bucket>/<name>            upload, replacing an existing object
//   GET  /object/public/<bucket>/<name>     public read, no key needed
//   GET  /object/[authenticated/]<bucket>/<name>  read with the caller's rights
//   DELETE /object/<bucket> {"prefixes": [names]}  remove, answering the removed objects
//   DELETE /object/<bucket>/<name>          remove one
// Who may write is decided by the row-level security of storage.objects.
class StorageService {
public:
    static void addRoutes(HttpServer &server, Database &database, const Settings &settings);

    static QFuture<HttpResponse> upload(const HttpRequest &request, Database &database, const Settings &settings,
                                        bool replace);
    static QFuture<HttpResponse> read(const HttpRequest &request, Database &database, const Settings &settings,
                                      bool publicRead);
    static QFuture<HttpResponse> remove(const HttpRequest &request, Database &database, const Settings &settings);
};
