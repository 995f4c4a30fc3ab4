// Several server processes on one database, a client on each: what a client broadcasts or
// tracks reaches the clients of every process, a process that dies takes its presences with
// it, the database's team announcements reach every process, and each process still gives its
// clients only what their own rights allow.
#include "BackendProcess.h"
#include "RawHttp.h"
#include "RealtimeFixtures.h"
#include "realtime/RealtimePeers.h"
#include "RealtimeTestClient.h"
#include "TestBackend.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QTcpSocket>
#include <QThread>
#include <QUuid>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <gtest/gtest.h>

namespace {

// A process that dies is noticed after its silence and one round of the others' checks.
constexpr int kDeathPatienceMs = 40000;
// A stopped process ends as soon as its last steps are done; the bound only keeps a stop that
// hangs from holding up the run.
constexpr int kProcessPatienceMs = 60000;

QString status(const QJsonObject &replyPayload) { return replyPayload.value("status").toString(); }

QString uniqueName(const QString &prefix) { return prefix + QUuid::createUuid().toString(QUuid::Id128).left(10); }

QJsonObject channelConfig(bool self, const QString &presenceKey = {}, bool isPrivate = false)
{
    QJsonObject config{{"broadcast", QJsonObject{{"self", self}, {"ack", true}}},
                       {"postgres_changes", QJsonArray{}},
                       {"private", isPrivate}};
    if (!presenceKey.isEmpty())
        config.insert("presence", QJsonObject{{"key", presenceKey}, {"enabled", true}});
    return config;
}

QJsonObject broadcastOf(const QString &event, const QJsonObject &payload)
{
    return QJsonObject{{"type", "broadcast"}, {"event", event}, {"payload", payload}};
}

// Broadcasts on a joined channel and answers the reply's status.
QString pushBroadcast(RealtimeTestClient &client, const QString &name, const QString &event,
                      const QJsonObject &payload)
{
    const auto reply = client.waitReply(
        client.push("realtime:" + name, "broadcast", broadcastOf(event, payload), client.joinRefOf(name)));
    return reply ? status(reply->value("payload").toObject()) : QStringLiteral("no reply");
}

QString pushPresence(RealtimeTestClient &client, const QString &name, const QString &event,
                     const QJsonObject &meta = {})
{
    const QJsonObject payload{{"type", "presence"}, {"event", event}, {"payload", meta}};
    const auto reply = client.waitReply(client.push("realtime:" + name, "presence", payload, client.joinRefOf(name)));
    return reply ? status(reply->value("payload").toObject()) : QStringLiteral("no reply");
}

RealtimeTestClient::Match broadcastEvent(const QString &topic, const QString &userEvent)
{
    return [topic, userEvent](const QJsonObject &m) {
        return m.value("topic") == topic && m.value("event") == "broadcast" &&
               m.value("payload").toObject().value("event") == userEvent;
    };
}

QJsonArray metasOf(const QJsonObject &presences, const QString &key)
{
    return presences.value(key).toObject().value("metas").toArray();
}

// The next presence diff on `topic` that lists `key` on `side` ("joins" or "leaves").
std::optional<QJsonObject> waitPresence(RealtimeTestClient &client, const QString &topic, const QString &side,
                                        const QString &key, int timeoutMs = RealtimeTestClient::kPatienceMs)
{
    return client.waitFor([&](const QJsonObject &m) {
        return m.value("topic") == topic && m.value("event") == "presence_diff" &&
               !metasOf(m.value("payload").toObject().value(side).toObject(), key).isEmpty();
    }, timeoutMs);
}

QUrl socketOf(const BackendProcess &process, const QString &vsn = "1.0.0")
{
    return RealtimeTestClient::socketUrl(process.url(), TestBackend::publishableKey(), vsn);
}

// Starts `process` and joins `client`, connected to it, to the channel `name` with its presence key.
void joinOnItsOwnProcess(BackendProcess &process, RealtimeTestClient &client, const QString &name, const QString &key)
{
    ASSERT_TRUE(process.start()) << process.output().toStdString();
    ASSERT_TRUE(client.open(socketOf(process)));
    ASSERT_EQ(status(client.join(name, channelConfig(false, key))), "ok");
}

// A table whose reads wait while the test holds it: a request the server is in the middle of.
class HeldReads {
public:
    HeldReads() : name(uniqueName("stop_held_")), m_admin(TestBackend::admin()), m_holder(TestBackend::admin())
    {
        m_admin->execScript(QStringLiteral("CREATE TABLE public.%1 (id int PRIMARY KEY);"
                                           "ALTER TABLE public.%1 ENABLE ROW LEVEL SECURITY;"
                                           "CREATE POLICY everyone ON public.%1 USING (true);"
                                           "INSERT INTO public.%1 VALUES (1);")
                                .arg(name)
                                .toUtf8());
    }
    ~HeldReads()
    {
        m_holder.reset();
        m_admin->exec(QStringLiteral("DROP TABLE public.%1").arg(name).toUtf8());
    }

