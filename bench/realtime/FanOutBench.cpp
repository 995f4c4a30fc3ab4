/*
 * Measures how long a committed row takes to reach many realtime subscribers. run() prepares a
 * published table, a business and its members, then joins the subscribers through several
 * SocketReaders before a writer thread inserts rows on a fixed schedule. The writer notes the
 * times around each INSERT by sequence number, and report() matches the readers' arrivals to them
 * by that number. Joining has to finish before the writer starts, and the writer has to be joined
 * and the readers stopped before the arrivals are gathered.
 */
#include "FanOutBench.h"

#include "Jwt.h"
#include "PgConnection.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QThread>
#include <QUrlQuery>
#include <QUuid>
#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <thread>

namespace {

// Used in the subscription. The SQL texts spell the name out themselves, so a rename has to change
// both.
constexpr const char *kTable = "bench_realtime_items";

// Takes a copy because it sorts, which leaves the caller's samples in the order they came.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank on a zero-based index: for 200 values p99 gives 0.99 * 199 + 0.5 = 197.51, so
    // index 197. p100 gives the last value, and the min keeps the index inside the vector.
    const size_t index = std::min(values.size() - 1, size_t(p / 100.0 * double(values.size() - 1) + 0.5));
    return values[index];
}

// The readers run in threads of their own; this thread only watches their counters.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    // The 5 ms between checks do not blur the latencies, as those come from the times stored with
    // the arrivals and not from when this loop notices them.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace

FanOutBench::FanOutBench(Options options) : m_options(std::move(options))
{
    // Sized in full at the start, so the writer can store by sequence number without the vectors
    // ever growing.
    m_sentAt.assign(size_t(m_options.changes), 0);
    m_committedAt.assign(size_t(m_options.changes), 0);
}

FanOutBench::~FanOutBench() = default;

bool FanOutBench::prepareTable()
{
    // The statements can be repeated: table, policy and publication are brought to the same state
    // whether or not an earlier run left them. The owner and business, in contrast, are new each
    // time.
    try {
        PgConnection db(m_options.databaseUrl);
        // Read as the application's tables are: by the members of the row's business.
        db.execScript("CREATE TABLE IF NOT EXISTS public.bench_realtime_items ("
                      " id bigserial PRIMARY KEY, business_id uuid NOT NULL, seq int NOT NULL, note text);"
                      "ALTER TABLE public.bench_realtime_items ENABLE ROW LEVEL SECURITY;"
                      "DROP POLICY IF EXISTS members_read ON public.bench_realtime_items;"
                      "CREATE POLICY members_read ON public.bench_realtime_items FOR SELECT TO authenticated"
                      "  USING (business_id IN (SELECT public.member_business_ids()));"
                      "DO $$ BEGIN"
                      "  IF NOT realtime.is_published('public.bench_realtime_items'::regclass) THEN"
                      "    ALTER PUBLICATION supabase_realtime ADD TABLE public.bench_realtime_items;"
                      "  END IF;"
                      "END $$;");
        // A business whose members are the subscribers, each with a token of their own.
        const PgResult owner = db.exec("INSERT INTO auth.users (email, email_confirmed_at)"
                                       " VALUES ('bench-owner-' || gen_random_uuid() || '@example.test', now())"
                                       " RETURNING id::text");
        const PgResult business = db.exec("INSERT INTO public.businesses (owner_id, name) VALUES ($1::uuid, 'Bench')"
                                          " RETURNING id::text",
                                          {owner.value(0, 0)});
        m_businessId = business.text(0, 0);
        // Without members the subscribers use the service role, so no users are needed and
        // m_memberIds stays empty.
        if (m_options.asMembers) {
            // One statement creates the users and makes them active members, so the ids it returns
            // already belong to people the row policy lets through, one for each subscriber.
            const PgResult members = db.exec(
                "WITH users AS (INSERT INTO auth.users (email, email_confirmed_at)"
                "  SELECT 'bench-member-' || gen_random_uuid() || '@example.test', now() FROM generate_series(1, $1::int)"
                "  RETURNING id)"
                " INSERT INTO public.business_memberships (business_id, user_id, role, status)"
                " SELECT $2::uuid, id, 'member', 'active' FROM users RETURNING user_id::text",
                {QByteArray::number(m_options.subscribers), m_businessId.toUtf8()});
            for (int i = 0; i < members.rows(); ++i)
                m_memberIds << members.text(i, 0);
        }
    } catch (const PgError &error) {
        QTextStream(stderr) << "cannot prepare the table: " << error.message << Qt::endl;
        return false;
    }
    return true;
}

