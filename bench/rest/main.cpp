// bench_rest: the REST interface beside the same work sent straight through libpq, at 1, 8
// and 64 clients, printed as ratios; then the latency of an ordinary request while other
// clients keep sending the costliest request the interface accepts. It reports figures;
// nothing asserts.
//
// The figures with a baseline and a goal:
// - the small function call beside pgbench calling the same function (one SELECT per
//   transaction, pgbench's default protocol, as many clients): baseline 0.16-0.21, goal >= 0.40
//   at 1 and 8 clients (printed when pgbench is on the PATH);
// - the paged read with its exact count beside the pipelined libpq client: baseline 0.65,
//   goal >= 0.80 at 1 client.
// Beside them, the relay floor: the same statements through the least a server in between can
// do (RelayFloor.h), to tell this machine's cost of an extra hop from the server's own.
//
// Needs a running backend and its database (bench/run-rest.sh provides throw-away ones), named
// by these variables, all on the one command line:
//   ZENTU_BENCH_URL=http://127.0.0.1:PORT ZENTU_BENCH_DB_URL="host=... dbname=..."
//   ZENTU_BENCH_KEY=<publishable key> bench_rest [seconds per case] [client counts, e.g. 1,8,64]
// It creates the table "bench_items" and the function "bench_add" in that database.
#include "BenchHttpClient.h"
#include "LatencyStats.h"
#include "PgConnection.h"
#include "RelayFloor.h"
#include "RestParser.h"
#include "RestPlanner.h"
#include "RestQuery.h"
#include "RestSchema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTextStream>
#include <QUrl>
#include <atomic>
#include <functional>
#include <libpq-fe.h>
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
    QByteArray pgbenchSql;   // the same work as pgbench runs it; empty: not compared
    QString baseline;        // the ratio measured before, and the one aimed for
    QString goal;
};

using Operation = std::function<bool()>;

// Runs an operation per thread on `threads` threads for `seconds`, after a short warm-up.
LatencyStats measure(int threads, double seconds, const std::function<Operation()> &makeOperation)
{
    std::vector<LatencyStats> partial(threads);
    std::vector<std::thread> workers;
    std::atomic<int> failures{0};
    std::atomic<bool> measuring{false};
    std::atomic<bool> stop{false};
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            Operation operation = makeOperation();
            QElapsedTimer timer;
            while (!stop) {
                timer.start();
                const bool ok = operation();
                if (!measuring)
                    continue;
                if (!ok)
                    ++failures;
                partial[t].add(double(timer.nsecsElapsed()) / 1e6);
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    QElapsedTimer wall;
    measuring = true;
    wall.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(qint64(seconds * 1000)));
    measuring = false;
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    stop = true;
    for (std::thread &worker : workers)
        worker.join();
    LatencyStats stats;
    for (const LatencyStats &part : partial)
        stats.merge(part);
    stats.setWallSeconds(elapsed);
    if (failures > 0)
        QTextStream(stderr) << "  " << failures << " operations failed" << Qt::endl;
    return stats;
}

QByteArray requestHead(const QUrl &url, const QByteArray &key, const Workload &workload)
{
    QByteArray head = workload.method + " /rest/v1/" + workload.subPath.toUtf8()
                      + (workload.query.isEmpty() ? QByteArray() : "?" + workload.query) + " HTTP/1.1\r\n"
                      + "Host: " + url.host().toUtf8() + "\r\napikey: " + key + "\r\nContent-Type: application/json\r\n";
    for (const auto &[name, value] : workload.headers)
        head += name + ": " + value + "\r\n";
    return head;
}

// The statements the server sends for a workload, planned by the server's own code.
std::vector<PgStatement> statementsFor(const Workload &workload, const RestSchema &schema)
{
    HttpRequest request;
    request.method = workload.method;
    request.subPath = workload.subPath;
    request.rawQuery = workload.query;
    request.headers = workload.headers;
    request.body = workload.body;
    const RestPlan plan = RestPlanner::plan(RestParser::parse(request), schema);
    const RestStatement statement = RestQuery::build(plan);
    const RestStatement preamble = RestQuery::preamble("anon", R"({"role":"anon"})", 30000);
    return {{preamble.sql, preamble.params}, {statement.sql, statement.params}};
}

// The same statements straight through libpq: as one pipeline of statements prepared once
// (one round trip, as the server sends them), or unprepared as BEGIN, each statement, COMMIT
// (four round trips).
class DirectClient {
public:
    DirectClient(const QByteArray &conninfo, bool pipelined, const std::vector<PgStatement> &statements)
        : m_pipelined(pipelined)
    {
        m_conn = PQconnectdb(conninfo.constData());
        if (!pipelined)
            return;
        for (size_t i = 0; i < statements.size(); ++i) {
            PGresult *result = PQprepare(m_conn, ("s" + std::to_string(i)).c_str(), statements[i].sql.constData(),
                                         int(statements[i].params.size()), nullptr);
            PQclear(result);
        }
        PQenterPipelineMode(m_conn);
    }
    ~DirectClient() { PQfinish(m_conn); }

