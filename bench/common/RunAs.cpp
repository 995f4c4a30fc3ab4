/*
 * Sets role and claims with transaction scope, so they lapse when it ends and `db` returns to its
 * own role, then runs the statement within that same transaction.
 */
#include "RunAs.h"

#include <QJsonDocument>
#include <QJsonObject>

QByteArray runAs(PgConnection &db, const QString &userId, const QByteArray &sql, const QList<PgParam> &params)
{
    return db.transaction([&] {
        db.exec("SELECT set_config('role', 'authenticated', true), set_config('request.jwt.claims', $1, true)",
                {QJsonDocument(QJsonObject{{"sub", userId}, {"role", "authenticated"}}).toJson(QJsonDocument::Compact)});
        return db.exec(sql, params).value(0, 0);
    });
}