bool FanOutBench::connectAndJoin()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Signed locally with the server's secret, so no sign-in request is needed for each
    // subscriber. The hour of validity runs from the single time read above.
    const auto tokenFor = [&](int subscriber) {
        // Each member speaks for themself; the service role sees every row without a policy.
        QJsonObject claims{{"iat", now}, {"exp", now + 3600}};
        if (m_options.asMembers) {
            claims.insert("role", "authenticated");
            claims.insert("sub", m_memberIds.value(subscriber));
            claims.insert("aud", "authenticated");
        } else {
            claims.insert("role", "service_role");
        }
        return Jwt::sign(claims, m_options.jwtSecret);
    };
    QUrl url(m_options.url);
    url.setScheme("ws");
    url.setPath("/realtime/v1/websocket");
    url.setQuery(QUrlQuery{{"apikey", QString::fromUtf8(m_options.apiKey)}, {"vsn", "1.0.0"}});

    // The filter names this run's business, so rows that other runs write to the shared table are
    // not counted as deliveries.
    const QJsonObject change{{"event", "*"}, {"schema", "public"}, {"table", kTable},
                             {"filter", "business_id=eq." + m_businessId}};
    // Subscribers are dealt out in turn: 10 over 4 readers gives reader 0 the numbers 0, 4 and 8,
    // and shares of 3, 3, 2 and 2. No reader has more than one socket above another.
    std::vector<std::vector<QJsonObject>> shares(size_t(m_options.readers));
    for (int i = 0; i < m_options.subscribers; ++i)
        shares[size_t(i % m_options.readers)].push_back(QJsonObject{
            {"topic", QStringLiteral("realtime:bench-%1").arg(i)},
            {"event", "phx_join"},
            {"ref", "1"},
            {"join_ref", "1"},
            {"payload", QJsonObject{{"access_token", QString::fromUtf8(tokenFor(i))},
                                    {"config", QJsonObject{{"postgres_changes", QJsonArray{change}}}}}}});
    for (const std::vector<QJsonObject> &share : shares) {
        m_readers.push_back(std::make_unique<SocketReader>());
        m_readers.back()->open(url, share);
    }
    // Sums whichever counter is named by the member pointer, so opened, joined and refused share
    // one loop over the readers.
    const auto total = [this](int (SocketReader::*count)() const) {
        int sum = 0;
        for (const auto &reader : m_readers)
            sum += (reader.get()->*count)();
        return sum;
    };
    // Refusals count towards the end of the wait, so a server that turns subscribers away is
    // reported at once and not after 60 s. The result is not needed, because the next check looks
    // at the joins themselves.
    waitUntil([&] { return total(&SocketReader::joined) + total(&SocketReader::refused) == m_options.subscribers; },
              60000);
    if (total(&SocketReader::joined) != m_options.subscribers) {
        QTextStream(stderr) << "only " << total(&SocketReader::opened) << " of " << m_options.subscribers
                            << " sockets opened and " << total(&SocketReader::joined) << " joined" << Qt::endl;
        return false;
    }
    return true;
}

// Adds up the readers' running counts while they are still receiving, so run() can follow progress
// without taking the arrivals from them.
qint64 FanOutBench::delivered() const
{
    qint64 sum = 0;
    for (const auto &reader : m_readers)
        sum += reader->changes();
    return sum;
}

