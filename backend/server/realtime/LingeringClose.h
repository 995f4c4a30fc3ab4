#pragma once

#include <QString>
#include <QWebSocketProtocol>

class QWebSocket;

// Closes a websocket whose peer may still be reading a long backlog: the close frame goes after
// everything queued, then only the sending half is shut, and whatever the peer sends meanwhile
// is read and dropped until it hangs up or the grace runs out. Closing a socket outright while
// the peer's late messages lie unread makes the kernel reset the connection, and the reset
// throws away what the peer had yet to receive, close frame included.
namespace LingeringClose {

// Takes over `socket` (no longer to be used by the caller) and deletes it when done.
void start(QWebSocket *socket, QWebSocketProtocol::CloseCode code, const QString &reason, int graceMs);

} // namespace LingeringClose
