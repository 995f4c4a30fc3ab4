/*
 * Builds the wire form of a plain-text mail and extracts the bare sender address from a "Name
 * <address>" setting.
 */
#include "MailMessage.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

namespace {

// Header values never carry line breaks, whatever a setting holds.
QByteArray headerValue(const QString &value)
{
    QString flat = value;
    flat.replace(QRegularExpression("[\\r\\n]+"), " ");
    // A single non-ASCII byte turns the whole value into one base64 word: "Zoë" becomes
    // "=?UTF-8?B?Wm/Dqw==?=".
    const QByteArray utf8 = flat.toUtf8();
    for (char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x80)
            return "=?UTF-8?B?" + utf8.toBase64() + "?=";
    return utf8;
}

} // namespace

QString MailMessage::fromAddress() const
{
    // Searching from the end skips brackets in the name: "Team <A> <address>" gives "address".
    const qsizetype open = from.lastIndexOf('<');
    const qsizetype close = from.lastIndexOf('>');
    if (open >= 0 && close > open)
        return from.mid(open + 1, close - open - 1).trimmed();
    return from.trimmed();
}

QByteArray MailMessage::toRfc822() const
{
    // The C locale keeps day and month names English, as the mail date format demands.
    const QString date = QLocale::c().toString(QDateTime::currentDateTimeUtc(), "ddd, dd MMM yyyy HH:mm:ss +0000");
    QByteArray body = text.toUtf8();
    // Going to plain LF first keeps existing CRLF pairs from becoming "\r\r\n".
    body.replace("\r\n", "\n").replace("\n", "\r\n");
    return "From: " + headerValue(from) + "\r\n"
           "To: " + headerValue(to) + "\r\n"
           "Subject: " + headerValue(subject) + "\r\n"
           "Date: " + date.toLatin1() + "\r\n"
           "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@zentu-backend>\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n"
           "Content-Transfer-Encoding: 8bit\r\n"
           "\r\n" + body + (body.endsWith("\r\n") ? "" : "\r\n");
}
