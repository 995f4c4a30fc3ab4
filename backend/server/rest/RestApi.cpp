#include "RestApi.h"

#include "ApiError.h"
#include "PgAsyncPool.h"
#include "RequestAuth.h"
#include "RestAnswer.h"
#include "RestCallShapes.h"
#include "RestErrors.h"
#include "RestLimits.h"
#include "RestParser.h"
#include "RestPlanner.h"
#include "RestQuery.h"
#include "RestSchemaCache.h"
#include "RestSessions.h"

#include <QDebug>
#include <QPointer>
#include <memory>

namespace {

// Other sessions may change the catalogue again between our refresh and our query (tests and
// migrations define functions concurrently), so a stale picture gets a few fresh tries.
constexpr int kCatalogueRetries = 3;

// What one worker thread keeps for the REST interface: its own database connections and the
// shapes of the calls it has planned. A child of the worker's object, so it ends on the
// worker's thread.
class RestWorker : public QObject {
public:
    RestWorker(QByteArray conninfo, int connections, std::shared_ptr<PgConnectionAllowance> shared, QObject *parent)
        : QObject(parent), pool(std::move(conninfo), connections, std::move(shared), PgAsyncPool::kKeepIdle)
    {
        pool.setSessionSetup(RestSessions::setup());
    }
    PgAsyncPool pool;
    RestCallShapes shapes;
};

struct RestShared {
    RestShared(const Settings &settings)
        : cache(settings.databaseUrl), conninfo(settings.databaseUrl), timeoutMs(settings.restStatementTimeoutMs) {}
    RestSchemaCache cache;
    QByteArray conninfo;
    int timeoutMs;
    // Each worker's own connections, and those shared by the workers whose own are all busy, so
    // that one client's long statements do not hold up the other clients of its worker.
    int connectionsPerWorker = 1;
    std::shared_ptr<PgConnectionAllowance> sharedConnections;
};

RestWorker &workerState(RestShared &shared)
{
    thread_local QPointer<RestWorker> state;
    if (!state)
        state = new RestWorker(shared.conninfo, shared.connectionsPerWorker, shared.sharedConnections,
                               HttpServer::currentWorkerObject());
    return *state;
}

// One request on its way: planned against the current picture of the catalogue, run, and
// planned again after a refresh when the picture proves stale.
class RestExchange : public std::enable_shared_from_this<RestExchange> {
public:
    RestExchange(RestShared &shared, RestRequest request, RequestAuth auth, HttpServer::Reply reply)
        : m_shared(shared), m_request(std::move(request)), m_auth(std::move(auth)), m_reply(std::move(reply)) {}

    void start()
    {
        m_schema = m_shared.cache.current();
        if (!m_schema) {
            refreshThen([self = shared_from_this()](bool) {
                self->m_schema = self->m_shared.cache.current();
                if (!self->m_schema)
                    return self->m_reply(ApiError(503, "PGRST002", QStringLiteral("Could not query the database for the schema cache. Retrying.")).response());
                self->run();
            });
            return;
        }
        m_shared.cache.checkInBackground();
        run();
    }

    // The client has gone: its statement is cancelled, or dropped while it waits for a
    // connection, so that it holds no connection for nobody; nothing more is done for it.
    void abandon()
    {
        m_abandoned = true;
        if (m_batch)
            m_batch->pool->cancel(m_batch->id);
    }

private:
    bool signedIn() const { return m_auth.role != "anon"; }

    void refreshThen(std::function<void(bool)> next)
    {
        m_shared.cache.refresh(m_schema, HttpServer::currentWorkerObject(), std::move(next));
    }

    // Plans again after a refresh when the catalogue has moved; otherwise answers `failure`.
    void retryOr(HttpResponse failure)
    {
        if (m_attempt >= kCatalogueRetries)
            return m_reply(failure);
        ++m_attempt;
        refreshThen([self = shared_from_this(), failure = std::move(failure)](bool newer) {
            if (!newer)
                return self->m_reply(failure);
            self->m_schema = self->m_shared.cache.current();
            self->run();
        });
    }

