/*
 * Loads users from auth.users and shapes them into the JSON that clients receive. Both lookups
 * select the list from columns and hand the first row to fromRow, which reads by position, so
 * those two must change together. Absent times travel as empty strings and become JSON null only
 * in toMap.
 */
#include "AuthUser.h"

#include "PgConnection.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

QJsonValue timeOrNull(const QString &time)
{
    return time.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(time);
}

// Text that does not parse, or whose top level is not an object, gives an empty object rather than
// an error.
QJsonObject objectFrom(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

const char *AuthUser::columns()
{
// Postgres formats the time itself, in UTC with six decimals: 07:05 becomes "T07:05:00.000000Z"
// after the date. The macro splices literals at compile time, so it takes a quoted column name and
// no variable.
#define ZENTU_TS(col) "to_char(" col " AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.US\"Z\"')"
    // The position of each column is its index in fromRow: id is 0 and email_change_sent_at is 13.
    // Add new columns at the end, or renumber there. The password hash itself is not selected,
    // just whether one is set.
    return "id::text, aud, coalesce(email, ''), coalesce(phone, ''), " ZENTU_TS("email_confirmed_at") ", "
           ZENTU_TS("last_sign_in_at") ", " ZENTU_TS("created_at") ", " ZENTU_TS("updated_at") ", "
           "raw_app_meta_data::text, raw_user_meta_data::text, is_anonymous, encrypted_password IS NOT NULL, "
           "coalesce(email_change, ''), " ZENTU_TS("email_change_sent_at");
#undef ZENTU_TS
}

AuthUser AuthUser::fromRow(const PgResult &result, int row)
{
    AuthUser user;
    user.id = result.text(row, 0);
    user.aud = result.text(row, 1);
    user.email = result.text(row, 2);
    user.phone = result.text(row, 3);
    user.emailConfirmedAt = result.text(row, 4);
    user.lastSignInAt = result.text(row, 5);
    user.createdAt = result.text(row, 6);
    user.updatedAt = result.text(row, 7);
    user.appMetaData = objectFrom(result.value(row, 8));
    user.userMetaData = objectFrom(result.value(row, 9));
    // Postgres writes a boolean as "t" or "f" in text form, so anything else, NULL included, reads
    // as false.
    user.isAnonymous = result.value(row, 10) == "t";
    user.hasPassword = result.value(row, 11) == "t";
    user.newEmail = result.text(row, 12);
    user.emailChangeSentAt = result.text(row, 13);
    return user;
}

std::optional<AuthUser> AuthUser::byId(PgConnection &connection, const QString &id)
{
    const PgResult rows = connection.exec(QByteArray("SELECT ") + columns() + " FROM auth.users WHERE id = $1::uuid",
                                          {id.toUtf8()});
    if (rows.rows() == 0)
        return std::nullopt;
    return fromRow(rows, 0);
}

// Lower-casing both sides finds an address however it was typed. It matches the unique index on
// lower(email) that the insert in EmailOtp.cpp relies on, so at most one row can come back.
std::optional<AuthUser> AuthUser::byEmail(PgConnection &connection, const QString &email)
{
    const PgResult rows = connection.exec(
        QByteArray("SELECT ") + columns() + " FROM auth.users WHERE lower(email) = lower($1)", {email.toUtf8()});
    if (rows.rows() == 0)
        return std::nullopt;
    return fromRow(rows, 0);
}

QJsonObject AuthUser::toMap() const
{
    // The e-mail provider's identity, as the hosted service lists it for an e-mail account.
    const QJsonObject identity{
        {"identity_id", id},
        {"id", id},
        {"user_id", id},
        {"identity_data", QJsonObject{{"email", email}, {"email_verified", isConfirmed()},
                                      {"phone_verified", false}, {"sub", id}}},
        {"provider", "email"},
        {"last_sign_in_at", timeOrNull(lastSignInAt)},
        {"created_at", createdAt},
        {"updated_at", updatedAt},
        {"email", email},
    };
    // hasPassword is left out of the reply. "confirmed_at" repeats the e-mail confirmation time,
    // and a user without an address gets an empty identities list.
    QJsonObject map{
        {"id", id},
        {"aud", aud},
        {"role", "authenticated"},
        {"email", email},
        {"email_confirmed_at", timeOrNull(emailConfirmedAt)},
        {"phone", phone},
        {"confirmed_at", timeOrNull(emailConfirmedAt)},
        {"last_sign_in_at", timeOrNull(lastSignInAt)},
        {"app_metadata", appMetaData},
        {"user_metadata", userMetaData},
        {"identities", email.isEmpty() ? QJsonArray() : QJsonArray{identity}},
        {"created_at", createdAt},
        {"updated_at", updatedAt},
        {"is_anonymous", isAnonymous},
    };
    // Both keys are missing, not null, when no address change is pending.
    if (!newEmail.isEmpty()) {
        map.insert("new_email", newEmail);
        map.insert("email_change_sent_at", timeOrNull(emailChangeSentAt));
    }
    return map;
}