    QByteArray request() const { return RawHttp::request("GET", "/rest/v1/" + name.toUtf8() + "?select=id"); }
    void hold()
    {
        m_holder->exec("BEGIN");
        m_holder->exec(QStringLiteral("LOCK TABLE public.%1 IN ACCESS EXCLUSIVE MODE").arg(name).toUtf8());
    }
    // Whether a read of the table waits for the lock.
    bool readWaits()
    {
        return m_admin->exec("SELECT count(*) FROM pg_locks WHERE relation = to_regclass($1) AND NOT granted",
                             {("public." + name).toUtf8()})
                   .value(0, 0) != "0";
    }
    void letGo() { m_holder->exec("ROLLBACK"); }

    const QString name;

private:
    std::unique_ptr<PgConnection> m_admin, m_holder;
};

bool waitUntil(const std::function<bool()> &holds, int timeoutMs = RealtimeTestClient::kPatienceMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!holds()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

bool refusesConnections(const BackendProcess &process)
{
    const QUrl url(process.url());
    QTcpSocket socket;
    socket.connectToHost(url.host(), quint16(url.port()));
    return !socket.waitForConnected(5000) && socket.error() == QAbstractSocket::ConnectionRefusedError;
}

} // namespace

TEST(RealtimeProcesses, BroadcastsReachEveryProcessOnceAndLargeOnesWhole)
{
    ZENTU_REQUIRE_BACKEND();
    const QString name = uniqueName("shop-");
    const QString topic = "realtime:" + name;
    std::array<RealtimeTestClient, 3> clients;   // the first also makes the application object
    RealtimeTestClient echoing, rawSender("2.0.0"), rawListener("2.0.0");
    std::array<BackendProcess, 3> processes;
    for (std::size_t i = 0; i < processes.size(); ++i) {
        ASSERT_TRUE(processes[i].start()) << processes[i].output().toStdString();
        ASSERT_TRUE(clients[i].open(socketOf(processes[i])));
        ASSERT_EQ(status(clients[i].join(name, channelConfig(false))), "ok");
    }
    ASSERT_TRUE(echoing.open(socketOf(processes[0])));
    ASSERT_EQ(status(echoing.join(name, channelConfig(true))), "ok");
    ASSERT_TRUE(rawSender.open(socketOf(processes[0], "2.0.0")));
    ASSERT_TRUE(rawListener.open(socketOf(processes[2], "2.0.0")));
    ASSERT_EQ(status(rawSender.join(name, channelConfig(false))), "ok");
    ASSERT_EQ(status(rawListener.join(name, channelConfig(false))), "ok");

    // Each client in turn speaks; every other one hears it, on whichever process.
    for (std::size_t from = 0; from < clients.size(); ++from) {
        SCOPED_TRACE(from);
        const QString event = QStringLiteral("hello-%1").arg(from);
        ASSERT_EQ(pushBroadcast(clients[from], name, event, {{"from", int(from)}}), "ok");
        for (std::size_t to = 0; to < clients.size(); ++to) {
            if (to == from)
                continue;
            const auto heard = clients[to].waitFor(broadcastEvent(topic, event));
            ASSERT_TRUE(heard) << "client " << to;
            EXPECT_EQ(heard->value("payload").toObject().value("payload").toObject().value("from").toInt(), int(from));
        }
    }

    // Far larger than a notification may carry: it still arrives whole.
    const QString bulk(20000, QLatin1Char('x'));
    ASSERT_EQ(pushBroadcast(clients[1], name, "bulk", {{"text", bulk}}), "ok");
    for (std::size_t to : {0, 2}) {
        const auto heard = clients[to].waitFor(broadcastEvent(topic, "bulk"));
        ASSERT_TRUE(heard) << "client " << to;
        EXPECT_EQ(heard->value("payload").toObject().value("payload").toObject().value("text").toString(), bulk);
    }

    // Raw bytes (a protocol 2.0.0 "user broadcast push": kind 3, the sizes of join_ref, ref,
    // topic, event and metadata, the encoding, then those) arrive as they were sent.
    const QByteArray joinRef = rawSender.joinRefOf(name).toUtf8(), ref = "9", topicBytes = topic.toUtf8();
    const QByteArray event = "raw", bytes("\x00\x01\xff", 3);
    QByteArray frame;
    frame.append(char(3)).append(char(joinRef.size())).append(char(ref.size())).append(char(topicBytes.size()));
    frame.append(char(event.size())).append(char(0)).append(char(0));
    rawSender.sendBinary(frame + joinRef + ref + topicBytes + event + bytes);
    const auto raw = rawListener.waitFor(broadcastEvent(topic, "raw"));
    ASSERT_TRUE(raw);
    EXPECT_EQ(QByteArray::fromBase64(raw->value("payload").toObject().value("bytes").toString().toLatin1()), bytes);

    // A channel that asked for its own broadcasts gets each once: its process passes over the
    // copy it sent the others. A broadcast from another process, sent after, shows that
    // everything before it has arrived.
    ASSERT_EQ(pushBroadcast(echoing, name, "echo", {}), "ok");
    ASSERT_TRUE(clients[2].waitFor(broadcastEvent(topic, "echo")));
    ASSERT_EQ(pushBroadcast(clients[2], name, "after-echo", {}), "ok");
    ASSERT_TRUE(echoing.waitFor(broadcastEvent(topic, "after-echo")));
    EXPECT_EQ(echoing.received(broadcastEvent(topic, "echo")).size(), 1);
    // Those that did not ask never hear themselves.
    for (std::size_t i = 0; i < clients.size(); ++i)
        EXPECT_TRUE(clients[i].received(broadcastEvent(topic, QStringLiteral("hello-%1").arg(i))).isEmpty()) << i;
}

TEST(RealtimeProcesses, PresenceIsSharedAndGoesWithAProcessThatDies)
{
    ZENTU_REQUIRE_BACKEND();
    const QString name = uniqueName("room-");
    const QString topic = "realtime:" + name;
    RealtimeTestClient asha, bilal, chitra, later;
    std::array<BackendProcess, 3> processes;
    ASSERT_NO_FATAL_FAILURE(joinOnItsOwnProcess(processes[0], asha, name, "asha"));
    ASSERT_NO_FATAL_FAILURE(joinOnItsOwnProcess(processes[1], bilal, name, "bilal"));

    ASSERT_EQ(pushPresence(asha, name, "track", {{"status", "online"}}), "ok");
    const auto ashaJoined = waitPresence(bilal, topic, "joins", "asha");
    ASSERT_TRUE(ashaJoined);
    const QString ashaRef =
        metasOf(ashaJoined->value("payload").toObject().value("joins").toObject(), "asha").at(0).toObject()
            .value("phx_ref").toString();

    // A process started after the track learns of it from the others.
    ASSERT_TRUE(processes[2].start()) << processes[2].output().toStdString();
    ASSERT_TRUE(chitra.open(socketOf(processes[2])));
    bool listed = false;
    for (int attempt = 0; attempt < 100 && !listed; ++attempt) {
        // The state comes with the join; until the others answered the new process it may be empty.
        const QJsonObject reply = chitra.join(name, channelConfig(false, "chitra"));
        ASSERT_EQ(status(reply), "ok");
        const auto state = chitra.waitFor(RealtimeTestClient::event(topic, "presence_state"));
        ASSERT_TRUE(state);
        const QJsonArray metas = metasOf(state->value("payload").toObject(), "asha");
        listed = metas.size() == 1 && metas.at(0).toObject().value("phx_ref").toString() == ashaRef &&
                 metas.at(0).toObject().value("status").toString() == "online";
        if (!listed) {
            ASSERT_TRUE(chitra.waitReply(chitra.push(topic, "phx_leave", {}, chitra.joinRefOf(name))));
            ASSERT_TRUE(chitra.waitFor(RealtimeTestClient::event(topic, "phx_close")));
        }
    }
    ASSERT_TRUE(listed);

    // A join and a leave on one process reach both others.
    ASSERT_EQ(pushPresence(bilal, name, "track", {{"status", "counter"}}), "ok");
    ASSERT_TRUE(waitPresence(asha, topic, "joins", "bilal"));
    ASSERT_TRUE(waitPresence(chitra, topic, "joins", "bilal"));
    ASSERT_EQ(pushPresence(asha, name, "untrack"), "ok");
    for (RealtimeTestClient *client : {&bilal, &chitra}) {
        const auto left = waitPresence(*client, topic, "leaves", "asha");
        ASSERT_TRUE(left);
        EXPECT_EQ(metasOf(left->value("payload").toObject().value("leaves").toObject(), "asha").at(0).toObject()
                      .value("phx_ref").toString(), ashaRef);
    }

    // Bilal's process dies without a word: the others see his presence leave.
    processes[1].kill();
    for (RealtimeTestClient *client : {&asha, &chitra}) {
        const auto gone = waitPresence(*client, topic, "leaves", "bilal", kDeathPatienceMs);
        ASSERT_TRUE(gone);
        EXPECT_EQ(metasOf(gone->value("payload").toObject().value("leaves").toObject(), "bilal").at(0).toObject()
                      .value("status").toString(), "counter");
    }
    ASSERT_TRUE(later.open(socketOf(processes[0])));
    ASSERT_EQ(status(later.join(name, channelConfig(false, "later"))), "ok");
    const auto state = later.waitFor(RealtimeTestClient::event(topic, "presence_state"));
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->value("payload").toObject().isEmpty());
}

