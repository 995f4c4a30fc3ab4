#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <QWebSocket>
#include <functional>
#include <memory>
#include <optional>

// A blocking realtime websocket client for tests: speaks the Phoenix protocol in either
// serialisation and keeps every message it receives (as {topic, event, payload, ref, join_ref}
// objects, binary broadcasts decoded the same way) until a test takes it.
class RealtimeTestClient {
public:
    using Match = std::function<bool(const QJsonObject &message)>;
    // How long a wait lasts before the case fails. Waits end as soon as their state is reached,
    // so this only needs to outlast a busy machine.
    static constexpr int kPatienceMs = 20000;

    // The socket address of a server at `baseUrl` (http://host:port) with the given key.
    static QUrl socketUrl(const QString &baseUrl, const QByteArray &apiKey, const QString &vsn = "1.0.0",
                          const QString &path = "/realtime/v1/websocket");

    explicit RealtimeTestClient(const QString &vsn = "1.0.0");
    ~RealtimeTestClient();

    // `headers` go with the handshake.
    bool open(const QUrl &url, int timeoutMs = kPatienceMs, const QList<QPair<QByteArray, QByteArray>> &headers = {});
    // Opens the test server's socket with the publishable key.
    bool open();
    bool isOpen() const;
    // Waits until the server closes the socket.
    bool waitClosed(int timeoutMs = kPatienceMs);
    // What the server's close frame said, once the socket is closed.
    QWebSocketProtocol::CloseCode closeCode() const { return m_socket->closeCode(); }
    QString closeReason() const { return m_socket->closeReason(); }

    // Sends a message; answers its ref.
    QString push(const QString &topic, const QString &event, const QJsonObject &payload, const QString &joinRef = {});
    void sendBinary(const QByteArray &frame);

    // phx_join of "realtime:<name>"; answers the reply's payload ({status, response}) or an empty object.
    QJsonObject join(const QString &name, const QJsonObject &config, const QByteArray &accessToken = {});
    // Joins a channel listening to every change of `table` with `filter`.
    QJsonObject joinChanges(const QString &name, const QString &table, const QString &filter,
                            const QByteArray &accessToken);
    QString joinRefOf(const QString &name) const;

    std::optional<QJsonObject> waitReply(const QString &ref, int timeoutMs = kPatienceMs);
    // Takes the first received message that `match` accepts, waiting up to `timeoutMs`.
    std::optional<QJsonObject> waitFor(const Match &match, int timeoutMs = kPatienceMs);
    // Every message received so far that `match` accepts (kept).
    QList<QJsonObject> received(const Match &match) const;

    static Match event(const QString &topic, const QString &event);

private:
    void onText(const QString &text);
    void onBinary(const QByteArray &frame);
    bool spinUntil(const std::function<bool()> &done, int timeoutMs);

    QString m_vsn;
    std::unique_ptr<QWebSocket> m_socket;
    QList<QJsonObject> m_inbox;
    QHash<QString, QString> m_joinRefs;
    int m_nextRef = 0;
};
