#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

// One message of the Phoenix channel protocol: {topic, event, payload, ref, join_ref}.
// A broadcast whose user payload arrived as raw bytes (protocol 2.0.0 binary frames) keeps
// them in `binaryPayload`, with `payload` holding {type, event} only.
struct PhoenixMessage {
    QJsonValue joinRef;
    QJsonValue ref;
    QString topic;
    QString event;
    QJsonValue payload;
    bool isBinary = false;
    QByteArray binaryPayload;
};
