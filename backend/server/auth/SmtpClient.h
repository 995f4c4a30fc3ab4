#pragma once

#include "MailMessage.h"
#include "Settings.h"

// A minimal SMTP client (EHLO, optional AUTH PLAIN, one message) over a plain TCP connection,
// meant for a relay on this machine. Blocking: call it on a worker thread. Throws
// std::runtime_error naming the step that failed.
namespace SmtpClient {

void send(const Settings &settings, const MailMessage &message);

} // namespace SmtpClient
