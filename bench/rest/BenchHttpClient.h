#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpSocket>

// A minimal HTTP/1.1 client on one kept-alive connection, blocking, so that a benchmark
// measures the server rather than a client library.
class BenchHttpClient {
public:
    BenchHttpClient(const QString &host, quint16 port);

    // Sends one request (`head` is the request line and headers without the blank line)
    // and reads the whole answer; answers the status, or -1 on a broken connection.
    int send(const QByteArray &head, const QByteArray &body, QByteArray *answerBody = nullptr);

private:
    bool connectIfNeeded();

    QString m_host;
    quint16 m_port;
    QTcpSocket m_socket;
    QByteArray m_buffer;
};
