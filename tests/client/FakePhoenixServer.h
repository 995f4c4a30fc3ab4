#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QWebSocket>
#include <QWebSocketServer>

// A scripted realtime server for protocol tests: answers joins (one id per change binding,
// or an error) and heartbeats, records every message, and can push or drop at will.
class FakePhoenixServer : public QObject {
    Q_OBJECT
public:
    FakePhoenixServer();
    ~FakePhoenixServer() override;

    QUrl url() const;
    QList<QJsonObject> received;         // every message, in order of arrival
    int connectionCount = 0;             // connections accepted so far
    bool answerHeartbeats = true;
    QString refuseJoinReason;            // non-empty: joins are answered with this error

    QList<QJsonObject> receivedEvents(const QString &event) const;
    // Sends to every open connection.
    void sendToAll(const QJsonObject &message);
    void dropAll();
    int openConnections() const;

private:
    void onNewConnection();
    void onMessage(QWebSocket *socket, const QString &text);

    QWebSocketServer m_server;
    QList<QWebSocket *> m_sockets;
    qint64 m_nextId = 1000;
};
