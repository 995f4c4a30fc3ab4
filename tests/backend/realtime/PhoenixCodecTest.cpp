// The head of each outgoing text frame is written by hand (it goes out once per subscriber);
// what it writes must be the JSON Qt's own writer makes of the same message, whatever the topic
// holds.
#include "realtime/PhoenixCodec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Takes either frame shape: V1 is an object, V2 an array. Text that does not parse is reported
// here and comes back as an empty object, so the caller's comparison fails too.
QJsonValue parsed(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text.constData();
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

} // namespace

TEST(PhoenixCodec, AFrameWrittenByHandIsTheJsonQtWritesOfTheSameMessage)
{
    const QJsonObject payload{{"data", QJsonObject{{"note", "x"}}}, {"ids", QJsonArray{1, 2}}};
    const QByteArray payloadJson = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    // Covers what escaping can get wrong: quotes and backslashes, the short escapes such as \n,
    // control characters without one, text beyond ASCII, and an empty topic. The slash and 0x7f
    // need no escape in JSON.
    const QString topics[] = {
        QStringLiteral("realtime:shop"),
        QStringLiteral("realtime:\"quoted\" \\ back/slash"),
        QStringLiteral("realtime:line\nbreak\ttab\rreturn\bback\fform"),
        QString("realtime:ctl") + QChar(0x01) + QChar(0x1f) + QChar(0x7f),
        QStringLiteral("realtime:दुकान ₹ 🛒"),
        QString(),
    };
    // A ref must keep its JSON type: "7" stays quoted, while 12, true and 1.5 do not gain quotes.
    const QJsonValue refs[] = {QJsonValue(), QJsonValue("7"), QJsonValue(12), QJsonValue(true), QJsonValue(1.5)};
    for (const QString &topic : topics)
        for (const QJsonValue &ref : refs) {
            SCOPED_TRACE(topic.toStdString());
            const QByteArray v1 = PhoenixCodec::encodeText(PhoenixCodec::Version::V1, ref, QJsonValue::Null, topic,
                                                           "postgres_changes", payloadJson);
            // Kept apart from the payload because QJsonObject sorts its keys: inserted, "payload"
            // would land between "join_ref" and "ref". The byte comparison below therefore drops
            // the head's closing brace and appends the payload.
            const QJsonObject head{{"join_ref", ref}, {"ref", QJsonValue::Null}, {"topic", topic},
                                   {"event", "postgres_changes"}};
            QJsonObject expected = head;
            expected.insert("payload", payload);
            EXPECT_EQ(parsed(v1), QJsonValue(expected)) << v1.constData();
            // As Qt writes the head, with the payload after it.
            EXPECT_EQ(v1, QJsonDocument(head).toJson(QJsonDocument::Compact).chopped(1) + ",\"payload\":" +
                              payloadJson + '}');

            const QByteArray v2 = PhoenixCodec::encodeText(PhoenixCodec::Version::V2, ref, QJsonValue("3"), topic,
                                                           "postgres_changes", payloadJson);
            // An array keeps its order, so here Qt's output for the whole message can be compared
            // byte for byte.
            const QJsonArray expectedArray{ref, "3", topic, "postgres_changes", payload};
            EXPECT_EQ(parsed(v2), QJsonValue(expectedArray)) << v2.constData();
            EXPECT_EQ(v2, QJsonDocument(expectedArray).toJson(QJsonDocument::Compact));
        }
}
