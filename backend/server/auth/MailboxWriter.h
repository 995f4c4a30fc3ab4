#pragma once

#include "MailMessage.h"

#include <QString>

// The local mailbox: one file per message, readable only by the user who runs the server.
// Names sort by the time of sending and carry the address, e.g.
// "20260101-093000-123-000001-ravi@example.in.eml".
namespace MailboxWriter {

// Answers the path written; throws std::runtime_error when it cannot write.
QString write(const QString &folder, const MailMessage &message);

// Removes every message to `address`; answers how many went.
int removeFor(const QString &folder, const QString &address);

} // namespace MailboxWriter
