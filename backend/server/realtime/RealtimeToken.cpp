/*
 * Turns the bytes a client presents into the identity a channel acts as. An empty token or the
 * publishable key keeps the struct's anonymous defaults; anything else must verify as a JWT and
 * carry one of three known roles. A refusal shows only in `problem`: the claims and role then
 * still read as anonymous, so ok() has to be looked at before them.
 */
#include "RealtimeToken.h"

#include "Jwt.h"

#include <QDateTime>
#include <QJsonDocument>

#include <algorithm>

RealtimeToken RealtimeToken::resolve(const QByteArray &token, const Settings &settings)
{
    RealtimeToken result;
    result.token = token;
    if (token.isEmpty() || token == settings.publishableKey.toUtf8())
        return result;
    const Jwt::Verified verified = Jwt::verify(token, settings.jwtSecret, QDateTime::currentSecsSinceEpoch());
    if (!verified.ok()) {
        result.problem = verified.failure == Jwt::Failure::Expired ? QStringLiteral("Token has expired")
                                                                   : QStringLiteral("Invalid token");
        return result;
    }
    const QString role = verified.claims.value("role").toString();
    if (role != QLatin1String("anon") && role != QLatin1String("authenticated") && role != QLatin1String("service_role")) {
        result.problem = QStringLiteral("Invalid token: unknown role");
        return result;
    }
    result.claims = verified.claims;
    result.roleName = role;
    result.claimsKey = QJsonDocument(result.claims).toJson(QJsonDocument::Compact);
    // Verified as a number already; one beyond any real date is kept as the far future rather
    // than converted out of range.
    const QJsonValue exp = verified.claims.value("exp");
    constexpr double kFarFuture = 253402300799.0;   // 9999-12-31
    // The lower bound is 1 because 0 means "never expires": an `exp` of 0 or -5 becomes 1, long
    // past. A token without `exp` gets 0.
    result.expiresAt = exp.isDouble() ? qint64(std::clamp(exp.toDouble(), 1.0, kFarFuture)) : 0;
    return result;
}
