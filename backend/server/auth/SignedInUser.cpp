/*
 * Serves requests that carry an access token: reading the account, changing it and ending
 * sessions. Each handler resolves the caller from the token's claims and looks up the session
 * before it touches the account, so a token stops working once its session is gone. A change runs
 * as one transaction, in which the metadata, the password and the requested address are stored
 * together or not at all. No mail is sent here: the change leaves a message in the mail slot, with
 * an undo that later runs on a connection handed to it if delivery fails.
 */
#include "SignedInUser.h"

#include "AuthError.h"
#include "AuthLimits.h"
#include "AuthTokens.h"
#include "AuthRequest.h"
#include "AuthSessions.h"
#include "AuthUser.h"
#include "PgConnection.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace {

struct Caller {
    QString userId;
    QString sessionId;
};

Caller caller(PgConnection &connection, const AuthContext &context, const HttpRequest &request)
{
    const QJsonObject claims = AuthRequest::bearerClaims(request, context.settings);
    Caller who{claims.value("sub").toString(), claims.value("session_id").toString()};
    // A missing or malformed session_id parses to a null UUID and is refused before the lookup,
    // with the same 403 as a session that no longer exists.
    if (QUuid::fromString(who.sessionId).isNull() || !AuthSessions::exists(connection, who.sessionId))
        throw AuthError(403, "session_not_found", "Session from session_id claim in JWT does not exist");
    return who;
}

constexpr int kMinimumPasswordLength = 6;
constexpr int kBcryptLimit = 72; // bcrypt ignores what follows these bytes

void updatePassword(PgConnection &connection, const QString &userId, const QString &password)
{
    if (password.size() < kMinimumPasswordLength)
        throw AuthError(422, "weak_password",
                        QStringLiteral("Password should be at least %1 characters.").arg(kMinimumPasswordLength));
    // The database takes text parameters up to their first NUL: such a password would be cut.
    if (password.contains(QChar(0)))
        throw AuthError::validation("Password cannot contain a NUL character");
    // bcrypt counts bytes, so the UTF-8 size decides: 40 letters "é" are 80 bytes and are refused,
    // although the minimum above counts them as 40.
    if (password.toUtf8().size() > kBcryptLimit)
        throw AuthError(422, "validation_failed",
                        QStringLiteral("Password cannot be longer than %1 characters").arg(kBcryptLimit));
    // Hashing with the stored hash as salt reuses its salt and cost, so equal results mean an
    // equal password. An account without a password gives false here and may set its first one.
    const PgResult same = connection.exec(
        "SELECT encrypted_password IS NOT NULL AND encrypted_password = extensions.crypt($2, encrypted_password) "
        "FROM auth.users WHERE id = $1::uuid",
        {userId.toUtf8(), password.toUtf8()});
    if (same.rows() > 0 && same.value(0, 0) == "t")
        throw AuthError(422, "same_password", "New password should be different from the old password.");
    connection.exec("UPDATE auth.users SET encrypted_password = extensions.crypt($2, extensions.gen_salt('bf', 10)), "
                    "updated_at = now() WHERE id = $1::uuid",
                    {userId.toUtf8(), password.toUtf8()});
}

MailMessage changeMail(const AuthContext &context, const QString &email, const QByteArray &code)
{
    // Rounds up to whole minutes: 600 seconds give 10, and 601 give (601 + 59) / 60 = 11.
    const int minutes = (context.settings.otpExpirySeconds + 59) / 60;
    MailMessage message;
    message.from = context.settings.smtpFrom;
    message.to = email;
    message.subject = QStringLiteral("Confirm your new Zentu e-mail address");
    message.text = QStringLiteral("Your code to confirm this address is:\n\n    %1\n\n"
                                  "It expires in %2 minutes and works once. If you did not ask for it, ignore this mail.\n")
                       .arg(QString::fromLatin1(code))
                       .arg(minutes);
    return message;
}

} // namespace

