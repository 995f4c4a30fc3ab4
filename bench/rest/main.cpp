// bench_rest: the REST interface beside the same work sent straight to the database, at 1, 8
// and 64 clients, printed as ratios; then the latency of an ordinary request while other
// clients keep sending the costliest request the interface accepts. It reports figures;
// nothing asserts.
//
// Each case runs the server, the relay floor (the same statements through the least a server in
// between can do, in a process of its own, RelayProcess.h: this machine's cost of an extra hop),
// libpq sending the statements as one prepared pipeline, and pgbench sending them the same way
// (PgbenchRun.h), all at the same concurrency; with several runs, each figure is the median of
// its runs.
// The figures with a baseline and a goal are printed beside them:
// - a signed-in owner reading 50 of the shop's 60 items, and the shop's profile (one row):
//   at 64 clients >= 0.5 of pgbench with p99 <= 30 ms (baseline 0.14, p99 350-550 ms);
// - the small function call: at 8 and 64 clients >= 0.8 of the relay floor;
// - the paged read with its exact count beside pipelined libpq: 0.93 at 1 client, kept.
//
// Needs a running backend and its database (bench/run-rest.sh provides throw-away ones), named
// by these variables, all on the one command line:
//   ZENTU_BENCH_URL=http://127.0.0.1:PORT ZENTU_BENCH_DB_URL="host=... dbname=..."
//   ZENTU_BENCH_KEY=<publishable key> ZENTU_BENCH_JWT_SECRET=<token secret>
//   bench_rest [seconds per case] [client counts, e.g. 1,8,64] [runs] [workloads whose title has this]
// It creates the table "bench_items", the function "bench_add" and a shop in that database.
#include "BenchHttpClient.h"
#include "LatencyStats.h"
#include "PgbenchRun.h"
#include "PgConnection.h"
#include "RelayProcess.h"
#include "RestParser.h"
#include "RestPlanner.h"
#include "RestQuery.h"
#include "RestSchema.h"
#include "ShopFixture.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QElapsedTimer>
#include <QTextStream>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <functional>
#include <libpq-fe.h>
#include <map>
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

// What a server figure is held against.
enum class Against { Pgbench, Relay, Libpq };

struct Goal {
    QList<int> clients;     // the client counts it is for
    Against against;
    double atLeast;         // the server's rate over the other's
    double p99AtMostMs = 0; // 0: none
    QString baseline;
};

struct Workload {
    QString title;
    QByteArray method;
    QString subPath;      // after /rest/v1/
    QByteArray query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool signedIn = false;   // as the shop's owner; otherwise anonymous
    QList<Goal> goals;
};

using Operation = std::function<bool()>;

// Runs an operation per thread on `threads` threads for `seconds`. The clock starts once every
// thread has done one (connecting 64 clients to a busy database takes seconds) and half a
// second more has passed.
LatencyStats measure(int threads, double seconds, const std::function<Operation()> &makeOperation)
{
    std::vector<LatencyStats> partial(threads);
    std::vector<std::thread> workers;
    std::atomic<int> failures{0};
    std::atomic<int> started{0};
    std::atomic<bool> measuring{false};
    std::atomic<bool> stop{false};
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            Operation operation = makeOperation();
            QElapsedTimer timer;
            bool first = true;
            while (!stop) {
                timer.start();
                const bool ok = operation();
                if (first) {
                    first = false;
                    ++started;
                }
                if (!measuring)
                    continue;
                if (!ok)
                    ++failures;
                partial[t].add(double(timer.nsecsElapsed()) / 1e6);
            }
        });
    }
    QElapsedTimer waited;
    waited.start();
    while (started < threads && waited.elapsed() < 60'000)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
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
    if (started < threads)
        QTextStream(stderr) << "  " << threads - started << " clients never got an answer" << Qt::endl;
    return stats;
}

