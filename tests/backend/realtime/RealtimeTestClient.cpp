/*
 * Drives a QWebSocket from test code that has no event loop of its own. Every wait goes through
 * spinUntil, which pumps Qt events, so the socket's signals reach onText and onBinary while the
 * caller blocks. Both turn what arrives into objects with the same keys and append them to
 * m_inbox, from which waitFor removes the first match and received only copies. push numbers
 * outgoing messages from m_nextRef, and join waits for the reply carrying its number. Nothing new
 * enters the inbox unless events are pumped, so a test should wait before it looks at received.
 */
#include "RealtimeTestClient.h"

#include "TestBackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QThread>
#include <QUrlQuery>

namespace {

void ensureApplication()
{
    // Qt allows one application object per process, so one made elsewhere is reused.
    if (QCoreApplication::instance())
        return;
    // QCoreApplication keeps references to argc and argv, so they are static and outlive this
    // call.
    static int argc = 1;
    static char name[] = "backend_realtime_tests";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// An empty ref goes out as JSON null, not as an empty string.
QJsonValue refValue(const QString &ref) { return ref.isEmpty() ? QJsonValue() : QJsonValue(ref); }

} // namespace

QUrl RealtimeTestClient::socketUrl(const QString &baseUrl, const QByteArray &apiKey, const QString &vsn,
                                   const QString &path)
{
    QUrl url(baseUrl);
    // Only scheme, path and query are replaced; host and port come through from baseUrl.
    url.setScheme("ws");
    url.setPath(path);
    QUrlQuery query;
    query.addQueryItem("apikey", QString::fromUtf8(apiKey));
    query.addQueryItem("vsn", vsn);
    url.setQuery(query);
    return url;
}

RealtimeTestClient::RealtimeTestClient(const QString &vsn) : m_vsn(vsn)
{
    ensureApplication();
    // The socket needs the application object for its events, so ensureApplication comes first.
    m_socket = std::make_unique<QWebSocket>();
    m_socket->setMaxAllowedIncomingMessageSize(64 * 1024 * 1024);
    // The handlers may capture this: the client owns the socket, and its unique_ptr member and
    // declared destructor keep it from being copied or moved.
    QObject::connect(m_socket.get(), &QWebSocket::textMessageReceived, [this](const QString &text) { onText(text); });
    QObject::connect(m_socket.get(), &QWebSocket::binaryMessageReceived,
                     [this](const QByteArray &frame) { onBinary(frame); });
}

RealtimeTestClient::~RealtimeTestClient()
{
    if (m_socket->state() == QAbstractSocket::ConnectedState) {
        // close() only starts the closing handshake, so events are pumped for up to a second to
        // let it finish before the socket is destroyed.
        m_socket->close();
        spinUntil([this] { return m_socket->state() == QAbstractSocket::UnconnectedState; }, 1000);
    }
}

bool RealtimeTestClient::spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    // `done` may take what it finds, so it is asked once per round.
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // Events are pumped before `done` is asked and the clock is read last, so even a timeout
        // of 0 gives one full round, and a message arriving in the final round still counts.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done())
            return true;
        if (timer.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(1);
    }
}

bool RealtimeTestClient::open(const QUrl &url, int timeoutMs, const QList<QPair<QByteArray, QByteArray>> &headers)
{
    // Waits for the handshake's outcome: a refused socket may be closed right after it opens.
    bool settled = false;
    // Connected before open() so that neither signal can be missed. The lambdas refer to a local
    // variable, hence the disconnects before returning.
    const auto connected = QObject::connect(m_socket.get(), &QWebSocket::connected, [&] { settled = true; });
    const auto disconnected = QObject::connect(m_socket.get(), &QWebSocket::disconnected, [&] { settled = true; });
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    m_socket->open(request);
    spinUntil([&] { return settled; }, timeoutMs);
    QObject::disconnect(connected);
    QObject::disconnect(disconnected);
    // The socket's state decides, not `settled`, which a disconnect sets too.
    return isOpen();
}

bool RealtimeTestClient::open()
{
    return open(socketUrl(TestBackend::url(), TestBackend::publishableKey(), m_vsn));
}

bool RealtimeTestClient::isOpen() const { return m_socket->state() == QAbstractSocket::ConnectedState; }

