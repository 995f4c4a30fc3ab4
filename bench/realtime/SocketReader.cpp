/*
 * Runs a set of websockets on one thread and records when each table change reaches them. Work is
 * posted to an object living in that thread, so sockets are created, read and destroyed there,
 * while counters and mutex-guarded lists carry the results to the caller. Each socket sends its
 * join once connected, and its messages are then sorted into join replies, changes and errors.
 * Stopping ends the thread for good, but leaves the results readable.
 */
#include "SocketReader.h"

#include <QJsonDocument>
#include <chrono>

SocketReader::SocketReader()
{
    m_thread.start();
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
}

SocketReader::~SocketReader()
{
    stop();
}

// Wall-clock time, so stamps taken on different threads share one epoch and can be subtracted.
qint64 SocketReader::nowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void SocketReader::open(const QUrl &url, const std::vector<QJsonObject> &joins)
{
    // The lambda copies url and joins because it runs later in the reader's thread, possibly after
    // the caller's arguments are gone.
    QMetaObject::invokeMethod(m_context, [this, url, joins] {
        for (const QJsonObject &join : joins) {
            auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, m_context);
            const QString text = QString::fromUtf8(QJsonDocument(join).toJson(QJsonDocument::Compact));
            QObject::connect(socket, &QWebSocket::connected, m_context, [this, socket, text] {
                ++m_opened;
                socket->sendTextMessage(text);
            });
            QObject::connect(socket, &QWebSocket::textMessageReceived, m_context,
                             [this](const QString &message) { onMessage(message); });
            QObject::connect(socket, &QWebSocket::disconnected, m_context, [this, socket] {
                std::lock_guard lock(m_mutex);
                if (!m_stopping)
                    m_closeReasons << QStringLiteral("%1 %2").arg(int(socket->closeCode())).arg(socket->closeReason());
            });
            socket->open(url);
            m_sockets.push_back(socket);
        }
    });
}

void SocketReader::stop()
{
    if (!m_thread.isRunning())
        return;
    {
        // Set before the aborts so that the disconnects they cause are not listed as closes by the
        // server. The lock must be released before the blocking call below, as the disconnected
        // handler takes it too.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    QMetaObject::invokeMethod(m_context, [this] {
        for (QWebSocket *socket : m_sockets)
            socket->abort();
        // Deletes the sockets as well, being their parent; the pointers in m_sockets dangle until
        // the clear.
        delete m_context;
        m_context = nullptr;
        m_sockets.clear();
    }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QStringList SocketReader::closeReasons() const
{
    std::lock_guard lock(m_mutex);
    return m_closeReasons;
}

std::vector<SocketReader::Arrival> SocketReader::takeArrivals()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_arrivals, {});
}

void SocketReader::onMessage(const QString &text)
{
    // Stamped before parsing, so the JSON work for this message does not count as latency.
    const qint64 arrived = nowMicros();
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString event = message.value("event").toString();
    if (event == QLatin1String("phx_reply") && message.value("ref").toString() == QLatin1String("1")) {
        if (message.value("payload").toObject().value("status").toString() == QLatin1String("ok"))
            ++m_joined;
        else
            ++m_refused;
    } else if (event == QLatin1String("postgres_changes")) {
        const QJsonObject record =
            message.value("payload").toObject().value("data").toObject().value("record").toObject();
        std::lock_guard lock(m_mutex);
        // A record without a numeric seq is kept as -1.
        m_arrivals.push_back({record.value("seq").toInt(-1), arrived});
        ++m_changes;
    } else if (event == QLatin1String("system")) {
        const QJsonObject payload = message.value("payload").toObject();
        if (payload.value("status").toString() == QLatin1String("error")) {
            const QString reason = payload.value("message").toString();
            std::lock_guard lock(m_mutex);
            m_closeReasons << reason;
        }
    }
}
