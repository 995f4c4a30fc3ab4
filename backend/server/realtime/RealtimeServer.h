#pragma once

#include "HttpTypes.h"
#include "Settings.h"

#include <QFuture>
#include <QObject>
#include <QSet>
#include <QTimer>

class ChangeListener;
class Database;
class HttpServer;
class RealtimeConnection;

// The realtime service of zentu-backend: accepts the websockets that arrive on
// "/realtime/v1/websocket", fans table changes heard from the database out to their
// subscribers, relays broadcasts (also those posted to "/realtime/v1/api/broadcast"), and
// now and then checks joined channels' rights again and drops silent sockets.
class RealtimeServer : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kSocketPath = "/realtime/v1/websocket";
    static constexpr int kRecheckSeconds = 30;
    static constexpr int kIdleSeconds = 90;

    // Hooks the service into `server` (which owns it).
    static RealtimeServer *install(HttpServer &server, Database &database, const Settings &settings);

    const Settings &settings() const { return m_settings; }
    Database &database() { return m_database; }
    qint64 nextBindingId() { return ++m_lastBindingId; }

    void relayBroadcast(const QString &topic, const QString &userEvent, const QJsonValue &payload,
                        const QByteArray &binaryPayload, bool isBinary, const RealtimeConnection *sender);

private:
    RealtimeServer(HttpServer &server, Database &database, const Settings &settings);

    void acceptSockets();
    void fanOut(const QJsonObject &change);
    void housekeeping();
    QFuture<HttpResponse> postBroadcast(const HttpRequest &request);

    HttpServer &m_http;
    Database &m_database;
    Settings m_settings;
    ChangeListener *m_listener;
    QSet<RealtimeConnection *> m_connections;
    QTimer m_housekeeping;
    qint64 m_lastBindingId = 0;
    qint64 m_lastRecheckMs = 0;
};