// Runs on the writer thread and opens a connection of its own there.
void FanOutBench::writeChanges()
{
    PgConnection db(m_options.databaseUrl);
    const QByteArray business = m_businessId.toUtf8();
    // On a fixed schedule, so the rate holds however long an INSERT takes.
    const auto begin = std::chrono::steady_clock::now();
    for (int seq = 0; seq < m_options.changes; ++seq) {
        // Due times count from begin, not from the previous row: at 20 ms, row 3 is due at 60 ms.
        // If an INSERT overruns, the next due time has passed and the sleep returns at once, so
        // the writer catches up.
        std::this_thread::sleep_until(begin + std::chrono::milliseconds(qint64(seq) * m_options.intervalMs));
        const qint64 sent = SocketReader::nowMicros();
        // Sent outside a transaction block, so the statement commits by itself and its return
        // marks the commit.
        db.exec("INSERT INTO public.bench_realtime_items (business_id, seq, note) VALUES ($1, $2, 'fan-out')",
                {business, QByteArray::number(seq)});
        const qint64 committed = SocketReader::nowMicros();
        {
            // Held for the two stores alone, not during the INSERT, so the lock never waits on the
            // database.
            std::lock_guard lock(m_commitMutex);
            m_sentAt[size_t(seq)] = sent;
            m_committedAt[size_t(seq)] = committed;
        }
    }
    // Set after the last row's times are stored. From here run() starts counting the quiet period.
    m_writerDone = true;
}

void FanOutBench::report(const std::vector<SocketReader::Arrival> &arrivals, const QStringList &closed)
{
    // fromCommitLater leaves out the warm-up: at 20 ms a second holds 50 changes, so of 500
    // changes min(50, 100) = 50 are skipped. A short run gives up at most a fifth: of 100 changes,
    // 20.
    std::vector<double> fromCommit, fromInsert, fromCommitLater;
    // The changes of the first second meet database sessions that have yet to make and plan
    // their tests; the figures without them are the server's steady state.
    const int warmUp = std::min(std::max(1, 1000 / std::max(1, m_options.intervalMs)), m_options.changes / 5);
    {
        std::lock_guard lock(m_commitMutex);
        for (const SocketReader::Arrival &arrival : arrivals) {
            // The number comes from the received message and is used as an index, so anything
            // outside this run's range is skipped.
            if (arrival.seq < 0 || arrival.seq >= m_options.changes)
                continue;
            // A delivery can be read a hair before the writer thread notes the commit's return.
            fromCommit.push_back(
                std::max<double>(0, double(arrival.atMicros - m_committedAt[size_t(arrival.seq)]) / 1000.0));
            if (arrival.seq >= warmUp)
                fromCommitLater.push_back(fromCommit.back());
            // Needs no floor at zero: the sending time is noted before the INSERT leaves, so a
            // delivery cannot come ahead of it.
            fromInsert.push_back(double(arrival.atMicros - m_sentAt[size_t(arrival.seq)]) / 1000.0);
        }
    }
    // Per change: its first delivery after the commit, and how long the rest took after that.
    std::vector<qint64> first(size_t(m_options.changes), std::numeric_limits<qint64>::max());
    // 0 stands for a change that reached nobody. The loop below tests for it and so never uses the
    // huge starting value in first.
    std::vector<qint64> last(size_t(m_options.changes), 0);
    for (const SocketReader::Arrival &arrival : arrivals) {
        if (arrival.seq < 0 || arrival.seq >= m_options.changes)
            continue;
        first[size_t(arrival.seq)] = std::min(first[size_t(arrival.seq)], arrival.atMicros);
        last[size_t(arrival.seq)] = std::max(last[size_t(arrival.seq)], arrival.atMicros);
    }
    std::vector<double> toFirst, spread;
    for (size_t seq = 0; seq < first.size(); ++seq)
        if (last[seq] != 0) {
            toFirst.push_back(std::max<double>(0, double(first[seq] - m_committedAt[seq]) / 1000.0));
            // With a single delivery, first and last are equal and the spread is 0.
            spread.push_back(double(last[seq] - first[seq]) / 1000.0);
        }
    // Widened before multiplying, so large runs do not overflow an int.
    const qint64 expected = qint64(m_options.subscribers) * m_options.changes;
    QTextStream out(stdout);
    out << "realtime fan-out: " << m_options.subscribers
        << (m_options.asMembers ? " members (each judged by the row policy)" : " service-role subscribers")
        << " on one table, " << m_options.changes << " committed rows, one every " << m_options.intervalMs
        << " ms; read by " << m_options.readers << " client threads\n";
    // For 1,000 subscribers and 500 changes 500,000 are expected; 495,000 arrivals would print as
    // 1.00 % lost.
    out << QStringLiteral("  deliveries %1 of %2 (%3 % lost)\n")
               .arg(arrivals.size())
               .arg(expected)
               .arg(100.0 * double(expected - qint64(arrivals.size())) / double(expected), 0, 'f', 2);
    out << QStringLiteral("  commit -> delivery   p50 %1 ms  p99 %2 ms  max %3 ms\n")
               .arg(percentile(fromCommit, 50), 0, 'f', 2)
               .arg(percentile(fromCommit, 99), 0, 'f', 2)
               .arg(percentile(fromCommit, 100), 0, 'f', 2);
    out << QStringLiteral("  after the first second (%1 changes): commit -> delivery p50 %2 ms  p99 %3 ms\n")
               .arg(warmUp)
               .arg(percentile(fromCommitLater, 50), 0, 'f', 2)
               .arg(percentile(fromCommitLater, 99), 0, 'f', 2);
    out << QStringLiteral("  insert sent -> delivery p50 %1 ms  p99 %2 ms\n")
               .arg(percentile(fromInsert, 50), 0, 'f', 2)
               .arg(percentile(fromInsert, 99), 0, 'f', 2);
    out << QStringLiteral("  commit -> first subscriber p50 %1 ms; first -> last subscriber p50 %2 ms  p99 %3 ms\n")
               .arg(percentile(toFirst, 50), 0, 'f', 2)
               .arg(percentile(spread, 50), 0, 'f', 2)
               .arg(percentile(spread, 99), 0, 'f', 2);
    if (!closed.isEmpty())
        out << "  closed by the server: " << closed.size() << " (first: " << closed.first() << ")\n";
    // Fixed text for comparison, printed the same whatever this run measured.
    out << "  baseline (one reading thread): 200 members p50 39 ms, p99 83-108 ms; 1,000 members 16 % lost, "
           "p50 2.6 s\n";
    out << "  goal: 1,000 members at 50 changes/s, all delivered, p99 <= 50 ms from commit" << Qt::endl;
}