    bool run(const std::vector<PgStatement> &statements)
    {
        if (m_pipelined) {
            for (size_t i = 0; i < statements.size(); ++i)
                send(statements[i], ("s" + std::to_string(i)).c_str());
            PQpipelineSync(m_conn);
            bool ok = true;
            for (;;) {
                PGresult *result = PQgetResult(m_conn);
                if (!result)
                    continue;
                const ExecStatusType status = PQresultStatus(result);
                PQclear(result);
                if (status == PGRES_PIPELINE_SYNC)
                    return ok;
                ok &= status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
            }
        }
        bool ok = simple("BEGIN");
        for (const PgStatement &statement : statements) {
            send(statement);
            PGresult *result = PQgetResult(m_conn);
            ok &= PQresultStatus(result) == PGRES_TUPLES_OK;
            PQclear(result);
            while ((result = PQgetResult(m_conn)))
                PQclear(result);
        }
        return simple("COMMIT") && ok;
    }

private:
    void send(const PgStatement &statement, const char *prepared = nullptr)
    {
        std::vector<const char *> values;
        std::vector<int> lengths;
        for (const PgParam &param : statement.params) {
            values.push_back(param ? param->constData() : nullptr);
            lengths.push_back(param ? int(param->size()) : 0);
        }
        if (prepared)
            PQsendQueryPrepared(m_conn, prepared, int(statement.params.size()), values.data(), lengths.data(), nullptr, 0);
        else
            PQsendQueryParams(m_conn, statement.sql.constData(), int(statement.params.size()), nullptr, values.data(),
                              lengths.data(), nullptr, 0);
    }
    bool simple(const char *sql)
    {
        PGresult *result = PQexec(m_conn, sql);
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        return ok;
    }

    PGconn *m_conn;
    bool m_pipelined;
};

QString ratio(double a, double b)
{
    return QString::number(a / qMax(1e-9, b), 'f', 2) + "x";
}

