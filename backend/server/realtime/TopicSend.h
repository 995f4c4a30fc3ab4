#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <optional>

class RealtimeConnection;

// A message for the channels joined to one topic: a broadcast or a presence diff.
struct TopicOutgoing {
    QString event;             // "broadcast" or "presence_diff"
    QJsonObject payload;       // as the channel is sent it
    QString userEvent;         // a broadcast's own event
    QByteArray binaryPayload;  // a broadcast of raw bytes (protocol 2.0.0 only)
    bool isBinary = false;
};

// Who sends on a topic, and to which of its channels. On a checked (private) topic the
// database decides, per message, whether the sender may write it and which channels may read it.
struct TopicSend {
    QString topic;                           // "realtime:<name>"
    QString name;                            // the topic without "realtime:"
    bool isPrivate = false;                  // reaches the channels of this privacy only
    bool checked = false;                    // private, and the sender is not the service role
    QString extension;                       // "broadcast" or "presence"
    QString userEvent;                       // a broadcast's event, which policies may look at
    std::optional<QJsonObject> senderClaims; // the write right is checked for these when set
    const RealtimeConnection *sender = nullptr;
    QJsonValue senderJoinRef;
    bool toSender = false;                   // the sending channel gets the message too
    bool presenceOnly = false;               // only channels that receive presence
    bool relayed = false;                    // heard from the database or another server process:
                                             // delivered here only, never told to the others
};

// One channel a topic message may go to.
struct TopicRecipient {
    QPointer<RealtimeConnection> connection;
    QJsonValue joinRef;
    QJsonObject claims;
    bool unchecked = false;   // the service role, or a topic nobody checks
};
