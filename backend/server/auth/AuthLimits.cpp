#include "AuthLimits.h"

#include "AuthError.h"
#include "PgConnection.h"

#include <algorithm>
#include <iterator>

namespace {

const QString kMailKey = QStringLiteral("mail");

int takeSlot(PgConnection &connection, const QString &key, int limit, int windowSeconds)
{
    const PgResult row = connection.exec("SELECT auth.take_rate_slot($1, $2::integer, $3::integer)",
                                         {key.toUtf8(), QByteArray::number(limit), QByteArray::number(windowSeconds)});
    return row.value(0, 0).toInt();
}

void takeAddressSlot(PgConnection &connection, const Settings &settings, const HttpRequest &request,
                     const QString &kind)
{
    // Both kinds share the otpRate settings, but the kind in the key keeps their counts apart:
    // password attempts use up no code requests.
    if (takeSlot(connection, kind + ':' + AuthLimits::clientAddress(request), settings.otpRatePerAddress,
                 settings.otpRateWindowSeconds) > 0)
        throw AuthError(429, "over_request_rate_limit", "Request rate limit reached");
}

} // namespace

namespace AuthLimits {

QString clientAddress(const HttpRequest &request)
{
    bool isV4 = false;
    const quint32 v4 = request.remote.toIPv4Address(&isV4);
    if (isV4)
        return QHostAddress(v4).toString();
    // One IPv6 client usually holds a whole /64: counted per address, it would have billions.
    Q_IPV6ADDR network = request.remote.toIPv6Address();
    // Clears the last 8 of the 16 bytes, so 2001:db8:1:2:3:4:5:6 is counted as "2001:db8:1:2::/64"
    // along with its neighbours.
    std::fill(std::begin(network.c) + 8, std::end(network.c), quint8(0));
    return QHostAddress(network).toString() + QStringLiteral("/64");
}

void takeCodeRequest(PgConnection &connection, const Settings &settings, const HttpRequest &request)
{
    takeAddressSlot(connection, settings, request, QStringLiteral("otp"));
}

void takePasswordAttempt(PgConnection &connection, const Settings &settings, const HttpRequest &request)
{
    takeAddressSlot(connection, settings, request, QStringLiteral("password"));
}

void takeMail(PgConnection &connection, const Settings &settings)
{
    if (takeSlot(connection, kMailKey, settings.mailRateLimit, settings.mailRateWindowSeconds) > 0)
        throw AuthError(429, "over_email_send_rate_limit", "Email rate limit exceeded");
}

void giveBackMail(PgConnection &connection)
{
    connection.exec("SELECT auth.give_back_rate_slot($1)", {kMailKey.toUtf8()});
}

} // namespace AuthLimits
