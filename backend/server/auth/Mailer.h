#pragma once

#include "MailMessage.h"
#include "Settings.h"

class QThreadPool;

// Sends the service's mail: through SMTP when a mail host is set, else into the local mailbox
// folder. Blocking; call it on a thread of pool(), never on the event loop or a database
// worker (a slow mail server must hold neither). Throws std::runtime_error when the mail could
// not be handed over (the error text never holds the message).
namespace Mailer {

void send(const Settings &settings, const MailMessage &message);

// The threads that hand mail over.
QThreadPool *pool();

} // namespace Mailer
