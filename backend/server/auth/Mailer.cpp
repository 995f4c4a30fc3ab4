#include "Mailer.h"

#include "MailboxWriter.h"
#include "SmtpClient.h"

#include <QThreadPool>

namespace Mailer {

void send(const Settings &settings, const MailMessage &message)
{
    if (!settings.smtpHost.isEmpty())
        SmtpClient::send(settings, message);
    else
        MailboxWriter::write(settings.mailboxDir, message);
}

QThreadPool *pool()
{
    static QThreadPool *threads = [] {
        auto *created = new QThreadPool;  // lives as long as the process: mail may still be on its way
        created->setMaxThreadCount(4);
        return created;
    }();
    return threads;
}

} // namespace Mailer