// A process that is stopped (not one that dies) tells the others before it ends: its clients'
// presences leave at once, well before its silence would give it up.
TEST(RealtimeProcesses, PresenceGoesAtOnceWithAProcessThatIsStopped)
{
    ZENTU_REQUIRE_BACKEND();
    const QString name = uniqueName("shop-");
    const QString topic = "realtime:" + name;
    RealtimeTestClient asha, bilal;
    std::array<BackendProcess, 2> processes;
    ASSERT_NO_FATAL_FAILURE(joinOnItsOwnProcess(processes[0], asha, name, "asha"));
    ASSERT_NO_FATAL_FAILURE(joinOnItsOwnProcess(processes[1], bilal, name, "bilal"));
    ASSERT_EQ(pushPresence(bilal, name, "track", {{"status", "counter"}}), "ok");
    ASSERT_TRUE(waitPresence(asha, topic, "joins", "bilal"));

    // Asked, not waited for: the stopping process lingers until Bilal's client has read its close
    // frame, which this thread must be free to do.
    processes[1].askToStop();
    EXPECT_TRUE(waitPresence(asha, topic, "leaves", "bilal", RealtimePeers::kSilenceMs / 2));
    EXPECT_TRUE(bilal.waitClosed());
    EXPECT_TRUE(processes[1].waitEnded(kProcessPatienceMs)) << processes[1].output().toStdString();
}