bool RealtimeTestClient::waitClosed(int timeoutMs)
{
    return spinUntil([this] { return m_socket->state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
}

QString RealtimeTestClient::push(const QString &topic, const QString &event, const QJsonObject &payload,
                                 const QString &joinRef)
{
    const QString ref = QString::number(++m_nextRef);
    QByteArray text;
    // Version 2.0.0 sends a positional array, whose order onText relies on when reading; other
    // versions send a keyed object.
    if (m_vsn == QLatin1String("2.0.0"))
        text = QJsonDocument(QJsonArray{refValue(joinRef), ref, topic, event, payload}).toJson(QJsonDocument::Compact);
    else
        text = QJsonDocument(QJsonObject{{"topic", topic}, {"event", event}, {"payload", payload}, {"ref", ref},
                                         {"join_ref", refValue(joinRef)}})
                   .toJson(QJsonDocument::Compact);
    m_socket->sendTextMessage(QString::fromUtf8(text));
    // Writes the buffered data now, as the caller may not pump events for a while.
    m_socket->flush();
    return ref;
}

void RealtimeTestClient::sendBinary(const QByteArray &frame)
{
    m_socket->sendBinaryMessage(frame);
    m_socket->flush();
}

QJsonObject RealtimeTestClient::join(const QString &name, const QJsonObject &config, const QByteArray &accessToken)
{
    const QString topic = "realtime:" + name;
    QJsonObject payload{{"config", config}};
    if (!accessToken.isEmpty())
        payload.insert("access_token", QString::fromUtf8(accessToken));
    // Phoenix clients use the join's ref as the channel's join_ref.
    const QString ref = QString::number(m_nextRef + 1);
    // The ref is predicted as m_nextRef + 1 and push then increments to the same number: with
    // m_nextRef at 4 both give "5". No other push may come between. It is stored before the reply,
    // so a refused join leaves its ref here too.
    m_joinRefs.insert(name, ref);
    push(topic, "phx_join", payload, ref);
    const auto reply = waitReply(ref);
    return reply ? reply->value("payload").toObject() : QJsonObject();
}

QJsonObject RealtimeTestClient::joinChanges(const QString &name, const QString &table, const QString &filter,
                                            const QByteArray &accessToken)
{
    QJsonObject change{{"event", "*"}, {"schema", "public"}, {"table", table}};
    if (!filter.isEmpty())
        change.insert("filter", filter);
    const QJsonObject config{{"broadcast", QJsonObject{{"self", false}, {"ack", false}}},
                             {"presence", QJsonObject{{"key", ""}}},
                             {"postgres_changes", QJsonArray{change}},
                             {"private", false}};
    return join(name, config, accessToken);
}

// An unknown name gives an empty string, which push sends as a null join_ref.
QString RealtimeTestClient::joinRefOf(const QString &name) const { return m_joinRefs.value(name); }

std::optional<QJsonObject> RealtimeTestClient::waitReply(const QString &ref, int timeoutMs)
{
    return waitFor([ref](const QJsonObject &message) {
        return message.value("event").toString() == "phx_reply" && message.value("ref").toString() == ref;
    }, timeoutMs);
}

std::optional<QJsonObject> RealtimeTestClient::waitFor(const Match &match, int timeoutMs)
{
    std::optional<QJsonObject> found;
    spinUntil([&] {
        // Scans from the oldest message, including those that arrived before the call. Messages
        // that do not match stay in the inbox for later waits.
        for (int i = 0; i < m_inbox.size(); ++i) {
            if (match(m_inbox.at(i))) {
                found = m_inbox.takeAt(i);
                return true;
            }
        }
        return false;
    }, timeoutMs);
    return found;
}

QList<QJsonObject> RealtimeTestClient::received(const Match &match) const
{
    QList<QJsonObject> result;
    for (const QJsonObject &message : m_inbox)
        if (match(message))
            result.append(message);
    return result;
}

RealtimeTestClient::Match RealtimeTestClient::event(const QString &topic, const QString &event)
{
    // Captures copies, since the returned matcher outlives the arguments.
    return [topic, event](const QJsonObject &message) {
        return message.value("topic").toString() == topic && message.value("event").toString() == event;
    };
}

void RealtimeTestClient::onText(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (document.isArray()) {
        const QJsonArray array = document.array();
        m_inbox.append(QJsonObject{{"join_ref", array.at(0)}, {"ref", array.at(1)}, {"topic", array.at(2)},
                                   {"event", array.at(3)}, {"payload", array.at(4)}});
    } else {
        m_inbox.append(document.object());
    }
}

void RealtimeTestClient::onBinary(const QByteArray &frame)
{
    // A "user broadcast": kind 4, topic size, event size, metadata size, encoding, texts, payload.
    if (frame.size() < 5 || quint8(frame.at(0)) != 4)
        return;
    // The casts matter where char is signed: a size of 200 would otherwise read as -56. Sizes
    // count bytes, so the frame is cut before UTF-8 decoding.
    const int topicSize = quint8(frame.at(1)), eventSize = quint8(frame.at(2)), metaSize = quint8(frame.at(3));
    const bool json = quint8(frame.at(4)) == 1;
    int offset = 5;
    const QString topic = QString::fromUtf8(frame.mid(offset, topicSize));
    offset += topicSize;
    const QString userEvent = QString::fromUtf8(frame.mid(offset, eventSize));
    // Metadata is skipped. With sizes 10, 4 and 2 the event starts at 15 and the payload at 5 + 10
    // + 4 + 2 = 21.
    offset += eventSize + metaSize;
    const QByteArray body = frame.mid(offset);
    // The sender's event name sits inside the payload; the outer event is "broadcast", which is
    // what a matcher from event() must name.
    QJsonObject payload{{"type", "broadcast"}, {"event", userEvent}, {"binary", !json}};
    if (json)
        payload.insert("payload", QJsonDocument::fromJson(body).object());
    else
        payload.insert("bytes", QString::fromLatin1(body.toBase64()));
    m_inbox.append(QJsonObject{{"topic", topic}, {"event", "broadcast"}, {"payload", payload}});
}
