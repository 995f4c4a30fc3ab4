#pragma once

#include "MailMessage.h"
#include "Settings.h"

// Sends the service's mail: through SMTP when a mail host is set, else into the local mailbox
// folder. Blocking; call it on a worker thread. Throws std::runtime_error when the mail could
// not be handed over (the error text never holds the message).
namespace Mailer {

void send(const Settings &settings, const MailMessage &message);

} // namespace Mailer
