/*
 * Exchanges a proof of identity for a session reply: an address with its password, a refresh
 * token, or a one-time code with its PKCE verifier. The body is parsed once and the grant_type
 * query value picks the handler. Passwords and codes are checked here, and success opens a new
 * session; a refresh token is only checked for being present and then passed on to the session
 * code.
 */
#include "TokenGrants.h"

#include "AuthError.h"
#include "AuthLimits.h"
#include "AuthRequest.h"
#include "AuthSessions.h"
#include "AuthTokens.h"
#include "Pkce.h"
#include "PgConnection.h"

#include <QJsonObject>

namespace {

// Compared against when the address is unknown, so an answer takes as long either way.
const QByteArray kNoSuchUserHash = "$2a$10$CwTycUXWue0Thq9StjUM0uJ8.PdVjKpSMAG0Dl8wS7SXbFX3cxq0u";

// Unknown address, wrong password and an account without a password share this one error, so the
// reply does not tell which it was.
AuthError invalidCredentials()
{
    return {400, "invalid_credentials", "Invalid login credentials"};
}

} // namespace

namespace TokenGrants {

HttpResponse grant(PgConnection &connection, const AuthContext &context, const HttpRequest &request)
{
    const QString type = request.queryValue("grant_type");
    const QJsonObject body = AuthRequest::body(request);
    if (type == "password")
        return password(connection, context, request, body);
    if (type == "refresh_token")
        return refreshToken(connection, context, body);
    if (type == "pkce")
        return pkce(connection, context, body);
    throw AuthError(400, "validation_failed", "unsupported_grant_type");
}

HttpResponse password(PgConnection &connection, const AuthContext &context, const HttpRequest &request,
                      const QJsonObject &body)
{
    // A phone number is refused only when it stands alone; next to an email it is ignored.
    if (body.contains("phone") && !body.contains("email"))
        throw AuthError(400, "phone_provider_disabled", "Unsupported phone provider");
    const QString email = AuthRequest::email(body.value("email"));
    const QString password = AuthRequest::text(body, "password");
    // No password holds a NUL, and the database would compare only what comes before it.
    if (password.isEmpty() || password.contains(QChar(0)))
        throw invalidCredentials();

    // Per client address, not per account: a stranger's guesses must not lock its owner out.
    AuthLimits::takePasswordAttempt(connection, context.settings, request);
    // One query gives the id, whether the password matches and whether the address is confirmed.
    // The comparison runs in the database, so the stored hash does not leave it.
    const PgResult row = connection.exec(
        "SELECT u.id::text, u.encrypted_password IS NOT NULL "
        "         AND u.encrypted_password = extensions.crypt($2, u.encrypted_password), "
        "       u.email_confirmed_at IS NOT NULL "
        "FROM auth.users u WHERE lower(u.email) = lower($1)",
        {email.toUtf8(), password.toUtf8()});
    if (row.rows() == 0) {
        // Run only for the time it takes; its cost of 10 equals the one new passwords are hashed
        // with.
        connection.exec("SELECT extensions.crypt($1, $2)", {password.toUtf8(), kNoSuchUserHash});
        throw invalidCredentials();
    }
    if (row.value(0, 1) != "t")
        throw invalidCredentials();
    // Tested after the password, so only a caller who knows the password learns that the address
    // is unconfirmed.
    if (row.value(0, 2) != "t")
        throw AuthError(400, "email_not_confirmed", "Email not confirmed");
    return HttpResponse::json(200, AuthSessions::start(connection, context, row.text(0, 0), "password"));
}

HttpResponse refreshToken(PgConnection &connection, const AuthContext &context, const QJsonObject &body)
{
    const QString token = AuthRequest::text(body, "refresh_token");
    if (token.isEmpty())
        throw AuthError(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
    return HttpResponse::json(200, AuthSessions::refresh(connection, context, token.toUtf8()));
}

HttpResponse pkce(PgConnection &connection, const AuthContext &context, const QJsonObject &body)
{
    const QString authCode = AuthRequest::text(body, "auth_code");
    const QString verifier = AuthRequest::text(body, "code_verifier");
    if (authCode.isEmpty() || verifier.isEmpty())
        throw AuthError::validation("invalid request: both auth code and code verifier should be non-empty");

    // Taken out whatever follows: a code is redeemable once, right or wrong.
    const PgResult row = connection.exec(
        "DELETE FROM auth.flow_state WHERE auth_code_hash = $1 "
        "RETURNING user_id::text, code_challenge, code_challenge_method, expires_at > now()",
        {AuthTokens::sha256Hex(authCode.toUtf8())});
    // When two requests bring the same code at once, the DELETE hands the row to one of them and
    // the other ends here.
    if (row.rows() == 0)
        throw AuthError(404, "flow_state_not_found", "invalid flow state, no valid flow state found");
    // Expiry is judged by the database's clock within the DELETE itself, because the row cannot be
    // read afterwards.
    if (row.value(0, 3) != "t")
        throw AuthError(403, "flow_state_expired", "invalid flow state, flow state has expired");
    if (!Pkce::matches(row.text(0, 1), row.text(0, 2), verifier))
        throw AuthError(403, "bad_code_verifier", "code challenge does not match previously saved code verifier");
    return HttpResponse::json(200, AuthSessions::start(connection, context, row.text(0, 0), "otp"));
}

} // namespace TokenGrants