// Database sessions begun so far, on every connection: the server's own, counted around its runs.
qint64 sessionsBegun(PgConnection &admin)
{
    return admin.exec("SELECT sessions FROM pg_stat_database WHERE datname = current_database()").value(0, 0).toLongLong();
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
std::vector<PgStatement> statementsFor(const Workload &workload, const RestSchema &schema, const ShopFixture &shop)
{
    HttpRequest request;
    request.method = workload.method;
    request.subPath = workload.subPath;
    request.rawQuery = workload.query;
    request.headers = workload.headers;
    request.body = workload.body;
    const RestPlan plan = RestPlanner::plan(RestParser::parse(request), schema);
    const RestStatement statement = RestQuery::build(plan);
    // As the server sets them: the token's claims as compact JSON, and its statement limit.
    const RestStatement preamble =
        workload.signedIn ? RestQuery::preamble("authenticated", QJsonDocument(shop.claims).toJson(QJsonDocument::Compact), 8000)
                          : RestQuery::preamble("anon", R"({"role":"anon"})", 8000);
    return {{preamble.sql, preamble.params}, {statement.sql, statement.params}};
}

// The same statements straight through libpq, prepared once and sent as one pipeline (one
// round trip, as the server sends them).
class DirectClient {
public:
    DirectClient(const QByteArray &conninfo, const std::vector<PgStatement> &statements)
    {
        m_conn = PQconnectdb(conninfo.constData());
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
        for (size_t i = 0; i < statements.size(); ++i) {
            std::vector<const char *> values;
            std::vector<int> lengths;
            for (const PgParam &param : statements[i].params) {
                values.push_back(param ? param->constData() : nullptr);
                lengths.push_back(param ? int(param->size()) : 0);
            }
            PQsendQueryPrepared(m_conn, ("s" + std::to_string(i)).c_str(), int(statements[i].params.size()), values.data(),
                                lengths.data(), nullptr, 0);
        }
        PQpipelineSync(m_conn);
        bool ok = true;
        for (;;) {
            PGresult *result = PQgetResult(m_conn);
            if (!result) {
                if (PQstatus(m_conn) != CONNECTION_OK)
                    return false;
                continue;
            }
            const ExecStatusType status = PQresultStatus(result);
            PQclear(result);
            if (status == PGRES_PIPELINE_SYNC)
                return ok;
            ok &= status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
        }
    }

private:
    PGconn *m_conn;
};

QString ratio(double a, double b)
{
    return QString::number(a / qMax(1e-9, b), 'f', 2) + "x";
}

// One source's figures in a case: the median of each over the runs.
struct Figures {
    double perSecond = 0;
    double p50 = 0;
    double p99 = 0;
    double low = 0, high = 0;   // the slowest and fastest run's rate
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

class Runs {
public:
    void add(double perSecond, double p50, double p99)
    {
        m_rates.push_back(perSecond);
        m_p50.push_back(p50);
        m_p99.push_back(p99);
    }
    void add(const LatencyStats &stats) { add(stats.perSecond(), stats.percentile(50), stats.percentile(99)); }
    Figures figures() const
    {
        Figures f{median(m_rates), median(m_p50), median(m_p99)};
        if (!m_rates.empty()) {
            f.low = *std::min_element(m_rates.begin(), m_rates.end());
            f.high = *std::max_element(m_rates.begin(), m_rates.end());
        }
        return f;
    }
    bool isEmpty() const { return m_rates.empty(); }

private:
    std::vector<double> m_rates, m_p50, m_p99;
};

QString describe(const Figures &f, int runs, const char *unit = "req/s")
{
    QString text = QStringLiteral("%1 %2  p50 %3 ms  p99 %4 ms")
                       .arg(f.perSecond, 8, 'f', 0)
                       .arg(QLatin1String(unit))
                       .arg(f.p50, 6, 'f', 3)
                       .arg(f.p99, 7, 'f', 3);
    if (runs > 1)
        text += QStringLiteral("  (runs %1-%2)").arg(f.low, 0, 'f', 0).arg(f.high, 0, 'f', 0);
    return text;
}

const char *nameOf(Against against)
{
    switch (against) {
    case Against::Pgbench: return "pgbench";
    case Against::Relay: return "relay floor";
    case Against::Libpq: return "libpq 1 rt";
    }
    return "";
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], RelayProcess::kChildFlag) == 0)
        return RelayProcess::serveFromStandardInput();
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QUrl url(qEnvironmentVariable("ZENTU_BENCH_URL"));
    const QByteArray dbUrl = qgetenv("ZENTU_BENCH_DB_URL");
    const QByteArray key = qgetenv("ZENTU_BENCH_KEY");
    const QByteArray secret = qgetenv("ZENTU_BENCH_JWT_SECRET");
    if (!url.isValid() || url.port() <= 0 || dbUrl.isEmpty() || key.isEmpty() || secret.isEmpty()) {
        QTextStream(stderr) << "set ZENTU_BENCH_URL, ZENTU_BENCH_DB_URL, ZENTU_BENCH_KEY and ZENTU_BENCH_JWT_SECRET"
                               " (see bench/run-rest.sh)" << Qt::endl;
        return 2;
    }
    const double seconds = argc > 1 ? qMax(0.5, atof(argv[1])) : 3.0;
    QList<int> clientCounts = {1, 8, 64};
    if (argc > 2) {
        clientCounts.clear();
        for (const QByteArray &count : QByteArray(argv[2]).split(','))
            clientCounts << qMax(1, count.toInt());
    }
    const int runs = argc > 3 ? qMax(1, atoi(argv[3])) : 1;
    const QString only = argc > 4 ? QString::fromUtf8(argv[4]) : QString();

    RestSchema schema;
    ShopFixture shop;
    std::unique_ptr<PgConnection> admin;
    try {
        admin = std::make_unique<PgConnection>(dbUrl);
        admin->execScript(kFixture);
        shop = ShopFixture::make(*admin, secret, 60);
        schema = RestSchema::load(*admin);
    } catch (const PgError &error) {
        QTextStream(stderr) << "fixture failed: " << error.message << Qt::endl;
        return 1;
    }
    // The server sees the new table and function once its picture of the catalogue is fresh.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    const QList<Goal> shopReadGoals = {{{64}, Against::Pgbench, 0.5, 30, "0.14, p99 350-550 ms"}};
    const QList<Workload> workloads = {
        {"paged filtered read, exact count (25 rows of 5000)", "GET", "bench_items",
         "select=id,name,price&category=eq.tea&price=gt.100&order=id&limit=25&offset=500",
         {{"prefer", "count=exact"}}, {}, false, {{{1}, Against::Libpq, 0.93, 0, "0.93"}}},
        {"the shop's items, signed in (50 of 60 by name)", "GET", "items",
         "business_id=eq." + shop.business.toUtf8() + "&select=id,name,stock,sell_price&order=name&limit=50",
         {{"authorization", "Bearer " + shop.token}}, {}, true, shopReadGoals},
        {"the shop's profile, signed in (one row)", "GET", "business_profiles",
         "business_id=eq." + shop.business.toUtf8() + "&select=*",
         {{"authorization", "Bearer " + shop.token}}, {}, true, shopReadGoals},
        {"small function call (bench_add)", "POST", "rpc/bench_add", {}, {}, R"({"a":20,"b":22})", false,
         {{{8, 64}, Against::Relay, 0.8, 0, "0.57 at 8 clients"}}},
    };

    out << "bench_rest: " << seconds << " s per case, " << runs << (runs == 1 ? " run" : " runs, medians")
        << "; the server beside the same statements sent straight to the database" << Qt::endl;
    out << "  relay floor: a thread per connection relaying the statements, nothing else, in a process of its own"
        << Qt::endl;
    out << "  libpq 1 rt: the role, claims and statement prepared once, then sent as one pipeline (as the server sends them)" << Qt::endl;
    out << "  pgbench: the same statements as one pipeline, prepared (-M prepared)" << Qt::endl;
    for (const Workload &workload : workloads) {
        if (!only.isEmpty() && !workload.title.contains(only))
            continue;
        const std::vector<PgStatement> statements = statementsFor(workload, schema, shop);
        const QByteArray head = requestHead(url, key, workload);
        const RelayProcess relay(dbUrl, statements);
        out << Qt::endl << workload.title << Qt::endl;
        {
            // What the server answers, so that a refusal is not measured as a fast read.
            BenchHttpClient probe(url.host(), quint16(url.port()));
            QByteArray answer;
            const int status = probe.send(head, workload.body, &answer);
            const QJsonDocument json = QJsonDocument::fromJson(answer);
            out << "  answered " << status << ", " << answer.size() << " bytes";
            if (json.isArray())
                out << ", " << json.array().size() << " rows";
            out << Qt::endl;
        }
        for (const int clients : clientCounts) {
            auto throughHttp = [&](quint16 port) {
                return [&, port]() -> Operation {
                    auto client = std::make_shared<BenchHttpClient>(url.host(), port);
                    return [client, head, body = workload.body] {
                        const int status = client->send(head, body);
                        return status >= 200 && status < 300;
                    };
                };
            };
            auto direct = [&]() -> Operation {
                auto client = std::make_shared<DirectClient>(dbUrl, statements);
                return [client, &statements] { return client->run(statements); };
            };
            Runs server, relayed, libpq, pgbench;
            qint64 serverSessions = 0;
            for (int run = 0; run < runs; ++run) {
                const qint64 sessionsBefore = sessionsBegun(*admin);
                server.add(measure(clients, seconds, throughHttp(quint16(url.port()))));
                serverSessions += sessionsBegun(*admin) - sessionsBefore;
                relayed.add(measure(clients, seconds, throughHttp(relay.port())));
                libpq.add(measure(clients, seconds, direct));
                const PgbenchFigures database = runPgbench(dbUrl, statements, clients, seconds);
                if (database.perSecond > 0)
                    pgbench.add(database.perSecond, 0, database.p99Ms);
            }
            const Figures viaServer = server.figures();
            std::map<Against, Figures> others{
                {Against::Relay, relayed.figures()}, {Against::Libpq, libpq.figures()}, {Against::Pgbench, pgbench.figures()}};
            out << QStringLiteral("  %1 client%2").arg(clients).arg(clients == 1 ? "" : "s") << Qt::endl;
            out << "    server:      " << describe(viaServer, runs) << "  (" << serverSessions
                << " database sessions opened)" << Qt::endl;
            out << "    relay floor: " << describe(others[Against::Relay], runs) << Qt::endl;
            out << "    libpq 1 rt:  " << describe(others[Against::Libpq], runs) << Qt::endl;
            if (!pgbench.isEmpty())
                out << QStringLiteral("    pgbench:     %1 tps                  p99 %2 ms")
                           .arg(others[Against::Pgbench].perSecond, 8, 'f', 0)
                           .arg(others[Against::Pgbench].p99, 7, 'f', 3)
                    << Qt::endl;
            out << "    server / relay floor " << ratio(viaServer.perSecond, others[Against::Relay].perSecond)
                << ", / libpq 1 rt " << ratio(viaServer.perSecond, others[Against::Libpq].perSecond);
            if (!pgbench.isEmpty())
                out << ", / pgbench " << ratio(viaServer.perSecond, others[Against::Pgbench].perSecond);
            out << Qt::endl;
            for (const Goal &goal : workload.goals) {
                if (!goal.clients.contains(clients) || (goal.against == Against::Pgbench && pgbench.isEmpty()))
                    continue;
                const double achieved = viaServer.perSecond / qMax(1e-9, others[goal.against].perSecond);
                const bool met = achieved >= goal.atLeast && (goal.p99AtMostMs <= 0 || viaServer.p99 <= goal.p99AtMostMs);
                out << "    goal: server / " << nameOf(goal.against) << " >= " << QString::number(goal.atLeast, 'f', 2);
                if (goal.p99AtMostMs > 0)
                    out << " with p99 <= " << goal.p99AtMostMs << " ms";
                out << ": " << ratio(viaServer.perSecond, others[goal.against].perSecond);
                if (goal.p99AtMostMs > 0)
                    out << ", p99 " << QString::number(viaServer.p99, 'f', 1) << " ms";
                out << (met ? "  met" : "  NOT met") << "  (baseline " << goal.baseline << ")" << Qt::endl;
            }
        }
    }
    if (!only.isEmpty() && !QStringLiteral("worst accepted").contains(only))
        return 0;

    // The costliest request the limits let through: a logic tree as wide and as deep as allowed,
    // of patterns that every row must be matched against, counted.
    const QByteArray deepest = "and%28" + QByteArray("or%28").repeated(14) + "id.eq.1" + QByteArray("%2Cid.eq.2%29").repeated(14) + "%29";
    QByteArray worst = "select=id,name&or=%28";
    for (int i = 0; i < 1990 && worst.size() + 20 + deepest.size() < 32 * 1024; ++i)
        worst += "name.like.*z*%2C";
    worst += deepest + "%29";
    const Workload attack{"worst accepted", "GET", "bench_items", worst, {{"prefer", "count=exact"}}, {}, false, {}};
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
