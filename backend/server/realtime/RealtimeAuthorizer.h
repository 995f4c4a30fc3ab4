#pragma once

#include "ChangeBinding.h"

#include <QJsonObject>
#include <QList>
#include <QString>

class PgConnection;

// Asks the database whether a token's claims may use a topic and its table-change
// subscriptions (the rules live in SQL: realtime.authorize_topic and realtime.authorize_changes).
// Runs on a worker thread with a pooled connection.
class RealtimeAuthorizer {
public:
    // The first reason to refuse, or an empty text when everything is allowed.
    static QString check(PgConnection &connection, const QJsonObject &claims, const QString &name, bool isPrivate,
                         const QList<ChangeBinding> &bindings);
};
