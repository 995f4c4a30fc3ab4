#pragma once

#include "HttpServer.h"
#include "Settings.h"

// The REST interface over tables and functions of schema "public" (/rest/v1/). Each request
// is read, planned and answered on the worker thread that read it, and its statements go to
// the database as one pipeline: role and claims, the statement, and the commit in one round
// trip, one transaction under the role and claims of its token, so row-level security decides.
class RestApi {
public:
    static void install(HttpServer &server, const Settings &settings);
};