    void run()
    {
        if (m_abandoned)
            return;
        RestWorker &worker = workerState(m_shared);
        try {
            const std::optional<QByteArray> shapeKey = RestCallShapes::keyOf(m_request);
            std::optional<RestCallShapes::Shape> known;
            if (shapeKey)
                known = worker.shapes.find(m_schema, *shapeKey, m_request);
            if (known) {
                m_plan = std::move(known->plan);
                m_statement = std::move(known->statement);
            } else {
                m_plan = RestPlanner::plan(m_request, *m_schema);
                m_statement = RestQuery::build(m_plan);
                if (shapeKey)
                    worker.shapes.keep(m_schema, *shapeKey, {m_plan, m_statement});
            }
        } catch (const ApiError &error) {
            if (RestErrors::isCatalogueMiss(error))
                return retryOr(error.response());
            return m_reply(error.response());
        } catch (const std::exception &fault) {
            qWarning() << "planning a REST request failed:" << fault.what();
            return m_reply(HttpServer::internalError());
        }
        const RestStatement preamble = RestQuery::preamble(m_auth.role, m_auth.claimsJson(), m_shared.timeoutMs);
        std::vector<PgStatement> batch{{preamble.sql, preamble.params}, {m_statement.sql, m_statement.params}};
        const PgAsyncPool::BatchId id = worker.pool.run(std::move(batch), [self = shared_from_this()](
                                                                             std::vector<PgResult> results, std::optional<PgError> error) {
            self->answer(std::move(results), std::move(error));
        });
        m_batch = RunningBatch{&worker.pool, id};
    }

    void answer(std::vector<PgResult> results, std::optional<PgError> error)
    {
        if (error) {
            const HttpResponse failure = RestErrors::fromPg(*error, signedIn());
            if (RestErrors::isCatalogueMiss(*error))
                return retryOr(failure);
            return m_reply(failure);
        }
        HttpResponse response;
        try {
            response = RestAnswer::from(m_plan, m_statement, results.at(1));
        } catch (const ApiError &refusal) {
            response = refusal.response();
        } catch (const std::exception &fault) {
            // This runs inside the connection's event handling: nothing may escape it.
            qWarning() << "a REST answer failed:" << fault.what();
            response = HttpServer::internalError();
        }
        m_reply(response);
    }

    RestShared &m_shared;
    RestRequest m_request;
    RequestAuth m_auth;
    HttpServer::Reply m_reply;
    std::shared_ptr<const RestSchema> m_schema;
    RestPlan m_plan;
    RestStatement m_statement;
    int m_attempt = 0;
    // The last batch run, with the pool it ran in: batch ids are only unique within one pool.
    struct RunningBatch {
        PgAsyncPool *pool;
        PgAsyncPool::BatchId id;
    };
    std::optional<RunningBatch> m_batch;
    bool m_abandoned = false;
};

} // namespace

void RestApi::install(HttpServer &server, const Settings &settings)
{
    auto shared = std::make_shared<RestShared>(settings);
    const int workers = server.workerCount();
    // Each worker keeps its even share of the pool, so no worker has fewer than before; half as
    // many again are shared, for a worker whose own are all busy (long reports, a held lock).
    const int poolSize = settings.effectiveDbPoolSize();
    shared->connectionsPerWorker = qMax(1, (poolSize + workers - 1) / workers);
    shared->sharedConnections = std::make_shared<PgConnectionAllowance>(poolSize / 2);
    shared->cache.refresh(nullptr, &server, [](bool) {}); // the first picture, before the first request
    // The whole pool is opened and its sessions set up before the first request: each worker
    // its own connections and its part of the shared ones, which are kept from then on.
    server.onWorkerStart([shared, workers, sharedTotal = poolSize / 2](const std::function<void()> &ready) {
        const int worker = HttpServer::currentWorker();
        const int share = sharedTotal / workers + (worker < sharedTotal % workers ? 1 : 0);
        workerState(*shared).pool.openAhead(share, ready);
    });
    server.routeInWorkers({}, QStringLiteral("/rest/v1/"), [shared, &settings](const HttpRequest &http, const HttpServer::Reply &reply,
                                                                                 HttpServer::ClientGone &onClientGone) {
        RequestAuth::Problem problem;
        const RequestAuth auth = RequestAuth::resolve(http, settings, &problem);
        if (problem != RequestAuth::Problem::None)
            return reply(RequestAuth::restProblem(problem, auth.tokenCheck));
        RestRequest request;
        try {
            request = RestParser::parse(http);
        } catch (const ApiError &error) {
            return reply(error.response());
        }
        auto exchange = std::make_shared<RestExchange>(*shared, std::move(request), auth, reply);
        onClientGone = [weak = std::weak_ptr(exchange)] {
            if (const auto pending = weak.lock())
                pending->abandon();
        };
        exchange->start();
    }, RestLimits::kMaxBodyBytes);
}
