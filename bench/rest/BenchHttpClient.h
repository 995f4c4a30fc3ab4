#pragma once

#include <QByteArray>
#include <QString>

// A minimal HTTP/1.1 client on one kept-alive connection, on plain blocking sockets, so that a
// benchmark measures the server rather than a client library.
class BenchHttpClient {
public:
    BenchHttpClient(const QString &host, quint16 port);
    ~BenchHttpClient();

    // Sends one request (`head` is the request line and headers without the blank line)
    // and reads the whole answer; answers the status, or -1 on a broken connection or after
    // `timeoutMs` without an answer.
    int send(const QByteArray &head, const QByteArray &body, QByteArray *answerBody = nullptr, int timeoutMs = 60000);

private:
    bool connectIfNeeded();
    void disconnect();

    QByteArray m_host;
    quint16 m_port;
    int m_fd = -1;
    QByteArray m_buffer;
};
