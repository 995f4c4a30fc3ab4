#pragma once

class Database;
class HttpServer;
struct Settings;

// The authentication service under /auth/v1/, speaking the hosted backend's auth interface.
namespace AuthRoutes {

void install(HttpServer &server, Database &database, const Settings &settings);

} // namespace AuthRoutes
