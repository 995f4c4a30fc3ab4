#include "Mailer.h"

#include "MailboxWriter.h"
#include "SmtpClient.h"

namespace Mailer {

void send(const Settings &settings, const MailMessage &message)
{
    if (!settings.smtpHost.isEmpty())
        SmtpClient::send(settings, message);
    else
        MailboxWriter::write(settings.mailboxDir, message);
}

} // namespace Mailer
