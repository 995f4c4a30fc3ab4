#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// A loopback TCP relay in front of the test backend, so a test can cut every connection
// (as a server restart or a network loss would) while the backend itself keeps running.
class TcpRelay : public QObject {
    Q_OBJECT
public:
    explicit TcpRelay(const QUrl &target);
    ~TcpRelay() override;

    QString url() const;          // http://127.0.0.1:<relay port>
    int connectionCount() const { return m_accepted; }
    void dropAll();

private:
    void onNewConnection();

    QUrl m_target;
    QTcpServer m_server;
    QList<QPair<QTcpSocket *, QTcpSocket *>> m_pairs;
    int m_accepted = 0;
};
