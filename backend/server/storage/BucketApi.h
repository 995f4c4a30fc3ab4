#pragma once

class Database;
class HttpServer;
struct Settings;

// The bucket interface (/storage/v1/bucket): list, get, create, update, empty and delete.
// Each runs as the caller, so the database's rights decide: every role may read buckets,
// only the service role may change them.
namespace BucketApi {

void addRoutes(HttpServer &server, Database &database, const Settings &settings);

} // namespace BucketApi
