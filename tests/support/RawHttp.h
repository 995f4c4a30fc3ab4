#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QTcpSocket>
#include <memory>

// One TCP connection to the local backend that sends exactly the bytes a test gives it and
// reads answers by hand: for requests an HTTP client library would refuse to send. Blocking
// and usable from any thread.
struct RawReply {
    int status = 0;            // 0: no complete answer before the time ran out
    QByteArray head;           // status line and headers
    QByteArray body;

    QByteArray header(const QByteArray &name) const;
};

class RawHttp {
public:
    RawHttp();
    // To another server than the suite's (a BackendProcess).
    explicit RawHttp(const QString &baseUrl);

    bool isConnected() const;
    bool send(const QByteArray &bytes);
    // The next answer (interim 1xx answers included), read up to its Content-Length.
    RawReply read(int timeoutMs = 10000);
    // True once the server has closed the connection, within the time given.
    bool closedByServer(int timeoutMs = 5000);

    // "GET <path> HTTP/1.1" with Host and the publishable key, and `extra` header lines.
    static QByteArray request(const QByteArray &method, const QByteArray &path, const QByteArray &body = {},
                              const QList<QPair<QByteArray, QByteArray>> &extra = {});

private:
    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_buffer;
};
