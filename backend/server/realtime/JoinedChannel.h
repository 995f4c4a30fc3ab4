#pragma once

#include "ChangeBinding.h"
#include "RealtimeToken.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <optional>

// A topic one connection has joined, with what it asked for and the token it speaks for.
struct JoinedChannel {
    QString topic;        // "realtime:<name>"
    QString name;         // the topic without "realtime:"
    QJsonValue joinRef;
    bool broadcastSelf = false;
    bool broadcastAck = false;
    bool isPrivate = false;
    bool presenceEnabled = false;          // receives presence_state and presence_diff
    QString presenceKey;                   // the key its tracked presence is listed under
    std::optional<QJsonObject> presence;   // the tracked presence, with its "phx_ref"
    QStringList rights;                    // on a private topic: what the join found granted
    QString subscriptionIdentity;          // whose allowance its change subscriptions count against
    RealtimeToken token;
    QList<ChangeBinding> bindings;
    QByteArray changeHead;   // the start of its postgres_changes messages

    // The team topics of businesses ("business_" and the business id) are private whatever the
    // client asks: only members use them. Table channels named "business_profiles_..." are not.
    static bool isTeamTopic(const QString &name)
    {
        static const QRegularExpression pattern(
            QStringLiteral("^business_[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
        return pattern.match(name).hasMatch();
    }
    bool isPrivateTopic() const { return isPrivate || isTeamTopic(name); }
    bool isServiceRole() const { return token.role() == QLatin1String("service_role"); }
    // Whether the database must grant what this channel does on its topic.
    bool isChecked() const { return isPrivateTopic() && !isServiceRole(); }
    bool mayReceivePresence() const
    {
        return presenceEnabled && (!isChecked() || rights.contains(QLatin1String("presence_read")));
    }
};
