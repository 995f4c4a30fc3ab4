// bench_peers: how long a broadcast takes to reach listeners on the sender's own zentu-backend
// process and on the other processes serving the same database (passed on with NOTIFY), for a
// small payload and for one too large for a notification (passed on through a table row).
//   bench_peers [listeners-per-process=50] [messages=200] [interval-ms=20]
// Reads ZENTU_BENCH_URLS (the processes' addresses, comma-separated; the sender uses the first)
// and ZENTU_BENCH_KEY (bench/run-peers.sh sets them up).
#include "LatencyStats.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Listeners and sender join this same topic, which is what routes the sender's broadcasts to them.
const QString kTopic = QStringLiteral("realtime:bench-peers");

QUrl socketUrl(const QString &baseUrl, const QString &key)
{
    // Scheme, path and query are replaced while host and port are kept, so the addresses can be
    // given in their plain HTTP form.
    QUrl url(baseUrl);
    url.setScheme("ws");
    url.setPath("/realtime/v1/websocket");
    url.setQuery(QUrlQuery{{"apikey", key}, {"vsn", "1.0.0"}});
    return url;
}

QString frame(const QString &ref, const QString &event, const QJsonObject &payload)
{
    // The same ref also serves as join_ref. The join uses 1, which the listeners look for in the
    // reply.
    const QJsonObject message{{"join_ref", ref}, {"ref", ref}, {"topic", kTopic}, {"event", event}, {"payload", payload}};
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

// Spins the event loop until `done` or the time is up; answers whether it was done.
bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    // Asked once more after the loop, so something that arrived in the last pass before the
    // deadline still counts as done.
    return done();
}

