#pragma once

#include "ChangeBinding.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

class PgConnection;

// Asks the database what a token's claims may do on a topic. The rules are the database's:
// row policies on realtime.messages for broadcast and presence on private topics
// (realtime.topic_rights), the table's privileges for change subscriptions
// (realtime.check_subscription). Runs on a worker thread with a pooled connection.
class RealtimeAuthorizer {
public:
    static const QStringList kAllRights;   // broadcast_read, broadcast_write, presence_read, presence_write

    struct RightsCheck {
        QJsonObject claims;
        QStringList need;
    };

    struct JoinVerdict {
        QString refusal;      // empty when the join may go ahead
        QStringList rights;   // on a checked (private) topic, those granted
    };

    // A join of topic `name`: on a checked topic the claims must be able to read it; each
    // change subscription must be allowed.
    static JoinVerdict checkJoin(PgConnection &connection, const QJsonObject &claims, const QString &name,
                                 bool checked, const QList<ChangeBinding> &bindings);

    // For each check, in order, the rights among `need` that the claims hold on topic `name`
    // for a message of `event` (empty for none in particular).
    static QList<QStringList> topicRights(PgConnection &connection, const QString &name, const QString &event,
                                          const QList<RightsCheck> &checks);

    static QString unreadableTopic(const QString &name);
};
