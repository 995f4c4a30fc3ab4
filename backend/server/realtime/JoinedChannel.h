#pragma once

#include "ChangeBinding.h"
#include "RealtimeToken.h"

#include <QJsonValue>
#include <QList>
#include <QString>

// A topic one connection has joined, with what it asked for and the token it speaks for.
struct JoinedChannel {
    QString topic;        // "realtime:<name>"
    QString name;         // the topic without "realtime:"
    QJsonValue joinRef;
    bool broadcastSelf = false;
    bool broadcastAck = false;
    bool isPrivate = false;
    RealtimeToken token;
    QList<ChangeBinding> bindings;

    bool isPrivateTopic() const { return isPrivate || name.startsWith(QLatin1String("business_")); }
    bool isServiceRole() const { return token.role() == QLatin1String("service_role"); }
    // Whose rights are checked again while the channel stays joined.
    bool needsRecheck() const { return !isServiceRole() && (!bindings.isEmpty() || isPrivateTopic()); }
};
