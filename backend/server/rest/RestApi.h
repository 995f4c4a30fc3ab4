#pragma once

#include "Database.h"
#include "HttpServer.h"
#include "Settings.h"

// The REST interface over tables and functions of schema "public" (/rest/v1/): each request
// runs in one transaction under the role and claims of its token, so row-level security decides.
class RestApi {
public:
    static void install(HttpServer &server, Database &database, const Settings &settings);
};
