/*
 * Delivers one message over SMTP with a libcurl handle that lives for a single call. The addresses
 * and the TLS mode are checked before libcurl is touched; then the options are set, the transfer
 * runs, and readBody feeds it the message from memory. Calls on several threads share nothing but
 * the one-time library setup. A failure becomes an exception built from libcurl's error text and
 * the server's reply code.
 */
#include "SmtpClient.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

void initialiseOnce()
{
    // Several mail threads may arrive here first at the same moment; call_once lets one do the
    // setup while the others wait for it to finish.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The addresses are placed between angle brackets in SMTP commands, where a bracket or line break
// inside one would end it early and start something else.
bool isBareAddress(const QString &address)
{
    for (const QChar c : address)
        if (c == '<' || c == '>' || c == '\r' || c == '\n' || c.isSpace())
            return false;
    return !address.isEmpty();
}

struct Upload {
    QByteArray bytes;
    qsizetype sent = 0;
};

// Copies the next piece and moves `sent` on; returning 0 tells libcurl the message is over. With
// 10000 bytes and room for 4096, successive calls give 4096, 4096, 1808 and 0.
size_t readBody(char *buffer, size_t size, size_t count, void *userData)
{
    auto *upload = static_cast<Upload *>(userData);
    const size_t room = size * count;
    const size_t left = size_t(upload->bytes.size() - upload->sent);
    const size_t chunk = left < room ? left : room;
    memcpy(buffer, upload->bytes.constData() + upload->sent, chunk);
    upload->sent += qsizetype(chunk);
    return chunk;
}

struct EasyDeleter {
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

} // namespace

namespace SmtpClient {

void send(const Settings &settings, const MailMessage &message)
{
    const QString from = message.fromAddress();
    if (!isBareAddress(from) || !isBareAddress(message.to))
        throw std::runtime_error("a mail address holds characters SMTP does not carry");
    const bool implicitTls = settings.smtpTls == QLatin1String("tls");
    const bool plain = settings.smtpTls == QLatin1String("none");
    // Checked when the settings load too; checked again here, where the password would leave.
    if (plain && !Settings::isLoopbackHost(settings.smtpHost))
        throw std::runtime_error("refusing to send mail without TLS to a server on another machine");

    initialiseOnce();
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl)
        throw std::runtime_error("cannot start the mail client");
    CURL *c = curl.get();

    QString host = settings.smtpHost;
    if (host.contains(':') && !host.startsWith('['))
        host = '[' + host + ']';  // an IPv6 address in a URL
    // libcurl takes the path of an SMTP URL as the name to give in the EHLO greeting.
    const QByteArray url = QStringLiteral("%1://%2:%3/zentu-backend")
                               .arg(implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp"), host)
                               .arg(settings.smtpPortOrDefault())
                               .toUtf8();
    const QByteArray mailFrom = '<' + from.toUtf8() + '>';
    std::unique_ptr<curl_slist, ListDeleter> recipients(
        curl_slist_append(nullptr, ('<' + message.to.toUtf8() + '>').constData()));
    const QByteArray user = settings.smtpUser.toUtf8();
    const QByteArray password = settings.smtpPassword.toUtf8();
    const QByteArray caFile = settings.smtpCaFile.toUtf8();
    Upload upload{message.toRfc822()};
    const long timeout = settings.smtpTimeoutSeconds;

    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // worker threads: no alarm signals
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeout);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, timeout);
    // A server that stops answering mid-dialogue is given up after the same time.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, timeout);
    // CURLUSESSL_ALL makes the transfer fail when the server offers no STARTTLS, instead of
    // carrying on in plain text.
    curl_easy_setopt(c, CURLOPT_USE_SSL, plain ? long(CURLUSESSL_NONE) : long(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to name the host that was connected to.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    if (!user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.constData());
    // libcurl copies string options but keeps mere pointers to this list, the upload and the error
    // buffer, so all three must outlive the transfer.
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &readBody);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(upload.bytes.size()));

    char detail[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
    const CURLcode result = curl_easy_perform(c);
    if (result != CURLE_OK) {
        // Stays 0 when no server answered, for example after a failed connection, and is then left
        // out of the text.
        long reply = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply);
        std::string text = std::string("mail not sent: ") + curl_easy_strerror(result);
        if (detail[0])
            text += std::string(" (") + detail + ")";
        if (reply)
            text += " [server reply " + std::to_string(reply) + "]";
        throw std::runtime_error(text);
    }
}

} // namespace SmtpClient
