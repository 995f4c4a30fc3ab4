#include "RestApi.h"

#include "ApiError.h"
#include "RequestAuth.h"
#include "RestAnswer.h"
#include "RestErrors.h"
#include "RestLimits.h"
#include "RestParser.h"
#include "RestPlanner.h"
#include "RestQuery.h"
#include "RestSchemaCache.h"

#include <memory>

namespace {

// Other sessions may change the catalogue again between our refresh and our query (tests and
// migrations define functions concurrently), so a stale picture gets a few fresh tries.
constexpr int kCatalogueRetries = 3;

HttpResponse execute(PgConnection &connection, RestSchemaCache &cache, const RestRequest &request,
                     const RequestAuth &auth, int timeoutMs)
{
    const bool signedIn = auth.role != "anon";
    for (int attempt = 0;; ++attempt) {
        const std::shared_ptr<const RestSchema> schema = cache.current(connection);
        try {
            const RestPlan plan = RestPlanner::plan(request, *schema);
            const RestStatement statement = RestQuery::build(plan);
            const RestStatement preamble = RestQuery::preamble(auth.role, auth.claimsJson(), timeoutMs, plan);
            return connection.transaction([&] {
                connection.exec(preamble.sql, preamble.params);
                const PgResult result = connection.exec(statement.sql, statement.params);
                return RestAnswer::from(plan, statement, result);
            });
        } catch (const ApiError &error) {
            if (attempt < kCatalogueRetries && RestErrors::isCatalogueMiss(error) && cache.refreshIfChanged(connection, *schema))
                continue;
            return error.response();
        } catch (const PgError &error) {
            if (attempt < kCatalogueRetries && RestErrors::isCatalogueMiss(error) && connection.isHealthy()
                && cache.refreshIfChanged(connection, *schema))
                continue;
            return RestErrors::fromPg(error, signedIn);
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
        return database.run([cache, request = std::move(request), auth, timeoutMs = settings.restStatementTimeoutMs](PgConnection &connection) {
            return execute(connection, *cache, request, auth, timeoutMs);
        });
    }, RestLimits::kMaxBodyBytes);
}
