/*
 * Mails sign-in secrets and exchanges them for sessions. send checks the request and charges the
 * request limit, then finds or creates the account, stores the hashes and takes a mail slot in one
 * transaction, and fills the mail slot object only after that. verify and followLink hash what
 * they receive the same way send did, let the database consume it, and get a user id back. verify
 * then answers a session as JSON, while followLink answers with redirects and, when a PKCE
 * challenge was stored, hands out a short-lived code instead of a session.
 */
#include "EmailOtp.h"

#include "AuthError.h"
#include "AuthLimits.h"
#include "AuthRequest.h"
#include "AuthSessions.h"
#include "AuthTokens.h"
#include "AuthUser.h"
#include "Pkce.h"
#include "PgConnection.h"
#include "RedirectTarget.h"

#include <QDebug>
#include <QJsonDocument>
#include <QUrlQuery>
#include <optional>

namespace {

// Time the app has to redeem the code from a PKCE redirect: five minutes, counted by the database
// clock.
constexpr int kFlowStateSeconds = 300;

// Returns the id of the account for this address. metaData is used for a new account only; an
// existing one keeps what it has.
QString ensureUser(PgConnection &connection, const QString &email, bool createUser, const QJsonObject &metaData)
{
    if (const auto user = AuthUser::byEmail(connection, email))
        return user->id;
    if (!createUser)
        throw AuthError(422, "otp_disabled", "Signups not allowed for otp");
    // DO NOTHING matters inside send's transaction: a unique violation would abort it, and the
    // lookup below could not run any more.
    connection.exec("INSERT INTO auth.users (email, raw_user_meta_data) VALUES ($1, $2::jsonb) "
                    "ON CONFLICT ((lower(email))) DO NOTHING",
                    {email.toUtf8(), QJsonDocument(metaData).toJson(QJsonDocument::Compact)});
    // Another request may have created it meanwhile: either way it exists now.
    const auto user = AuthUser::byEmail(connection, email);
    if (!user)
        throw AuthError(500, "unexpected_failure", "Database error saving new user");
    return user->id;
}

MailMessage codeMail(const AuthContext &context, const QString &email, const QByteArray &code, const QByteArray &link)
{
    // Rounds up to whole minutes: 90 seconds give (90 + 59) / 60 = 2, and 600 give 10.
    const int minutes = (context.settings.otpExpirySeconds + 59) / 60;
    MailMessage message;
    message.from = context.settings.smtpFrom;
    message.to = email;
    message.subject = QStringLiteral("Your Zentu sign-in code");
    // The last arg call fills %3 and %4 in one pass, so a percent sign in the issuer's address
    // cannot be taken for a placeholder. The link token is URL-safe base64 and needs no escaping.
    message.text = QStringLiteral("Your sign-in code is:\n\n    %1\n\n"
                                  "It expires in %2 minutes and works once. If you did not ask for it, ignore this mail.\n\n"
                                  "Or sign in on this device with this link:\n%3/verify?token=%4&type=magiclink\n")
                       .arg(QString::fromLatin1(code))
                       .arg(minutes)
                       .arg(context.issuer(), QString::fromLatin1(link));
    return message;
}

// Adds the parameters to the fragment or to the query of url. They are percent-encoded first, so a
// space in an error text becomes %20.
QString withParameters(QString url, const QUrlQuery &parameters, bool inFragment)
{
    const QString encoded = parameters.toString(QUrl::FullyEncoded);
    if (inFragment) {
        // A URL has one fragment, so an existing one gives way to the parameters.
        const qsizetype hash = url.indexOf('#');
        if (hash >= 0)
            url.truncate(hash);
        return url + '#' + encoded;
    }
    return url + (url.contains('?') ? '&' : '?') + encoded;
}

HttpResponse redirect(const QString &location)
{
    // 303 tells the browser to fetch the new location with GET.
    HttpResponse response = HttpResponse::empty(303);
    response.withHeader("Location", location.toUtf8());
    return response;
}

} // namespace

