/*
 * Turns text and binary frames into PhoenixMessage values and builds the frames that go back out.
 * Decoding yields nothing for input it cannot use, so a caller has one case to handle whatever the
 * cause. Encoding of text is split at the payload: textHead() writes everything before it, the
 * payload's JSON is appended as it is, and textTail() closes the frame. The codec keeps no state,
 * so the version must come with each call that depends on it.
 */
#include "PhoenixCodec.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Kind 3 is what decodeBinary() accepts from a client, kind 4 what encodeBroadcastBinary() sends
// out; their headers differ, so one is not read back by the other.
constexpr quint8 kUserBroadcastPush = 3;
constexpr quint8 kUserBroadcast = 4;
constexpr quint8 kBinaryEncoding = 0;
constexpr quint8 kJsonEncoding = 1;

// A string as Qt's JSON writer writes it. By hand because each table change goes out once per
// subscriber, and building a JSON document for every message's head was a good part of the
// cost of sending it.
void appendJsonString(QByteArray &out, const QString &text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (quint8(c) < 0x20) {
                out += "\\u00";
                out += kHex[quint8(c) >> 4];
                out += kHex[quint8(c) & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void appendJsonValue(QByteArray &out, const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined()) {
        out += "null";
    } else if (value.isString()) {
        appendJsonString(out, value.toString());
    } else {
        // A JSON document holds an array or an object at its top, not a bare value, so the value
        // is written inside an array and the brackets are cut off: 7 gives [7], then 7.
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        out += QByteArrayView(wrapped).sliced(1, wrapped.size() - 2);
    }
}

} // namespace

std::optional<PhoenixCodec::Version> PhoenixCodec::versionFromText(const QString &vsn)
{
    // A client that names no version gets the first; an unknown one gives nothing rather than a
    // guess.
    if (vsn.isEmpty() || vsn == QLatin1String("1.0.0"))
        return Version::V1;
    if (vsn == QLatin1String("2.0.0"))
        return Version::V2;
    return std::nullopt;
}

std::optional<PhoenixMessage> PhoenixCodec::decodeText(Version version, const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    PhoenixMessage message;
    if (version == Version::V1) {
        if (!document.isObject())
            return std::nullopt;
        const QJsonObject object = document.object();
        message.joinRef = object.value("join_ref");
        message.ref = object.value("ref");
        message.topic = object.value("topic").toString();
        message.event = object.value("event").toString();
        message.payload = object.value("payload");
    } else {
        const QJsonArray array = document.array();
        if (!document.isArray() || array.size() != 5)
            return std::nullopt;
        message.joinRef = array.at(0);
        message.ref = array.at(1);
        message.topic = array.at(2).toString();
        message.event = array.at(3).toString();
        message.payload = array.at(4);
    }
    // toString() gives an empty string for a missing or non-string value, so a numeric topic is
    // refused here as well.
    if (message.topic.isEmpty() || message.event.isEmpty())
        return std::nullopt;
    return message;
}

std::optional<PhoenixMessage> PhoenixCodec::decodeBinary(const QByteArray &frame)
{
    // kind, join_ref size, ref size, topic size, event size, metadata size, encoding, then the
    // texts in that order and the user payload.
    constexpr int kHeader = 7;
    if (frame.size() < kHeader || quint8(frame.at(0)) != kUserBroadcastPush)
        return std::nullopt;
    // Each size is one unsigned byte, hence the cast. With sizes 1, 1, 10, 4 and 0 the texts start
    // at 7, 8, 9, 19 and 23, and the user payload at 23.
    const int sizes[5] = {quint8(frame.at(1)), quint8(frame.at(2)), quint8(frame.at(3)), quint8(frame.at(4)),
                          quint8(frame.at(5))};
    const quint8 encoding = quint8(frame.at(6));
    int offset = kHeader;
    QByteArray parts[5];
    for (int i = 0; i < 5; ++i) {
        // Checked before each cut, because mid() would quietly return a shorter part.
        if (offset + sizes[i] > frame.size())
            return std::nullopt;
        parts[i] = frame.mid(offset, sizes[i]);
        offset += sizes[i];
    }
    PhoenixMessage message;
    message.joinRef = parts[0].isEmpty() ? QJsonValue() : QJsonValue(QString::fromUtf8(parts[0]));
    message.ref = parts[1].isEmpty() ? QJsonValue() : QJsonValue(QString::fromUtf8(parts[1]));
    message.topic = QString::fromUtf8(parts[2]);
    message.event = QStringLiteral("broadcast");
    QJsonObject payload;
    if (!parts[4].isEmpty()) {
        const QJsonDocument meta = QJsonDocument::fromJson(parts[4]);
        if (!meta.isObject())
            return std::nullopt;
        payload = meta.object();
    }
    // Set after the metadata is taken over, so that keys of the same name in it are replaced by
    // the frame's own.
    payload.insert("type", "broadcast");
    payload.insert("event", QString::fromUtf8(parts[3]));
    const QByteArray user = frame.mid(offset);
    if (encoding == kJsonEncoding) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(user, &error);
        if (error.error != QJsonParseError::NoError)
            return std::nullopt;
        payload.insert("payload", document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()));
    } else if (encoding == kBinaryEncoding) {
        message.isBinary = true;
        message.binaryPayload = user;
    } else {
        return std::nullopt;
    }
    if (message.topic.isEmpty())
        return std::nullopt;
    message.payload = payload;
    return message;
}

