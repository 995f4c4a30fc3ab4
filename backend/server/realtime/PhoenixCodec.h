#pragma once

#include "PhoenixMessage.h"

#include <QByteArray>
#include <QJsonObject>
#include <optional>

// Reads and writes Phoenix messages in the two serialisations the hosted backend's clients
// speak: "1.0.0" (a JSON object per text frame) and "2.0.0" (a JSON array
// [join_ref, ref, topic, event, payload] per text frame, and binary frames for broadcasts).
class PhoenixCodec {
public:
    enum class Version { V1, V2 };

    static std::optional<Version> versionFromText(const QString &vsn);

    static std::optional<PhoenixMessage> decodeText(Version version, const QByteArray &text);
    // A binary "user broadcast push" frame of version 2.
    static std::optional<PhoenixMessage> decodeBinary(const QByteArray &frame);

    // A text frame whose payload is already serialised JSON (lets one change be serialised once
    // for many subscribers).
    static QByteArray encodeText(Version version, const QJsonValue &joinRef, const QJsonValue &ref,
                                 const QString &topic, const QString &event, const QByteArray &payloadJson);
    static QByteArray encodeText(Version version, const QJsonValue &joinRef, const QJsonValue &ref,
                                 const QString &topic, const QString &event, const QJsonObject &payload);
    // A text frame in two parts, for many messages of one topic and event: everything before
    // the payload, and what closes the frame after it.
    static QByteArray textHead(Version version, const QJsonValue &joinRef, const QJsonValue &ref,
                               const QString &topic, const QString &event);
    static char textTail(Version version) { return version == Version::V2 ? ']' : '}'; }
    // A binary "user broadcast" frame of version 2 (raw bytes, or JSON when `json`).
    static QByteArray encodeBroadcastBinary(const QString &topic, const QString &userEvent, const QByteArray &payload,
                                            bool json);
};
