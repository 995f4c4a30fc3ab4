#pragma once

#include <QString>
#include <QUrl>

// The click-to-chat and call addresses the store opens for a customer or a shared link.
class ChatLinks {
public:
    // A phone as the chat link addresses it: digits only, a leading 0 dropped, "91" before
    // exactly ten digits; twelve digits starting with 91 stay; anything else as typed. Empty when
    // the phone has no digits.
    static QString chatPhoneDigits(const QString &phone);
    // The phone's digits for a call, without the country rule.
    static QString callPhoneDigits(const QString &phone);
    // The click-to-chat address for `digits` (none: no one addressed) with an optional text.
    static QUrl chatUrl(const QString &digits, const QString &text = {});
};
