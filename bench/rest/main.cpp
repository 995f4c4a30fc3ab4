// bench_rest: requests per second and p50/p99 latency of the REST interface beside the same
// SQL sent straight through libpq, printed as a ratio. It reports figures; nothing asserts.
//
// Needs a running backend and its database (bench/run-rest.sh provides throw-away ones):
//   ZENTU_BENCH_URL=http://127.0.0.1:PORT ZENTU_BENCH_DB_URL="host=... dbname=..." \
//   ZENTU_BENCH_KEY=<publishable key> bench_rest [requests] [concurrency]
// It creates the table "bench_items" and the function "bench_add" in that database.
#include "BenchHttpClient.h"
#include "LatencyStats.h"
#include "PgConnection.h"
#include "RestParser.h"
#include "RestPlanner.h"
#include "RestQuery.h"
#include "RestSchema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QUrl>
#include <functional>
#include <thread>

namespace {

const char *kFixture = R"SQL(
SET client_min_messages = warning;
DROP TABLE IF EXISTS bench_items CASCADE;
CREATE TABLE bench_items (id int PRIMARY KEY, name text NOT NULL, category text NOT NULL, price numeric(12,2) NOT NULL);
ALTER TABLE bench_items ENABLE ROW LEVEL SECURITY;
CREATE POLICY bench_read ON bench_items FOR SELECT USING (true);
INSERT INTO bench_items
SELECT i, 'Item ' || i, (ARRAY['tea', 'coffee', 'spice', 'grain'])[1 + i % 4], (i % 1000) * 1.25 FROM generate_series(1, 20000) i;
CREATE INDEX ON bench_items (category, id);
ANALYZE bench_items;
CREATE OR REPLACE FUNCTION bench_add(a int, b int) RETURNS int LANGUAGE sql STABLE AS 'SELECT a + b';
)SQL";

struct Workload {
    QString title;
    QByteArray method;
    QString subPath;      // after /rest/v1/
    QByteArray query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

using Operation = std::function<bool()>;

// Runs `perThread` operations on each of `threads` threads, each with its own operation.
LatencyStats measure(int threads, int perThread, const std::function<Operation()> &makeOperation)
{
    std::vector<LatencyStats> partial(threads);
    std::vector<std::thread> workers;
    std::atomic<int> failures{0};
    QElapsedTimer wall;
    wall.start();
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            Operation operation = makeOperation();
            QElapsedTimer timer;
            for (int i = 0; i < perThread; ++i) {
                timer.start();
                if (!operation())
                    ++failures;
                partial[t].add(double(timer.nsecsElapsed()) / 1e6);
            }
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    LatencyStats stats;
    for (const LatencyStats &part : partial)
        stats.merge(part);
    stats.setWallSeconds(double(wall.nsecsElapsed()) / 1e9);
    if (failures > 0)
        QTextStream(stderr) << "  " << failures << " operations failed" << Qt::endl;
    return stats;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QUrl url(qEnvironmentVariable("ZENTU_BENCH_URL"));
    const QByteArray dbUrl = qgetenv("ZENTU_BENCH_DB_URL");
    const QByteArray key = qgetenv("ZENTU_BENCH_KEY");
    if (!url.isValid() || url.port() <= 0 || dbUrl.isEmpty() || key.isEmpty()) {
        QTextStream(stderr) << "set ZENTU_BENCH_URL, ZENTU_BENCH_DB_URL and ZENTU_BENCH_KEY (see bench/run-rest.sh)" << Qt::endl;
        return 2;
    }
    const int requests = argc > 1 ? qMax(1, atoi(argv[1])) : 4000;
    const int concurrency = argc > 2 ? qMax(1, atoi(argv[2])) : 4;

    RestSchema schema;
    try {
        PgConnection admin(dbUrl);
        admin.execScript(kFixture);
        schema = RestSchema::load(admin);
    } catch (const PgError &error) {
        QTextStream(stderr) << "fixture failed: " << error.message << Qt::endl;
        return 1;
    }

    const QList<Workload> workloads = {
        {"paged filtered read, exact count (25 rows of 5000)", "GET", "bench_items",
         "select=id,name,price&category=eq.tea&price=gt.100&order=id&limit=25&offset=500",
         {{"prefer", "count=exact"}}, {}},
        {"small function call (bench_add)", "POST", "rpc/bench_add", {}, {}, R"({"a":20,"b":22})"},
    };

    out << "bench_rest: " << requests << " requests per case, " << concurrency << " at a time" << Qt::endl;
    for (const Workload &workload : workloads) {
        // The same statement the server runs, planned by the server's own code.
        HttpRequest request;
        request.method = workload.method;
        request.subPath = workload.subPath;
        request.rawQuery = workload.query;
        request.headers = workload.headers;
        request.body = workload.body;
        const RestStatement plan = RestQuery::build(RestPlanner::plan(RestParser::parse(request), schema));

        QByteArray head = workload.method + " /rest/v1/" + workload.subPath.toUtf8()
                          + (workload.query.isEmpty() ? QByteArray() : "?" + workload.query) + " HTTP/1.1\r\n"
                          + "Host: " + url.host().toUtf8() + "\r\napikey: " + key + "\r\nContent-Type: application/json\r\n";
        for (const auto &[name, value] : workload.headers)
            head += name + ": " + value + "\r\n";

        auto server = [&]() -> Operation {
            auto client = std::make_shared<BenchHttpClient>(url.host(), quint16(url.port()));
            return [client, head, body = workload.body] {
                const int status = client->send(head, body);
                return status >= 200 && status < 300;
            };
        };
        auto direct = [&]() -> Operation {
            auto connection = std::make_shared<PgConnection>(dbUrl);
            return [connection, plan] {
                try {
                    connection->exec("BEGIN");
                    connection->exec("SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true)",
                                     {QByteArray("anon"), QByteArray(R"({"role":"anon"})")});
                    connection->exec(plan.sql, plan.params);
                    connection->exec("COMMIT");
                    return true;
                } catch (const PgError &) {
                    return false;
                }
            };
        };

        measure(concurrency, 100, server);   // warm up caches and connections
        measure(concurrency, 100, direct);
        const int perThread = qMax(1, requests / concurrency);
        const LatencyStats viaServer = measure(concurrency, perThread, server);
        const LatencyStats viaLibpq = measure(concurrency, perThread, direct);

        out << Qt::endl << workload.title << Qt::endl;
        out << "  through the server: " << viaServer.summary() << Qt::endl;
        out << "  straight via libpq: " << viaLibpq.summary() << Qt::endl;
        out << QStringLiteral("  server / libpq:     throughput %1x  p50 %2x  p99 %3x")
                   .arg(viaServer.perSecond() / qMax(1e-9, viaLibpq.perSecond()), 0, 'f', 2)
                   .arg(viaServer.percentile(50) / qMax(1e-9, viaLibpq.percentile(50)), 0, 'f', 2)
                   .arg(viaServer.percentile(99) / qMax(1e-9, viaLibpq.percentile(99)), 0, 'f', 2)
            << Qt::endl;
    }
    return 0;
}
