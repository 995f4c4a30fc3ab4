/*
 * Turns a typed phone number into the digits a call or chat link needs and builds the chat address
 * from them; the functions keep no state.
 */
#include "ChatLinks.h"

#include "utils/AppConfig.h"

QString ChatLinks::callPhoneDigits(const QString &phone)
{
    QString digits;
    for (const QChar c : phone) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    return digits;
}

QString ChatLinks::chatPhoneDigits(const QString &phone)
{
    QString digits = callPhoneDigits(phone);
    if (digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    if (digits.size() == 10)
        return QStringLiteral("91") + digits;
    // Twelve digits starting with 91 already carry the prefix. The fallback below filters the
    // phone again because `digits` may have lost its leading 0.
    if (digits.size() == 12 && digits.startsWith(QLatin1String("91")))
        return digits;
    // Anything else is kept as typed: a foreign number or a mistake the owner sees in the chat.
    return callPhoneDigits(phone);
}

QUrl ChatLinks::chatUrl(const QString &digits, const QString &text)
{
    QString address = AppConfig::chatBaseUrl() + QLatin1Char('/') + digits;
    if (!text.isEmpty())
        address += QStringLiteral("?text=") + QString::fromLatin1(QUrl::toPercentEncoding(text));
    return QUrl(address, QUrl::StrictMode);
}
