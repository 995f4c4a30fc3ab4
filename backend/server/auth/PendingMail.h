#pragma once

#include "MailMessage.h"

#include <QString>
#include <functional>
#include <optional>

class PgConnection;

// A mail a step of the service decided to send once its database work is done: it is handed
// over on a mail thread, and when that fails `withdraw` undoes what the mail announced (a code
// that never arrived must not make the address wait) and the request answers `failureMessage`.
struct PendingMail {
    MailMessage message;
    std::function<void(PgConnection &)> withdraw;
    QString failureMessage;
};

using MailSlot = std::optional<PendingMail>;