// A stopped process takes no more connections and answers what it holds before it ends; its
// clients get a close frame, and the other processes drop its presences at once, not after its
// silence, while it still finishes its requests.
TEST(RealtimeProcesses, AStoppedProcessFinishesItsRequestsClosesItsSocketsAndItsPresencesLeaveAtOnce)
{
    ZENTU_REQUIRE_BACKEND();
    const QString name = uniqueName("shop-");
    const QString topic = "realtime:" + name;
    HeldReads held;
    // Nothing but the test's own steps decides when the held read ends.
    const QList<QPair<QString, QString>> patient{{"ZENTU_STOP_GRACE_MS", "600000"},
                                                 {"ZENTU_REST_STATEMENT_TIMEOUT_MS", "600000"}};
    RealtimeTestClient asha, bilal, chitra;
    std::array<BackendProcess, 3> processes{BackendProcess(patient), BackendProcess(patient), BackendProcess(patient)};
    ASSERT_NO_FATAL_FAILURE(joinOnItsOwnProcess(processes[0], asha, name, "asha"));
    ASSERT_NO_FATAL_FAILURE(joinOnItsOwnProcess(processes[1], bilal, name, "bilal"));
    ASSERT_NO_FATAL_FAILURE(joinOnItsOwnProcess(processes[2], chitra, name, "chitra"));
    ASSERT_EQ(pushPresence(bilal, name, "track", {{"status", "counter"}}), "ok");
    ASSERT_TRUE(waitPresence(asha, topic, "joins", "bilal"));
    ASSERT_TRUE(waitPresence(chitra, topic, "joins", "bilal"));

    BackendProcess &stopped = processes[1];
    RawHttp idle(stopped.url());
    ASSERT_EQ(idle.send(held.request()) ? idle.read().status : 0, 200);
    held.hold();
    std::optional<RawHttp> busy(std::in_place, stopped.url());
    ASSERT_TRUE(busy->send(held.request()));
    ASSERT_TRUE(waitUntil([&] { return held.readWaits(); }));

    stopped.askToStop();
    EXPECT_TRUE(waitUntil([&] { return refusesConnections(stopped); }));
    EXPECT_TRUE(idle.closedByServer(RealtimeTestClient::kPatienceMs)) << "a connection without a request stays open";
    ASSERT_TRUE(bilal.waitClosed());
    EXPECT_EQ(bilal.closeCode(), QWebSocketProtocol::CloseCodeGoingAway) << bilal.closeReason().toStdString();
    for (RealtimeTestClient *client : {&asha, &chitra}) {
        const auto gone = waitPresence(*client, topic, "leaves", "bilal", RealtimePeers::kSilenceMs / 2);
        ASSERT_TRUE(gone);
        EXPECT_EQ(metasOf(gone->value("payload").toObject().value("leaves").toObject(), "bilal").at(0).toObject()
                      .value("status").toString(), "counter");
    }

    held.letGo();
    const RawReply answer = busy->read(RealtimeTestClient::kPatienceMs);
    EXPECT_EQ(answer.status, 200) << answer.head.toStdString();
    EXPECT_EQ(answer.body, R"([{"id":1}])");
    EXPECT_EQ(answer.header("connection"), "close");
    busy.reset();
    EXPECT_TRUE(stopped.waitEnded(kProcessPatienceMs)) << stopped.output().toStdString();

    // The others go on as before.
    ASSERT_EQ(pushBroadcast(asha, name, "after-stop", {}), "ok");
    EXPECT_TRUE(chitra.waitFor(broadcastEvent(topic, "after-stop")));
}