// pgbench's transactions per second for `sql` at `clients` clients; 0 when it cannot run.
double pgbenchRate(const QByteArray &dbUrl, const QByteArray &sql, int clients, double seconds)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pgbench"));
    QTemporaryFile script;
    if (program.isEmpty() || !script.open())
        return 0;
    script.write(sql + "\n");
    script.flush();
    QProcess pgbench;
    pgbench.start(program, {"-n", "-f", script.fileName(), "-c", QString::number(clients), "-j", QString::number(clients),
                            "-T", QString::number(qMax(1, qRound(seconds))), QString::fromUtf8(dbUrl)});
    if (!pgbench.waitForFinished(int(seconds * 1000) + 60'000) || pgbench.exitCode() != 0) {
        QTextStream(stderr) << "pgbench failed: " << pgbench.readAllStandardError().left(300) << Qt::endl;
        return 0;
    }
    const QRegularExpressionMatch tps = QRegularExpression(QStringLiteral("tps = ([0-9.]+)")).match(QString::fromUtf8(pgbench.readAllStandardOutput()));
    return tps.hasMatch() ? tps.captured(1).toDouble() : 0;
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
    const double seconds = argc > 1 ? qMax(0.5, atof(argv[1])) : 3.0;
    QList<int> clientCounts = {1, 8, 64};
    if (argc > 2) {
        clientCounts.clear();
        for (const QByteArray &count : QByteArray(argv[2]).split(','))
            clientCounts << qMax(1, count.toInt());
    }

    RestSchema schema;
    try {
        PgConnection admin(dbUrl);
        admin.execScript(kFixture);
        schema = RestSchema::load(admin);
    } catch (const PgError &error) {
        QTextStream(stderr) << "fixture failed: " << error.message << Qt::endl;
        return 1;
    }
    // The server sees the new table and function once its picture of the catalogue is fresh.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    const QList<Workload> workloads = {
        {"paged filtered read, exact count (25 rows of 5000)", "GET", "bench_items",
         "select=id,name,price&category=eq.tea&price=gt.100&order=id&limit=25&offset=500",
         {{"prefer", "count=exact"}}, {}, {}, "0.65 at 1 client", ">= 0.80 at 1 client"},
        {"small function call (bench_add)", "POST", "rpc/bench_add", {}, {}, R"({"a":20,"b":22})",
         "SELECT bench_add(20, 22);", "0.16-0.21", ">= 0.40 at 1 and 8 clients"},
    };

    out << "bench_rest: " << seconds << " s per case; the server's figures beside libpq's for the same statements" << Qt::endl;
    out << "  libpq 1 rt: the role, claims and statement prepared once, then sent as one pipeline (one round trip, as the server sends them)" << Qt::endl;
    out << "  libpq 4 rt: BEGIN, the same two statements unprepared, COMMIT" << Qt::endl;
    for (const Workload &workload : workloads) {
        const std::vector<PgStatement> statements = statementsFor(workload, schema);
        const QByteArray head = requestHead(url, key, workload);
        const RelayFloor relay(dbUrl, statements);
        out << Qt::endl << workload.title << Qt::endl;
        for (const int clients : clientCounts) {
            auto server = [&]() -> Operation {
                auto client = std::make_shared<BenchHttpClient>(url.host(), quint16(url.port()));
                return [client, head, body = workload.body] {
                    const int status = client->send(head, body);
                    return status >= 200 && status < 300;
                };
            };
            auto direct = [&](bool pipelined) {
                return [&, pipelined]() -> Operation {
                    auto client = std::make_shared<DirectClient>(dbUrl, pipelined, statements);
                    return [client, &statements] { return client->run(statements); };
                };
            };
            auto relayed = [&]() -> Operation {
                auto client = std::make_shared<BenchHttpClient>(QStringLiteral("127.0.0.1"), relay.port());
                return [client, head, body = workload.body] {
                    const int status = client->send(head, body);
                    return status >= 200 && status < 300;
                };
            };
            const LatencyStats viaServer = measure(clients, seconds, server);
            const LatencyStats viaRelay = measure(clients, seconds, relayed);
            const LatencyStats oneTrip = measure(clients, seconds, direct(true));
            const LatencyStats fourTrips = measure(clients, seconds, direct(false));
            out << QStringLiteral("  %1 client%2").arg(clients).arg(clients == 1 ? "" : "s") << Qt::endl;
            out << "    server:     " << viaServer.summary() << Qt::endl;
            out << "    libpq 1 rt: " << oneTrip.summary() << Qt::endl;
            out << "    libpq 4 rt: " << fourTrips.summary() << Qt::endl;
            out << "    relay floor: " << viaRelay.summary() << Qt::endl;
            out << "    server / libpq 1 rt: throughput " << ratio(viaServer.perSecond(), oneTrip.perSecond())
                << ", server / libpq 4 rt: throughput " << ratio(viaServer.perSecond(), fourTrips.perSecond())
                << ", server / relay floor: throughput " << ratio(viaServer.perSecond(), viaRelay.perSecond()) << Qt::endl;
            if (!workload.pgbenchSql.isEmpty()) {
                const double pgbench = pgbenchRate(dbUrl, workload.pgbenchSql, clients, seconds);
                if (pgbench > 0)
                    out << "    pgbench:    " << qRound(pgbench) << " tps (\"" << workload.pgbenchSql << "\")" << Qt::endl
                        << "    server / pgbench: " << ratio(viaServer.perSecond(), pgbench) << "  (baseline "
                        << workload.baseline << ", goal " << workload.goal << ")" << Qt::endl;
            } else if (!workload.goal.isEmpty()) {
                out << "    server / libpq 1 rt: " << ratio(viaServer.perSecond(), oneTrip.perSecond()) << "  (baseline "
                    << workload.baseline << ", goal " << workload.goal << ")" << Qt::endl;
            }
        }
    }

    // The costliest request the limits let through: a logic tree as wide and as deep as allowed,
    // of patterns that every row must be matched against, counted.
    const QByteArray deepest = "and%28" + QByteArray("or%28").repeated(14) + "id.eq.1" + QByteArray("%2Cid.eq.2%29").repeated(14) + "%29";
    QByteArray worst = "select=id,name&or=%28";
    for (int i = 0; i < 1990 && worst.size() + 20 + deepest.size() < 32 * 1024; ++i)
        worst += "name.like.*z*%2C";
    worst += deepest + "%29";
    const Workload attack{"worst accepted", "GET", "bench_items", worst, {{"prefer", "count=exact"}}, {}, {}, {}, {}};
    const Workload normal = workloads.first();
    const QByteArray normalHead = requestHead(url, key, normal);
    const QByteArray attackHead = requestHead(url, key, attack);
    {
        BenchHttpClient probe(url.host(), quint16(url.port()));
        QByteArray answer;
        const int status = probe.send(attackHead, {}, &answer);
        out << Qt::endl << "the worst accepted request: " << attack.query.size() << " bytes of query, answered " << status;
        if (status != 200)
            out << ": " << answer.left(200);
        out << Qt::endl;
    }
    auto normalClient = [&]() -> Operation {
        auto client = std::make_shared<BenchHttpClient>(url.host(), quint16(url.port()));
        return [client, &normalHead] { return client->send(normalHead, {}) == 206; };
    };
    const LatencyStats alone = measure(1, seconds, normalClient);
    std::atomic<bool> stop{false};
    std::atomic<int> attacks{0};
    std::vector<std::thread> attackers;
    for (int i = 0; i < 4; ++i)
        attackers.emplace_back([&] {
            BenchHttpClient client(url.host(), quint16(url.port()));
            while (!stop) {
                client.send(attackHead, {});
                ++attacks;
            }
        });
    const LatencyStats underAttack = measure(1, seconds, normalClient);
    stop = true;
    for (std::thread &attacker : attackers)
        attacker.join();
    out << "a paged read, one client:" << Qt::endl;
    out << "  alone:                                 " << alone.summary() << Qt::endl;
    out << "  while 4 clients send the worst request: " << underAttack.summary() << "  (" << attacks << " worst requests served)"
        << Qt::endl;
    return 0;
}
