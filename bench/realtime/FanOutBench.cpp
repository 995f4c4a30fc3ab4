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
#include <thread>

namespace {

constexpr const char *kTable = "bench_realtime_items";

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p / 100.0 * double(values.size() - 1) + 0.5));
    return values[index];
}

void spin(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

FanOutBench::FanOutBench(Options options) : m_options(std::move(options))
{
    m_sentAt.assign(size_t(m_options.changes), 0);
    m_committedAt.assign(size_t(m_options.changes), 0);
}

FanOutBench::~FanOutBench() = default;

qint64 FanOutBench::nowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool FanOutBench::prepareTable()
{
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
        if (m_options.asMembers) {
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

    int open = 0;
    for (int i = 0; i < m_options.subscribers; ++i) {
        auto socket = std::make_unique<QWebSocket>();
        QWebSocket *raw = socket.get();
        QObject::connect(raw, &QWebSocket::connected, [&open] { ++open; });
        QObject::connect(raw, &QWebSocket::textMessageReceived, [this](const QString &text) { onMessage(text); });
        raw->open(url);
        m_sockets.push_back(std::move(socket));
    }
    spin([&] { return open == m_options.subscribers; }, 30000);
    if (open != m_options.subscribers) {
        QTextStream(stderr) << "only " << open << " of " << m_options.subscribers << " sockets opened" << Qt::endl;
        return false;
    }
    const QJsonObject change{{"event", "*"}, {"schema", "public"}, {"table", kTable},
                             {"filter", "business_id=eq." + m_businessId}};
    for (size_t i = 0; i < m_sockets.size(); ++i) {
        const QJsonObject join{{"topic", QStringLiteral("realtime:bench-%1").arg(i)},
                               {"event", "phx_join"},
                               {"ref", "1"},
                               {"join_ref", "1"},
                               {"payload", QJsonObject{{"access_token", QString::fromUtf8(tokenFor(int(i)))},
                                                       {"config", QJsonObject{{"postgres_changes", QJsonArray{change}}}}}}};
        m_sockets[i]->sendTextMessage(QString::fromUtf8(QJsonDocument(join).toJson(QJsonDocument::Compact)));
    }
    spin([&] { return m_joined + m_failedJoins == m_options.subscribers; }, 30000);
    if (m_joined != m_options.subscribers) {
        QTextStream(stderr) << "only " << m_joined << " of " << m_options.subscribers << " joins succeeded" << Qt::endl;
        return false;
    }
    return true;
}

void FanOutBench::onMessage(const QString &text)
{
    const qint64 arrived = nowMicros();
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString event = message.value("event").toString();
    if (event == QLatin1String("phx_reply") && message.value("ref").toString() == QLatin1String("1")) {
        if (message.value("payload").toObject().value("status").toString() == QLatin1String("ok"))
            ++m_joined;
        else
            ++m_failedJoins;
    } else if (event == QLatin1String("postgres_changes")) {
        const QJsonObject record =
            message.value("payload").toObject().value("data").toObject().value("record").toObject();
        m_arrivals.emplace_back(record.value("seq").toInt(-1), arrived);
    }
}

void FanOutBench::writeChanges()
{
    PgConnection db(m_options.databaseUrl);
    const QByteArray business = m_businessId.toUtf8();
    for (int seq = 0; seq < m_options.changes; ++seq) {
        const qint64 sent = nowMicros();
        db.exec("INSERT INTO public.bench_realtime_items (business_id, seq, note) VALUES ($1, $2, 'fan-out')",
                {business, QByteArray::number(seq)});
        const qint64 committed = nowMicros();
        {
            std::lock_guard lock(m_commitMutex);
            m_sentAt[size_t(seq)] = sent;
            m_committedAt[size_t(seq)] = committed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(m_options.intervalMs));
    }
    m_writerDone = true;
}

void FanOutBench::report()
{
    std::vector<double> fromCommit, fromInsert;
    {
        std::lock_guard lock(m_commitMutex);
        for (const auto &[seq, arrived] : m_arrivals) {
            if (seq < 0 || seq >= m_options.changes)
                continue;
            // A delivery can be read a hair before the writer thread notes the commit's return.
            fromCommit.push_back(std::max<double>(0, double(arrived - m_committedAt[size_t(seq)]) / 1000.0));
            fromInsert.push_back(double(arrived - m_sentAt[size_t(seq)]) / 1000.0);
        }
    }
    const qint64 expected = qint64(m_options.subscribers) * m_options.changes;
    QTextStream out(stdout);
    out << "realtime fan-out: " << m_options.subscribers
        << (m_options.asMembers ? " members (each judged by the row policy)" : " service-role subscribers")
        << " on one table, " << m_options.changes << " committed rows, one every " << m_options.intervalMs << " ms\n";
    out << "  deliveries " << m_arrivals.size() << " of " << expected << "\n";
    out << QStringLiteral("  commit -> delivery   p50 %1 ms  p99 %2 ms  max %3 ms\n")
               .arg(percentile(fromCommit, 50), 0, 'f', 2)
               .arg(percentile(fromCommit, 99), 0, 'f', 2)
               .arg(percentile(fromCommit, 100), 0, 'f', 2);
    out << QStringLiteral("  insert sent -> delivery p50 %1 ms  p99 %2 ms\n")
               .arg(percentile(fromInsert, 50), 0, 'f', 2)
               .arg(percentile(fromInsert, 99), 0, 'f', 2);
    out << "  (all subscribers read in this one client thread, so client-side reading is included)" << Qt::endl;
}

int FanOutBench::run()
{
    if (!prepareTable() || !connectAndJoin())
        return 1;
    std::thread writer([this] { writeChanges(); });
    const qint64 expected = qint64(m_options.subscribers) * m_options.changes;
    QElapsedTimer sinceDone;
    spin([&] {
        if (qint64(m_arrivals.size()) >= expected)
            return true;
        if (m_writerDone && !sinceDone.isValid())
            sinceDone.start();
        return sinceDone.isValid() && sinceDone.elapsed() > 5000;
    }, 600000);
    writer.join();
    report();
    for (auto &socket : m_sockets)
        socket->close();
    spin([] { return false; }, 200);
    return qint64(m_arrivals.size()) == expected ? 0 : 2;
}