// A request that outlasts the stop's grace does not keep the process from ending.
TEST(RealtimeProcesses, AStoppedProcessEndsAfterItsGraceWhateverItStillHolds)
{
    ZENTU_REQUIRE_BACKEND();
    HeldReads held;
    BackendProcess process({{"ZENTU_STOP_GRACE_MS", "500"}, {"ZENTU_REST_STATEMENT_TIMEOUT_MS", "600000"}});
    ASSERT_TRUE(process.start()) << process.output().toStdString();
    held.hold();
    RawHttp busy(process.url());
    ASSERT_TRUE(busy.send(held.request()));
    ASSERT_TRUE(waitUntil([&] { return held.readWaits(); }));

    process.askToStop();
    EXPECT_TRUE(process.waitEnded(kProcessPatienceMs)) << process.output().toStdString();
    EXPECT_TRUE(busy.closedByServer(RealtimeTestClient::kPatienceMs));
    held.letGo();
}

TEST(RealtimeProcesses, TeamAnnouncementsReachEveryProcessAndRightsAreCheckedWhereReceived)
{
    ZENTU_REQUIRE_BACKEND();
    RealtimeFixtures::ensureTables();
    const QString owner = TestBackend::createUser(), member = TestBackend::createUser();
    const QString removedA = TestBackend::createUser(), removedB = TestBackend::createUser();
    const QString business = RealtimeFixtures::createBusiness(owner);
    for (const QString &user : {member, removedA, removedB})
        RealtimeFixtures::addMember(business, user);
    const QString name = "business_" + business;
    const QString topic = "realtime:" + name;

    // The owner on the first process; a member who stays, and one who will be removed, on each other.
    RealtimeTestClient ownerClient, memberClient, removedOnSecond, removedOnThird;
    std::array<BackendProcess, 3> processes;
    for (BackendProcess &process : processes)
        ASSERT_TRUE(process.start()) << process.output().toStdString();
    const struct {
        RealtimeTestClient *client;
        int process;
        QString user;
    } seats[] = {{&ownerClient, 0, owner}, {&memberClient, 1, member}, {&removedOnSecond, 1, removedA},
                 {&removedOnThird, 2, removedB}};
    for (const auto &seat : seats) {
        ASSERT_TRUE(seat.client->open(socketOf(processes[seat.process])));
        const QJsonObject config = channelConfig(false, seat.user, true);
        ASSERT_EQ(status(seat.client->join(name, config, TestBackend::tokenFor(seat.user))), "ok");
    }

    // The database announces a newcomer; every process hears it and tells its members.
    RealtimeFixtures::addMember(business, TestBackend::createUser());
    for (const auto &seat : seats) {
        const auto heard = seat.client->waitFor(RealtimeTestClient::event(topic, "broadcast"));
        ASSERT_TRUE(heard) << seat.user.toStdString();
        EXPECT_EQ(heard->value("payload").toObject().value("event").toString(), "team_change");
    }

    // Removed quietly: nobody told them, so only the receiving processes' checks keep them out.
    RealtimeFixtures::setMemberStatus(business, removedA, "revoked", true);
    RealtimeFixtures::setMemberStatus(business, removedB, "revoked", true);

    // A presence: the member hears it; each removed one hears nothing of it and loses the topic.
    ASSERT_EQ(pushPresence(ownerClient, name, "track", {{"screen", "invoices"}}), "ok");
    ASSERT_TRUE(waitPresence(memberClient, topic, "joins", owner));
    for (RealtimeTestClient *removed : {&removedOnSecond, &removedOnThird}) {
        const auto closed = removed->waitFor(RealtimeTestClient::event(topic, "phx_close"));
        ASSERT_TRUE(closed);
        const auto system = removed->waitFor(RealtimeTestClient::event(topic, "system"));
        ASSERT_TRUE(system);
        EXPECT_EQ(system->value("payload").toObject().value("status").toString(), "error");
        EXPECT_TRUE(removed->received(RealtimeTestClient::event(topic, "presence_diff")).isEmpty());
    }

    // A broadcast after it reaches the member only.
    ASSERT_EQ(pushBroadcast(ownerClient, name, "team_change", {{"action", "member_removed"}}), "ok");
    const auto heard = memberClient.waitFor(RealtimeTestClient::event(topic, "broadcast"));
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->value("payload").toObject().value("payload").toObject().value("action").toString(),
              "member_removed");
    for (RealtimeTestClient *removed : {&removedOnSecond, &removedOnThird}) {
        ASSERT_TRUE(removed->waitReply(removed->push("phoenix", "heartbeat", {})));
        EXPECT_TRUE(removed->received(RealtimeTestClient::event(topic, "broadcast")).isEmpty());
    }
    // A removed member cannot speak on the topic through their own process either.
    RealtimeTestClient again;
    ASSERT_TRUE(again.open(socketOf(processes[2])));
    EXPECT_EQ(status(again.join(name, channelConfig(false, removedB, true), TestBackend::tokenFor(removedB))), "error");
}

