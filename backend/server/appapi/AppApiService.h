#pragma once

#include "HttpServer.h"

class Database;
struct Settings;

// The system's own REST service under /api/v1/app: creating businesses, managing a business's
// members and deleting an account. Requests carry only a bearer token (no publishable key);
// every answer is a JSON object, failures {"message": ...}.
//   POST   /api/v1/app/businesses                            {"name"}
//   POST   /api/v1/app/businesses/<id>/members               {"name", "email", "permissions", "hide_sensitive_data"}
//   PUT    /api/v1/app/businesses/<id>/members/<member id>   {"permissions", "hide_sensitive_data"}
//   DELETE /api/v1/app/businesses/<id>/members/<member id>   [?permanent=true]
//   POST   /api/v1/app/account/delete
class AppApiService {
public:
    static void registerRoutes(HttpServer &server, Database &database, const Settings &settings);
    static QFuture<HttpResponse> handle(const HttpRequest &request, Database &database, const Settings &settings);
};
