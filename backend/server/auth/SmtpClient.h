#pragma once

#include "MailMessage.h"
#include "Settings.h"

// Hands one message to the configured mail server through libcurl: STARTTLS (the default) or
// TLS from the first byte, the server's certificate checked against the system's certificates
// (and smtp_ca_file), AUTH when a user is set, and a time limit on every step. Plain text only
// to a server on this machine. Blocking: call it on a worker thread, never the event loop's.
// Throws std::runtime_error saying what failed (never the message or the password).
namespace SmtpClient {

void send(const Settings &settings, const MailMessage &message);

} // namespace SmtpClient