QByteArray PhoenixCodec::encodeText(Version version, const QJsonValue &joinRef, const QJsonValue &ref,
                                    const QString &topic, const QString &event, const QByteArray &payloadJson)
{
    QByteArray text = textHead(version, joinRef, ref, topic, event);
    text.reserve(text.size() + payloadJson.size() + 1);
    text += payloadJson;
    text += textTail(version);
    return text;
}

QByteArray PhoenixCodec::textHead(Version version, const QJsonValue &joinRef, const QJsonValue &ref,
                                  const QString &topic, const QString &event)
{
    QByteArray text;
    // The keys, punctuation and quotes of version 1 take 52 bytes, which leaves 28 for the two
    // refs; escapes or longer refs only make the buffer grow.
    text.reserve(topic.size() + event.size() + 80);
    if (version == Version::V2) {
        // [join_ref,ref,topic,event,payload]
        text += '[';
        appendJsonValue(text, joinRef);
        text += ',';
        appendJsonValue(text, ref);
        text += ',';
        appendJsonString(text, topic);
        text += ',';
        appendJsonString(text, event);
        text += ',';
        return text;
    }
    // The keys in the order Qt writes an object's (sorted), the payload last.
    text += "{\"event\":";
    appendJsonString(text, event);
    text += ",\"join_ref\":";
    appendJsonValue(text, joinRef);
    text += ",\"ref\":";
    appendJsonValue(text, ref);
    text += ",\"topic\":";
    appendJsonString(text, topic);
    text += ",\"payload\":";
    return text;
}

QByteArray PhoenixCodec::encodeText(Version version, const QJsonValue &joinRef, const QJsonValue &ref,
                                    const QString &topic, const QString &event, const QJsonObject &payload)
{
    return encodeText(version, joinRef, ref, topic, event, QJsonDocument(payload).toJson(QJsonDocument::Compact));
}

QByteArray PhoenixCodec::encodeBroadcastBinary(const QString &topic, const QString &userEvent, const QByteArray &payload,
                                               bool json)
{
    // Each length goes into one byte, so longer texts are cut to 255 bytes. A 10-byte topic, a
    // 4-byte event and 3 bytes of payload make a frame of 5 + 10 + 4 + 3 = 22.
    const QByteArray topicBytes = topic.toUtf8().left(255);
    const QByteArray eventBytes = userEvent.toUtf8().left(255);
    QByteArray frame;
    frame.reserve(5 + topicBytes.size() + eventBytes.size() + payload.size());
    frame.append(char(kUserBroadcast));
    frame.append(char(topicBytes.size()));
    frame.append(char(eventBytes.size()));
    frame.append(char(0));
    frame.append(char(json ? kJsonEncoding : kBinaryEncoding));
    frame.append(topicBytes);
    frame.append(eventBytes);
    frame.append(payload);
    return frame;
}