namespace SignedInUser {

HttpResponse user(PgConnection &connection, const AuthContext &context, const HttpRequest &request)
{
    const Caller who = caller(connection, context, request);
    const auto user = AuthUser::byId(connection, who.userId);
    if (!user)
        throw AuthError(403, "user_not_found", "User from sub claim in JWT does not exist");
    return HttpResponse::json(200, user->toMap());
}

// Inside the transaction the order matters: checks first, then the old values are read, then
// metadata, password and address are written. `mail` is filled only when a change of address was
// stored; otherwise it stays as the request handler got it.
HttpResponse update(PgConnection &connection, const AuthContext &context, const HttpRequest &request, MailSlot &mail)
{
    const QJsonObject body = AuthRequest::body(request);
    const Caller who = caller(connection, context, request);
    // All of it or nothing: a refused address must not leave a changed password behind.
    return connection.transaction([&] {
    const auto current = AuthUser::byId(connection, who.userId);
    if (!current)
        throw AuthError(403, "user_not_found", "User from sub claim in JWT does not exist");
    if (!AuthRequest::text(body, "phone").isEmpty())
        throw AuthError(400, "phone_provider_disabled", "Unsupported phone provider");

    const QJsonValue data = body.value("data");
    if (!data.isUndefined() && !data.isNull() && !data.isObject())
        throw AuthError::validation("data must be an object");
    // PostgreSQL's jsonb cannot hold a NUL character, so it has to be caught before the update
    // below.
    AuthRequest::refuseNulCharacters(data, "data");
    const QString password = AuthRequest::text(body, "password");
    // A missing or null password means no change, while an empty string counts as given and is
    // then refused as too short.
    const bool passwordGiven = body.contains("password") && !body.value("password").isNull();
    QString newEmail;
    if (body.contains("email") && !body.value("email").isNull())
        newEmail = AuthRequest::email(body.value("email"));
    // The address the account already has is no change, so it costs no code, no mail and no share
    // of a limit.
    if (newEmail == current->email)
        newEmail.clear();
    // The new address's mail goes out after the commit. When it cannot be sent the answer is
    // a failure, so the password and data this request changed go back with the address.
    // The row is locked from the first read, so "before" is what this request replaces.
    const bool restoreOnFailedMail = !newEmail.isEmpty() && (passwordGiven || data.isObject());
    // Reads the password hash and the metadata, and locks the row until the transaction ends. A
    // missing hash is kept as a NULL parameter, so the undo can return an account to having no
    // password.
    const auto secrets = [&] {
        const PgResult row = connection.exec(
            "SELECT encrypted_password, raw_user_meta_data::text FROM auth.users WHERE id = $1::uuid FOR UPDATE",
            {who.userId.toUtf8()});
        return std::pair<PgParam, PgParam>{row.isNull(0, 0) ? PgParam() : PgParam(row.value(0, 0)), row.value(0, 1)};
    };
    const std::pair<PgParam, PgParam> before = restoreOnFailedMail ? secrets() : std::pair<PgParam, PgParam>{};

    // Example: {"a": 1, "b": 2} stored and {"a": null, "c": 3} sent merge to {"a": null, "b": 2,
    // "c": 3}, and removing "a" leaves {"b": 2, "c": 3}. The merge covers top-level keys only; a
    // nested object is replaced whole.
    if (data.isObject()) {
        // A null value removes the key; other keys merge into what is there.
        connection.exec("UPDATE auth.users SET raw_user_meta_data = (raw_user_meta_data || $2::jsonb) "
                        "  - ARRAY(SELECT key FROM jsonb_each($2::jsonb) WHERE value = 'null'::jsonb), "
                        "  updated_at = now() WHERE id = $1::uuid",
                        {who.userId.toUtf8(), QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact)});
    }
    if (passwordGiven)
        updatePassword(connection, who.userId, password);
    if (!newEmail.isEmpty()) {
        if (AuthUser::byEmail(connection, newEmail))
            throw AuthError(422, "email_exists", "A user with this email address has already been registered");
        AuthLimits::takeCodeRequest(connection, context.settings, request);
        const QByteArray code = AuthTokens::sixDigitCode();
        // The plain code goes into the mail alone. The database gets this hash, made from address
        // and code, and the undo passes the same hash to name the change it withdraws.
        const QByteArray codeHash = AuthTokens::codeHash(newEmail, code);
        const PgResult stored = connection.exec(
            "SELECT auth.request_email_change($1::uuid, $2, $3, $4::integer, $5::integer)",
            {who.userId.toUtf8(), newEmail.toUtf8(), codeHash, QByteArray::number(context.settings.otpExpirySeconds),
             QByteArray::number(context.settings.otpResendSeconds)});
        // A positive answer is the number of seconds the caller still has to wait; the error
        // leaves the transaction, so nothing of this request is kept.
        if (const int wait = stored.value(0, 0).toInt(); wait > 0)
            throw AuthError(429, "over_email_send_rate_limit",
                            QStringLiteral("For security purposes, you can only request this after %1 seconds.").arg(wait));
        // Only once the change is stored: a refused request costs no slot of the shared limit.
        AuthLimits::takeMail(connection, context.settings);
        const QString userId = who.userId;
        // Read after both updates, so the undo can tell whether the row still holds what this
        // request wrote.
        const std::pair<PgParam, PgParam> after = restoreOnFailedMail ? secrets() : std::pair<PgParam, PgParam>{};
        // The undo runs after this function has returned, so it captures copies only and takes its
        // connection as a parameter.
        mail = PendingMail{changeMail(context, newEmail, code),
                           [userId, codeHash, passwordGiven, dataGiven = data.isObject(), before,
                            after](PgConnection &pg) {
                               // A transaction of its own: the withdrawn address, the returned
                               // share of the mail limit and the restored fields take effect
                               // together.
                               pg.transaction([&] {
                                   pg.exec("SELECT auth.withdraw_email_change($1::uuid, $2)", {userId.toUtf8(), codeHash});
                                   AuthLimits::giveBackMail(pg);
                                   // Past this point `before` and `after` are filled, because a
                                   // mail exists only with a new address. Example: this request
                                   // replaced hash H1 by H2. If the row still holds H2, H1 comes
                                   // back; if a later request stored H3, H3 stays.
                                   if (!passwordGiven && !dataGiven)
                                       return;
                                   // Each field only if this request changed it and no later one has.
                                   pg.exec("UPDATE auth.users SET "
                                           "  encrypted_password = CASE WHEN $6::boolean AND encrypted_password "
                                           "    IS NOT DISTINCT FROM $4 THEN $2 ELSE encrypted_password END, "
                                           "  raw_user_meta_data = CASE WHEN $7::boolean AND raw_user_meta_data = $5::jsonb "
                                           "    THEN $3::jsonb ELSE raw_user_meta_data END, "
                                           "  updated_at = now() "
                                           "WHERE id = $1::uuid",
                                           {userId.toUtf8(), before.first, before.second, after.first, after.second,
                                            passwordGiven ? "true" : "false", dataGiven ? "true" : "false"});
                               });
                           },
                           QStringLiteral("Error sending email change email")};
    }
    // Read again within the transaction, which sees its own writes, so the reply shows the new
    // metadata.
    const auto updated = AuthUser::byId(connection, who.userId);
    if (!updated)
        throw AuthError(403, "user_not_found", "User from sub claim in JWT does not exist");
    return HttpResponse::json(200, updated->toMap());
    });
}

HttpResponse logout(PgConnection &connection, const AuthContext &context, const HttpRequest &request)
{
    QString scope = request.queryValue("scope");
    if (scope.isEmpty())
        scope = "global";
    // The scope is checked before any database work. The error repeats at most 40 characters of
    // it, since a client may send a value of any length.
    if (scope != "global" && scope != "local" && scope != "others")
        throw AuthError::validation("Unsupported logout scope \"" + scope.left(40) + "\"");
    const Caller who = caller(connection, context, request);
    AuthSessions::end(connection, who.userId, who.sessionId, scope);
    return HttpResponse::empty(204);
}

} // namespace SignedInUser
