#pragma once

#include <QByteArray>
#include <QString>

// One plain-text mail of the authentication service.
struct MailMessage {
    QString from;     // "Name <address>" or an address
    QString to;       // a checked address
    QString subject;
    QString text;

    // The message as RFC 5322 text with CRLF line ends (headers, blank line, body).
    QByteArray toRfc822() const;
    // The bare address of `from`.
    QString fromAddress() const;
};