TEST(RealtimeProcesses, AProcessThatLostItsLineAsksAgainForWhatItMissed)
{
    ZENTU_REQUIRE_BACKEND();
    const QString name = uniqueName("room-");
    const QString topic = "realtime:" + name;
    RealtimeTestClient asha, bilal;
    std::array<BackendProcess, 2> processes;
    for (BackendProcess &process : processes)
        ASSERT_TRUE(process.start()) << process.output().toStdString();
    ASSERT_TRUE(asha.open(socketOf(processes[0])));
    ASSERT_TRUE(bilal.open(socketOf(processes[1])));
    ASSERT_EQ(status(asha.join(name, channelConfig(false, "asha"))), "ok");
    ASSERT_EQ(status(bilal.join(name, channelConfig(false, "bilal"))), "ok");

    // The second process's line to the others is cut; a presence tracked meanwhile reaches it
    // once it listens again and asks the others for theirs.
    const PgResult cut = TestBackend::admin()->exec(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = $1",
        {"zentu realtime peers " + QByteArray::number(processes[1].pid())});
    ASSERT_EQ(cut.rows(), 1);
    ASSERT_EQ(pushPresence(asha, name, "track", {{"status", "online"}}), "ok");
    ASSERT_TRUE(waitPresence(bilal, topic, "joins", "asha"));

    // And what is said after reaches it as before.
    bool heard = false;
    for (int attempt = 0; attempt < 40 && !heard; ++attempt) {
        const QString event = QStringLiteral("after-cut-%1").arg(attempt);
        ASSERT_EQ(pushBroadcast(asha, name, event, {}), "ok");
        heard = bilal.waitFor(broadcastEvent(topic, event), 500).has_value();
    }
    EXPECT_TRUE(heard);
}