// Waits in an event loop of its own rather than sleeping: sockets and listeners share this thread,
// so deliveries are received and timed during the pause.
void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Listener {
    std::unique_ptr<QWebSocket> socket;
    // Index into the address list. 0 is the process the sender is connected to, and decides
    // whether a latency counts as local or remote.
    int process = 0;
    bool joined = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    // Empty parts are dropped, so a trailing comma does not count as another process.
    const QStringList urls = qEnvironmentVariable("ZENTU_BENCH_URLS").split(',', Qt::SkipEmptyParts);
    const QString key = qEnvironmentVariable("ZENTU_BENCH_KEY");
    const int perProcess = app.arguments().value(1, "50").toInt();
    const int messages = app.arguments().value(2, "200").toInt();
    const int intervalMs = app.arguments().value(3, "20").toInt();
    // Two addresses are the least that give the other-processes figures any samples. Text that is
    // not a number reads as 0, which is refused for listeners and messages. An interval of 0 is
    // accepted and sends as fast as the event loop turns.
    if (urls.size() < 2 || key.isEmpty() || perProcess <= 0 || messages <= 0 || intervalMs < 0) {
        QTextStream(stderr) << "usage: bench/run-peers.sh [listeners-per-process] [messages] [interval-ms]" << Qt::endl;
        return 1;
    }

    // One clock stamps both sending and arrival, which is possible because both ends live in this
    // process. No clocks of different machines have to agree.
    QElapsedTimer clock;
    clock.start();
    // With self off, the sender gets no copy of its own broadcast, so the deliveries to expect are
    // those of the listeners alone.
    const QJsonObject join{{"config", QJsonObject{{"broadcast", QJsonObject{{"self", false}}},
                                                  {"presence", QJsonObject{{"key", ""}}},
                                                  {"postgres_changes", QJsonArray{}}}}};
    // Latencies by message, for the listeners of the sender's process and of the others.
    std::vector<double> sentAtMs;
    LatencyStats local, remote;
    qint64 heard = 0;
    std::vector<Listener> listeners;
    listeners.reserve(size_t(urls.size() * perProcess));   // each socket's handlers hold its entry
    for (int process = 0; process < urls.size(); ++process) {
        for (int i = 0; i < perProcess; ++i) {
            Listener &listener = listeners.emplace_back();
            listener.process = process;
            listener.socket = std::make_unique<QWebSocket>();
            listener.socket->setMaxAllowedIncomingMessageSize(64 * 1024 * 1024);
            // Plain pointers for the handlers to capture by value: the loop's reference ends with
            // each pass, while the socket and its entry stay where they are.
            QWebSocket *socket = listener.socket.get();
            Listener *self = &listener;
            // The join can go out once the connection stands, so it is sent from this handler and
            // not right after open().
            QObject::connect(socket, &QWebSocket::connected, [socket, join] {
                socket->sendTextMessage(frame("1", "phx_join", join));
            });
            QObject::connect(socket, &QWebSocket::textMessageReceived, [&, self](const QString &text) {
                const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
                const QString event = message.value("event").toString();
                const QJsonObject payload = message.value("payload").toObject();
                // Ref 1 marks the answer to the join. A refusal leaves joined false, and the wait
                // below then runs into its time limit.
                if (event == QLatin1String("phx_reply") && message.value("ref").toString() == QLatin1String("1")) {
                    self->joined = payload.value("status") == QLatin1String("ok");
                } else if (event == QLatin1String("broadcast")) {
                    // Taken when this thread gets to the message, so time spent behind other
                    // listeners' messages in the same event loop is part of the latency.
                    const double now = double(clock.nsecsElapsed()) / 1e6;
                    // The frame's payload wraps the broadcast, whose own payload carries the
                    // number. A missing number reads as -1 and is dropped by the check below.
                    const int index = payload.value("payload").toObject().value("i").toInt(-1);
                    if (index < 0 || index >= int(sentAtMs.size()))
                        return;
                    (self->process == 0 ? local : remote).add(now - sentAtMs[size_t(index)]);
                    ++heard;
                }
            });
        }
    }
    // Opened after the handlers of the whole list are in place, so no connection or reply can come
    // before something listens for it.
    for (Listener &listener : listeners)
        listener.socket->open(socketUrl(urls.at(listener.process), key));
    QWebSocket sender;
    QObject::connect(&sender, &QWebSocket::connected, [&] { sender.sendTextMessage(frame("1", "phx_join", join)); });
    sender.open(socketUrl(urls.at(0), key));
    const auto allJoined = [&] {
        return std::all_of(listeners.begin(), listeners.end(), [](const Listener &l) { return l.joined; });
    };
    // A partial set of listeners would make the delivered count meaningless, so the bench stops
    // instead of measuring with fewer.
    if (!spinUntil(allJoined, 60000)) {
        QTextStream(stderr) << "not every listener could join" << Qt::endl;
        return 1;
    }

    out << "broadcast from a client of process 1 to " << perProcess << " listeners on each of " << urls.size()
        << " processes, " << messages << " messages, one every " << intervalMs << " ms" << Qt::endl;
    for (const int padBytes : {100, 20000}) {
        // Samples and counts start afresh for each payload size, so a row describes that size
        // alone.
        sentAtMs.clear();
        local = {};
        remote = {};
        heard = 0;
        const QString pad(padBytes, QLatin1Char('x'));
        for (int i = 0; i < messages; ++i) {
            // Pushed before the send, so the entry exists when the first delivery looks it up by
            // message number.
            sentAtMs.push_back(double(clock.nsecsElapsed()) / 1e6);
            const QJsonObject broadcast{{"type", "broadcast"}, {"event", "bench"},
                                        {"payload", QJsonObject{{"i", i}, {"pad", pad}}}};
            // Ref 1 belongs to the join, so message 0 goes out with ref 2.
            sender.sendTextMessage(frame(QString::number(i + 2), "broadcast", broadcast));
            pause(intervalMs);
        }
        // With two processes, 50 listeners on each and 200 messages, that is 200 * 100 = 20,000
        // deliveries.
        const qint64 expected = qint64(messages) * qint64(listeners.size());
        // Deliveries still missing after 20 s are given up. The row then shows fewer delivered
        // than expected, and the percentiles cover those that came.
        spinUntil([&] { return heard >= expected; }, 20000);
        out << QStringLiteral("  payload %1 bytes: same process p50 %2 ms p99 %3 ms | other processes p50 %4 ms "
                              "p99 %5 ms | delivered %6 of %7")
                   .arg(padBytes, 6)
                   .arg(local.percentile(50), 0, 'f', 2)
                   .arg(local.percentile(99), 0, 'f', 2)
                   .arg(remote.percentile(50), 0, 'f', 2)
                   .arg(remote.percentile(99), 0, 'f', 2)
                   .arg(heard)
                   .arg(expected)
            << Qt::endl;
    }
    return 0;
}