int FanOutBench::run()
{
    if (!prepareTable() || !connectAndJoin())
        return 1;
    // Started once the subscribers have joined, since a row committed earlier would be missing
    // from their deliveries.
    std::thread writer([this] { writeChanges(); });
    const qint64 expected = qint64(m_options.subscribers) * m_options.changes;
    // Everything arrives, or nothing more has for 5 s after the last commit.
    QElapsedTimer sinceDone;
    // No real count equals -1, so the first comparison always sees a change.
    qint64 lastCount = -1;
    waitUntil([&] {
        const qint64 now = delivered();
        if (now >= expected)
            return true;
        // Starts the quiet clock when the writer is done and restarts it whenever the count has
        // moved. Slow but steady deliveries are therefore waited for, however long they take in
        // all.
        if (m_writerDone && (!sinceDone.isValid() || now != lastCount))
            sinceDone.start();
        lastCount = now;
        return sinceDone.isValid() && sinceDone.elapsed() > 5000;
    }, 24 * 3600 * 1000);
    // From here on no thread writes the time vectors, which is why report() can read the commit
    // times in its second part without the lock.
    writer.join();
    std::vector<SocketReader::Arrival> arrivals;
    QStringList closed;
    for (const auto &reader : m_readers) {
        // Each reader is stopped before its arrivals are taken, so the list is complete when it is
        // merged.
        reader->stop();
        std::vector<SocketReader::Arrival> some = reader->takeArrivals();
        arrivals.insert(arrivals.end(), some.begin(), some.end());
        closed << reader->closeReasons();
    }
    report(arrivals, closed);
    // 0 means the expected number arrived and 2 that the count differs, while 1 above means that
    // the bench could not be set up. A script can tell the cases apart.
    return qint64(arrivals.size()) == expected ? 0 : 2;
}
