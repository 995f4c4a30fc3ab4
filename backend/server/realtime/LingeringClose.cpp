#include "LingeringClose.h"

#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#include <linux/sockios.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace {

// How often a socket whose sending half is shut is asked whether the peer has everything.
constexpr int kAcknowledgedPollMs = 10;

// A server's close frame (unmasked) with the code and at most 123 bytes of the reason.
QByteArray closeFrame(QWebSocketProtocol::CloseCode code, const QString &reason)
{
    // A control frame carries 125 bytes at most, two of them the code.
    QByteArray text = reason.toUtf8().left(123);
    while (!text.isEmpty() && QString::fromUtf8(text).toUtf8() != text)
        text.chop(1);
    QByteArray frame;
    frame.append(char(0x88)).append(char(2 + text.size()));
    frame.append(char((int(code) >> 8) & 0xff)).append(char(int(code) & 0xff));
    return frame + text;
}

// Bytes sent on `descriptor` that the peer has not acknowledged yet (-1: unknown).
int unacknowledged(qintptr descriptor)
{
    int bytes = 0;
    return ::ioctl(int(descriptor), SIOCOUTQ, &bytes) == 0 ? bytes : -1;
}

} // namespace

namespace LingeringClose {

void start(QWebSocket *socket, QWebSocketProtocol::CloseCode code, const QString &reason, int graceMs,
           std::function<void()> delivered)
{
    auto once = std::make_shared<std::function<void()>>(std::move(delivered));
    const auto report = [once] {
        if (*once)
            std::exchange(*once, nullptr)();
    };
    QObject::connect(socket, &QObject::destroyed, report);
    QObject::connect(socket, &QWebSocket::disconnected, socket, report);
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(graceMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    QTcpSocket *tcp = socket->findChild<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly);
    if (!tcp || tcp->state() != QAbstractSocket::ConnectedState) {
        socket->close(code, reason);
        report();
        return;
    }
    // The websocket goes on reading (and dropping) what the peer sends; its frames are in the
    // TCP socket's buffer ahead of the close frame, and once the last byte has left it only the
    // sending half is shut. The peer's answer or hang-up ends it.
    QObject::connect(tcp, &QTcpSocket::bytesWritten, socket, [tcp, socket, report, once] {
        if (tcp->bytesToWrite() != 0 || tcp->state() != QAbstractSocket::ConnectedState)
            return;
        ::shutdown(int(tcp->socketDescriptor()), SHUT_WR);
        if (!*once)
            return;
        auto *poll = new QTimer(socket);
        QObject::connect(poll, &QTimer::timeout, socket, [tcp, poll, report] {
            if (unacknowledged(tcp->socketDescriptor()) > 0)
                return;
            poll->stop();
            report();
        });
        poll->start(kAcknowledgedPollMs);
    });
    tcp->write(closeFrame(code, reason));
}

} // namespace LingeringClose
