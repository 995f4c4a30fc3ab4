#include "RestApi.h"

#include "ApiError.h"
#include "RequestAuth.h"
#include "RestAnswer.h"
#include "RestErrors.h"
#include "RestParser.h"
#include "RestPlanner.h"
#include "RestSchemaCache.h"

#include <memory>

namespace {

// Database errors that a newer picture of the catalogue may cure (an object dropped,
// renamed or redefined since the picture was taken).
bool mayBeStale(const QByteArray &state)
{
    return state == "42703" || state == "42P01" || state == "42883" || state == "42804" || state == "42809"
           || state == "42P10" || state == "42704";
}

// Other sessions may change the catalogue again between our refresh and our query (tests and
// migrations define functions concurrently), so a stale picture gets a few fresh tries.
constexpr int kCatalogueRetries = 3;

HttpResponse execute(PgConnection &connection, RestSchemaCache &cache, const RestRequest &request,
                     const RequestAuth &auth)
{
    const bool signedIn = auth.role != "anon";
    for (int attempt = 0;; ++attempt) {
        const std::shared_ptr<const RestSchema> schema = cache.current(connection);
        try {
            const RestPlan plan = RestPlanner::plan(request, *schema);
            return connection.transaction([&] {
                const PgResult settings = connection.exec(
                    "SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
                    "(SELECT xmin::text FROM pg_catalog.pg_proc WHERE oid = $3::oid)",
                    {auth.role, auth.claimsJson(), plan.functionOid.isEmpty() ? PgParam() : PgParam(plan.functionOid)});
                if (!plan.functionOid.isEmpty() && settings.value(0, 2) != plan.functionVersion)
                    throw PgError("42883", QStringLiteral("function public.%1 was redefined").arg(request.target));
                const PgResult result = connection.exec(plan.sql, plan.params);
                return RestAnswer::from(request, plan, result);
            });
        } catch (const ApiError &error) {
            if (attempt < kCatalogueRetries && RestErrors::isCatalogueMiss(error) && cache.refreshIfChanged(connection, *schema))
                continue;
            return error.response();
        } catch (const PgError &error) {
            if (attempt < kCatalogueRetries && mayBeStale(error.sqlState) && connection.isHealthy()
                && cache.refreshIfChanged(connection, *schema))
                continue;
            return ApiError::fromPg(error, signedIn);
        }
    }
}

} // namespace

void RestApi::install(HttpServer &server, Database &database, const Settings &settings)
{
    auto cache = std::make_shared<RestSchemaCache>();
    server.route({}, QStringLiteral("/rest/v1/"), [&database, &settings, cache](const HttpRequest &http) {
        RequestAuth::Problem problem;
        const RequestAuth auth = RequestAuth::resolve(http, settings, &problem);
        if (problem != RequestAuth::Problem::None)
            return HttpServer::ready(RequestAuth::restProblem(problem, auth.tokenCheck));
        RestRequest request;
        try {
            request = RestParser::parse(http);
        } catch (const ApiError &error) {
            return HttpServer::ready(error.response());
        }
        return database.run([cache, request = std::move(request), auth](PgConnection &connection) {
            return execute(connection, *cache, request, auth);
        });
    });
}
