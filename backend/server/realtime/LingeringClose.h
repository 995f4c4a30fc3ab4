#pragma once

#include <QString>
#include <QWebSocketProtocol>

#include <functional>

class QWebSocket;

// Closes a websocket whose peer may still be reading a long backlog: the close frame goes after
// everything queued, then only the sending half is shut, and whatever the peer sends meanwhile
// is read and dropped until it hangs up or the grace runs out. Closing a socket outright while
// the peer's late messages lie unread makes the kernel reset the connection, and the reset
// throws away what the peer had yet to receive, close frame included.
namespace LingeringClose {

// Takes over `socket` (no longer to be used by the caller) and deletes it when done. `delivered`
// runs once on the socket's thread: when the peer's machine has acknowledged everything sent,
// close frame included, or the socket has ended before that.
void start(QWebSocket *socket, QWebSocketProtocol::CloseCode code, const QString &reason, int graceMs,
           std::function<void()> delivered = {});

} // namespace LingeringClose