namespace EmailOtp {

HttpResponse send(PgConnection &connection, const AuthContext &context, const HttpRequest &request, MailSlot &mail)
{
    const QJsonObject body = AuthRequest::body(request);
    // An empty "phone" is let through, so clients may send the key along with an e-mail address.
    if (body.contains("phone") && !body.value("phone").toString().isEmpty())
        throw AuthError(400, "phone_provider_disabled", "Unsupported phone provider");
    const QString email = AuthRequest::email(body.value("email"));
    // A missing create_user, or one that is not a boolean, counts as true.
    const bool createUser = body.value("create_user").toBool(true);
    const QJsonObject metaData = body.value("data").toObject();
    AuthRequest::refuseNulCharacters(metaData, "data");

    const QString challenge = AuthRequest::text(body, "code_challenge");
    const QString method = Pkce::method(AuthRequest::text(body, "code_challenge_method"));
    // PKCE is optional: without a challenge the method is ignored. Once a challenge is given, a
    // bad one is refused here, before the request is counted or anything is stored.
    if (!challenge.isEmpty() && (method.isEmpty() || !Pkce::isWellFormed(challenge)))
        throw AuthError::validation("PKCE flow requires a valid code_challenge_method and code_challenge");

    // Counted before an account exists, so code requests cannot fill the database.
    AuthLimits::takeCodeRequest(connection, context.settings, request);
    // Two separate secrets open the same sign-in: the short code to type and the long token in the
    // link. Their plain values go into the mail, and the database gets hashes. The code's hash
    // includes the address, whereas the link's hash must find its row alone, since the link names
    // no address.
    const QByteArray code = AuthTokens::sixDigitCode();
    const QByteArray link = AuthTokens::randomToken();
    const QByteArray linkHash = AuthTokens::sha256Hex(link);
    const QString redirectTo = request.queryValue("redirect_to");
    // Empty text is stored as NULL, which followLink depends on: it takes the PKCE path whenever
    // the stored challenge is not null.
    auto orNull = [](const QString &value) { return value.isEmpty() ? PgParam() : PgParam(value.toUtf8()); };
    // The account, the code and the mail slot hold together: a request refused on the way
    // leaves no account and costs no slot of the mail limit all users share.
    connection.transaction([&] {
        // The account must come first, because the code is stored under its id.
        const QString userId = ensureUser(connection, email, createUser, metaData);
        const PgResult issued = connection.exec(
            "SELECT auth.issue_one_time_code($1, $2::uuid, $3, $4, $5::integer, $6::integer, $7, $8, $9)",
            {email.toUtf8(), userId.toUtf8(), AuthTokens::codeHash(email, code), linkHash,
             QByteArray::number(context.settings.otpExpirySeconds), QByteArray::number(context.settings.otpResendSeconds),
             orNull(challenge), orNull(challenge.isEmpty() ? QString() : method), orNull(redirectTo)});
        // A positive result is the number of seconds left before this address may ask again, and
        // throwing undoes the transaction. A result of 42 gives status 429 and "after 42 seconds";
        // zero goes on.
        const int wait = issued.value(0, 0).toInt();
        if (wait > 0)
            throw AuthError(429, "over_email_send_rate_limit",
                            QStringLiteral("For security purposes, you can only request this after %1 seconds.").arg(wait));
        // Last: the shared count's row stays locked until the commit.
        AuthLimits::takeMail(connection, context.settings);
    });

    // A code that never reaches the user is forgotten, so the address need not wait, and its
    // mail slot is given back.
    mail = PendingMail{codeMail(context, email, code, link),
                       [email, linkHash](PgConnection &pg) {
                           // This runs after send has returned, on the connection it is given, so
                           // the address and hash are captured by value. The link hash goes along
                           // with the address to name this particular code.
                           pg.exec("SELECT auth.withdraw_one_time_code($1, $2)", {email.toUtf8(), linkHash});
                           AuthLimits::giveBackMail(pg);
                       },
                       QStringLiteral("Error sending magic link email")};
    // The answer is the same empty object for a new and for an existing account.
    return HttpResponse::json(200, QJsonObject{});
}

HttpResponse verify(PgConnection &connection, const AuthContext &context, const HttpRequest &request)
{
    const QJsonObject body = AuthRequest::body(request);
    const QString type = AuthRequest::text(body, "type");
    // "email", "magiclink" and "signup" are handled alike below; only "email_change" has a path of
    // its own.
    if (type != "email" && type != "magiclink" && type != "signup" && type != "email_change")
        throw AuthError::validation("Verify requires a verification type of email, magiclink, signup or email_change");

    // Stays empty unless a branch finds its match, and the check before the session is opened
    // relies on that.
    QString userId;
    const QString tokenHash = AuthRequest::text(body, "token_hash");
    if (type == "email_change") {
        // The code went to the new address, which the request names.
        const QString email = AuthRequest::email(body.value("email"));
        // Spaces pasted around the code would change the hash, so " 123456 " must be trimmed to
        // match.
        const QString token = AuthRequest::text(body, "token").trimmed();
        if (token.isEmpty())
            throw AuthError::validation("Verify requires a token");
        try {
            const PgResult row = connection.exec(
                "SELECT auth.confirm_email_change($1, $2, $3::integer)::text",
                {email.toUtf8(), AuthTokens::codeHash(email, token.toUtf8()),
                 QByteArray::number(context.settings.otpMaxAttempts)});
            userId = row.text(0, 0);
        } catch (const PgError &error) {
            // 23505 is Postgres's unique violation: another account has the new address by now.
            // Other database errors pass on unchanged.
            if (error.sqlState == "23505")
                throw AuthError(422, "email_exists", "A user with this email address has already been registered");
            throw;
        }
    } else if (!tokenHash.isEmpty()) {
        // The value is hashed here, so the "token_hash" field must carry the link token as mailed,
        // not a hash of it. No address is needed on this path.
        const PgResult row = connection.exec("SELECT user_id::text FROM auth.consume_one_time_link($1)",
                                             {AuthTokens::sha256Hex(tokenHash.toUtf8())});
        if (row.rows() > 0)
            userId = row.text(0, 0);
    } else {
        const QString email = AuthRequest::email(body.value("email"));
        const QString token = AuthRequest::text(body, "token").trimmed();
        if (token.isEmpty())
            throw AuthError::validation("Verify requires a token or a token hash");
        // A wrong code counts an attempt; that must stay even though this request fails.
        const PgResult row = connection.exec(
            "SELECT auth.consume_one_time_code($1, $2, $3::integer)::text",
            {email.toUtf8(), AuthTokens::codeHash(email, token.toUtf8()),
             QByteArray::number(context.settings.otpMaxAttempts)});
        userId = row.text(0, 0);
    }
    // One answer covers every secret that yielded no user, whichever branch tried it.
    if (userId.isEmpty())
        throw AuthError(403, "otp_expired", "Token has expired or is invalid");
    // The session is recorded as "otp" for all types, including a link token and a confirmed
    // address change.
    return HttpResponse::json(200, AuthSessions::start(connection, context, userId, "otp"));
}

HttpResponse followLink(PgConnection &connection, const AuthContext &context, const HttpRequest &request)
{
    const QString token = request.queryValue("token");
    // Stays unset when the link has no token, so the database is not asked at all.
    std::optional<PgResult> row;
    if (!token.isEmpty())
        row = connection.exec("SELECT user_id::text, code_challenge, code_challenge_method, redirect_to "
                              "FROM auth.consume_one_time_link($1)",
                              {AuthTokens::sha256Hex(token.toUtf8())});
    const bool found = row && row->rows() > 0;
    const QString requested = request.queryValue("redirect_to");
    // A redirect_to in the link itself wins over the one stored by send, which is read only when a
    // row was found. choose gets the site URL along with it and has the final say on the target.
    const QString target = RedirectTarget::choose(requested.isEmpty() && found ? row->text(0, 3) : requested,
                                                  context.settings.siteUrl);

    // The browser is sent to the app even on failure, with the reason in the fragment, since the
    // person following a link cannot use a JSON error.
    if (!found) {
        QUrlQuery failure;
        failure.addQueryItem("error", "access_denied");
        failure.addQueryItem("error_code", "otp_expired");
        failure.addQueryItem("error_description", "Email link is invalid or has expired");
        return redirect(withParameters(target, failure, true));
    }

    const QString userId = row->text(0, 0);
    if (!row->isNull(0, 1)) {
        // PKCE: the browser gets a one-use code; only the holder of the verifier can redeem it.
        const QByteArray authCode = AuthTokens::randomToken();
        // The challenge and its method are copied from the consumed link, and just the hash of the
        // code is stored. The plain code exists only in the redirect.
        connection.exec("INSERT INTO auth.flow_state (user_id, auth_code_hash, code_challenge, code_challenge_method, "
                        "authentication_method, expires_at) "
                        "VALUES ($1::uuid, $2, $3, $4, 'magiclink', now() + make_interval(secs => $5::integer))",
                        {userId.toUtf8(), AuthTokens::sha256Hex(authCode), row->value(0, 1), row->value(0, 2),
                         QByteArray::number(kFlowStateSeconds)});
        QUrlQuery success;
        success.addQueryItem("code", QString::fromLatin1(authCode));
        // The code goes into the query, where the target's server can read it too. The tokens
        // further down go into the fragment, which browsers do not send to a server.
        return redirect(withParameters(target, success, false));
    }

    const QJsonObject session = AuthSessions::start(connection, context, userId, "otp");
    QUrlQuery success;
    // The user object is left out of the redirect, so the app has to fetch it with the access
    // token.
    for (const char *key : {"access_token", "expires_at", "expires_in", "refresh_token", "token_type"}) {
        const QJsonValue value = session.value(key);
        // The two expiry values are JSON numbers, for which toString would give empty text; 3600
        // has to be written out as "3600".
        success.addQueryItem(key, value.isString() ? value.toString() : QString::number(value.toInteger()));
    }
    success.addQueryItem("type", "magiclink");
    return redirect(withParameters(target, success, true));
}

} // namespace EmailOtp
