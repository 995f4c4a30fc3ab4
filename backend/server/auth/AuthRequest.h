#pragma once

#include "HttpTypes.h"
#include "Settings.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// Reading what a request to the authentication service carries. Failures throw AuthError.
namespace AuthRequest {

// The JSON object of the body (an empty body is an empty object).
QJsonObject body(const HttpRequest &request);

// A trimmed, lower-cased and checked e-mail address from `value`.
QString email(const QJsonValue &value);

// The answer for a request without a valid publishable key, or nothing when the key is fine.
std::optional<HttpResponse> keyProblem(const HttpRequest &request, const Settings &settings);

// The signed-in user's verified token claims from "Authorization: Bearer ...": its "sub" is a
// user id and its "session_id" a session id.
QJsonObject bearerClaims(const HttpRequest &request, const Settings &settings);

// A JSON text member, or empty when absent or null; any other type is a validation error.
QString text(const QJsonObject &object, const QString &name);

// A validation error when a key or text anywhere in `value` holds a NUL character, which the
// database's JSON cannot store.
void refuseNulCharacters(const QJsonValue &value, const QString &name);

} // namespace AuthRequest
