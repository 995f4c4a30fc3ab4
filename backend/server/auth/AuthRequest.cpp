/*
 * Checks and unpacks the parts of a request: its JSON body, single fields, the publishable key and
 * the bearer token. Most failures are thrown as AuthError, which the code running a step turns
 * into the answer; keyProblem returns its answer instead, as it is asked before a step is chosen.
 * The functions keep no state and do not depend on each other's order.
 */
#include "AuthRequest.h"

#include "AuthError.h"
#include "Jwt.h"
#include "RequestAuth.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>

namespace {

// Calls itself for array items and object members, so a NUL is found at whatever depth it sits.
// Keys are checked as well as values; numbers, booleans and null cannot hold one.
bool holdsNul(const QJsonValue &value)
{
    if (value.isString())
        return value.toString().contains(QChar(0));
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        return std::any_of(array.begin(), array.end(), [](const QJsonValue &item) { return holdsNul(item); });
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.key().contains(QChar(0)) || holdsNul(it.value()))
                return true;
        }
    }
    return false;
}

} // namespace

namespace AuthRequest {

QJsonObject body(const HttpRequest &request)
{
    if (request.body.trimmed().isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    // Valid JSON of another kind is refused too: [1] parses without error but is not an object.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw AuthError(400, "bad_json", "Could not parse request body as JSON: " + error.errorString());
    return document.object();
}

QString email(const QJsonValue &value)
{
    // Missing is told apart from wrong: no value, null or "  " answers that an address is
    // required, while 5 answers that it must be a string.
    if (value.isUndefined() || value.isNull() || (value.isString() && value.toString().trimmed().isEmpty()))
        throw AuthError::validation("An email address is required");
    if (!value.isString())
        throw AuthError::validation("The email address must be a string");
    const QString address = value.toString().trimmed().toLower();
    // The address shape web forms accept: a plain local part, "@", dot-separated host labels.
    static const QRegularExpression shape(
        R"(^[a-z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?(?:\.[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?)+$)");
    // Matched after lower-casing, which is why the pattern lists only a-z. A host label has 1 to
    // 63 characters (first, up to 61 between, last) and there must be at least two labels, so
    // "a@localhost" is refused.
    if (address.size() > 254 || !shape.match(address).hasMatch())
        throw AuthError(400, "email_address_invalid", "Unable to validate email address: invalid format");
    return address;
}

std::optional<HttpResponse> keyProblem(const HttpRequest &request, const Settings &settings)
{
    if (request.header("apikey").isEmpty() && request.queryValue("apikey").isEmpty())
        return RequestAuth::restProblem(RequestAuth::Problem::MissingKey);
    RequestAuth::Problem problem;
    RequestAuth::resolve(request, settings, &problem);
    // Only a missing or bad key is refused here. Other problems that resolve reports pass, since
    // bearerClaims judges the user's token with answers of its own.
    if (problem == RequestAuth::Problem::MissingKey || problem == RequestAuth::Problem::BadKey)
        return RequestAuth::restProblem(problem);
    return std::nullopt;
}

QJsonObject bearerClaims(const HttpRequest &request, const Settings &settings)
{
    const QByteArray authorization = request.header("authorization");
    if (authorization.left(7).compare("Bearer ", Qt::CaseInsensitive) != 0 || authorization.mid(7).trimmed().isEmpty())
        throw AuthError(401, "no_authorization", "This endpoint requires a valid Bearer token");
    const Jwt::Verified token = Jwt::verify(authorization.mid(7).trimmed(), settings.jwtSecret,
                                           QDateTime::currentSecsSinceEpoch());
    // No token at all was a 401 above; a token that fails verification is a 403 through badJwt.
    // Only None goes on to the claim checks below.
    switch (token.failure) {
    case Jwt::Failure::None:
        break;
    case Jwt::Failure::Expired:
        throw AuthError::badJwt("token has invalid claims: token is expired");
    case Jwt::Failure::Malformed:
        throw AuthError::badJwt("token is malformed");
    case Jwt::Failure::BadSignature:
        throw AuthError::badJwt("token signature is invalid");
    case Jwt::Failure::NotYetValid:
        throw AuthError::badJwt("token has invalid claims: token is not valid yet");
    case Jwt::Failure::IssuedInFuture:
        throw AuthError::badJwt("token has invalid claims: token used before issued");
    case Jwt::Failure::BadClaim:
        throw AuthError::badJwt("token has invalid claims: invalid type for claim " + token.badClaim);
    }
    if (QUuid::fromString(token.claims.value("sub").toString()).isNull())
        throw AuthError::badJwt("invalid claim: missing sub claim");
    // Verification passing does not show that the claim is there, so a token without a numeric
    // "exp", one that would not run out, is refused here.
    if (!token.claims.value("exp").isDouble())
        throw AuthError::badJwt("invalid claim: missing exp claim");
    return token.claims;
}

QString text(const QJsonObject &object, const QString &name)
{
    const QJsonValue value = object.value(name);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isString())
        throw AuthError::validation(name + " must be a string");
    return value.toString();
}

void refuseNulCharacters(const QJsonValue &value, const QString &name)
{
    if (holdsNul(value))
        throw AuthError::validation(name + " must not contain a NUL character");
}

} // namespace AuthRequest

