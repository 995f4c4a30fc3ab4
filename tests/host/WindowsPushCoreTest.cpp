// The Windows host's push core and codec, written without Qt, held byte for byte against the
// engine's codec and the Linux host's push core.
#include "AwaitTask.h"
#include "NativePlugins.h"
#include "PushCoreApps.h"

#include "engine/CodecError.h"
#include "engine/CodecMap.h"
#include "engine/Engine.h"
#include "engine/PushCoreProtocol.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Two overloads convert in opposite directions, chosen by the argument. Both copy, so the result
// does not depend on the argument's lifetime.
ChannelBytes bytesOf(const QByteArray &bytes)
{
    return ChannelBytes(bytes.begin(), bytes.end());
}

QByteArray bytesOf(const ChannelBytes &bytes)
{
    // The size is passed along because the messages contain zero bytes, at which a conversion from
    // a plain C string would stop.
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Shared by the codec and the core tests; a test that needs other options changes a copy.
const PushCoreOptions kOptions{QStringLiteral("AIzaTestKey"), QStringLiteral("1:42:web:abc"), QStringLiteral("42"),
                               QStringLiteral("zentu-test"),  QStringLiteral("zentu-test.localhost"), QString()};

// What the engine writes, the Windows codec reads and writes again unchanged: every type,
// the size markers, alignment after odd offsets and the push core's records.
TEST(WindowsHostChannelCodec, ReadsAndWritesWhatTheEnginesCodecWrites)
{
    // For keys that are not text, which a QVariantMap cannot hold: here an integer and a list, the
    // latter with a null value.
    CodecMap numberKeys;
    numberKeys.entries = {{1, QStringLiteral("one")}, {QVariantList{2}, QVariant()}};
    // The long values force wider sizes: 300 does not fit in one byte and 70000 does not fit in
    // two. The arrays of numbers stand behind a bool or a short text so that they start at an
    // offset that needs padding.
    const struct {
        const char *name;
        QVariant value;
    } cases[] = {
        {"true", true},
        {"false", false},
        {"int32", -7},
        {"int64", QVariant::fromValue<qint64>(std::numeric_limits<qint64>::min())},
        {"double after a type byte", 1.5},
        {"text", QStringLiteral("caf\u00e9 \u20b9")},
        {"text of 300 bytes", QString(300, QLatin1Char('x'))},
        {"bytes of 70000", QByteArray(70000, 'b')},
        {"int32 array after a list", QVariantList{true, QVariant::fromValue(QList<qint32>{1, -2, 3})}},
        {"int64 array", QVariant::fromValue(QList<qint64>{std::numeric_limits<qint64>::max(), -1})},
        {"double array after a text", QVariantList{QStringLiteral("ab"), QVariant::fromValue(QList<double>{0.25, -8})}},
        {"map with text keys", QVariantMap{{QStringLiteral("b"), 2}, {QStringLiteral("a"), QVariantList{}}}},
        {"map with other keys", QVariant::fromValue(numberKeys)},
        {"options", QVariant::fromValue(kOptions)},
        {"app", QVariant::fromValue(PushCoreAppInfo{QStringLiteral("[DEFAULT]"), kOptions, true,
                                                    {{QStringLiteral("c"), 1}}})},
    };
    for (const auto &c : cases) {
        // The engine's bytes are the reference. Reading them and writing them back also shows that
        // the map entries keep their order, since a changed order would change the bytes.
        const QByteArray engine = PushCoreMessageCodec::instance().encodeMessage(c.value);
        try {
            const ChannelValue read = PushCoreCodec::instance().decodeMessage(bytesOf(engine));
            EXPECT_EQ(bytesOf(PushCoreCodec::instance().encodeMessage(read)), engine) << c.name;
        } catch (const ChannelCodecError &e) {
            // A refusal is reported with the case's name here; uncaught, it would end the test
            // before the remaining cases.
            ADD_FAILURE() << c.name << ": " << e.what();
        }
    }
}

// Both codecs must refuse the same input with the same message text, so a change of wording in one
// of them has to be made in the other as well.
TEST(WindowsHostChannelCodec, RefusesWhatTheEnginesCodecRefuses)
{
    const struct {
        const char *name;
        // The lengths are given because some inputs contain zero bytes. The first literal is split
        // before "ab" because a hex escape takes in all the hex digits that follow it, and "a" and
        // "b" are hex digits.
        QByteArray bytes;
    } cases[] = {
        {"cut short text", QByteArray("\x07\x05" "ab", 4)},
        {"a list promising more than it holds", QByteArray("\x0c\xfe\xff\xff", 4)},
        {"unknown type", QByteArray("\x05", 1)},
        {"a record type of no channel", QByteArray("\x82\x0c\x00", 3)},
        {"options without their list", QByteArray("\x80\x01", 2)},
        {"an app without its options", QByteArray("\x81\x0c\x02\x07\x01x\x01", 7)},
        {"bytes after the value", QByteArray("\x01\x01", 2)},
    };
    for (const auto &c : cases) {
        // Stays empty if the engine accepts the bytes, which the ASSERT below turns into a
        // failure. Without that check the case would lack a message to compare with.
        std::string engineError;
        try {
            PushCoreMessageCodec::instance().decodeMessage(c.bytes);
        } catch (const CodecError &e) {
            engineError = e.what();
        }
        ASSERT_FALSE(engineError.empty()) << c.name << " is not refused by the engine";
        try {
            PushCoreCodec::instance().decodeMessage(bytesOf(c.bytes));
            ADD_FAILURE() << c.name << " was read";
        } catch (const ChannelCodecError &e) {
            EXPECT_EQ(std::string(e.what()), engineError) << c.name;
        }
    }
}

// Encoded once with the engine's codec, so both cores are given identical bytes. Without arguments
// a null value is sent in their place.
QByteArray encodeCall(const QString &method, const QVariant &arguments = {})
{
    return pushCoreMethodCodec().encodeMethodCall({method, arguments});
}

QVariantList appArguments(const QString &name, const PushCoreOptions &options)
{
    return {name, QVariant::fromValue(options)};
}

// The same calls, one after another, to both cores: every answer is the same bytes.
TEST(WindowsHostPushCore, AnswersEveryCallAsTheLinuxHostsCoreDoes)
{
    // Each of these copies differs from kOptions in a single field, so a different answer can be
    // put down to that field.
    PushCoreOptions other = kOptions;
    other.projectId = QStringLiteral("someone-else");
    PushCoreOptions withBucket = kOptions;
    withBucket.storageBucket = QStringLiteral("zentu-test.appspot.com");
    PushCoreOptions noKey = kOptions;
    noKey.apiKey.clear();
    const QString defaultApp = QString::fromLatin1(kPushCoreDefaultAppName);

    // The order is part of the test, as both cores keep their apps from call to call. "The same
    // app again" and "other options" need the app made before them, and the last initializeCore
    // compares the apps that are left after all the refusals.
    const struct {
        const char *name;
        QByteArray call;
    } calls[] = {
        {"first initializeCore", encodeCall(QStringLiteral("initializeCore"))},
        {"initializeApp", encodeCall(QStringLiteral("initializeApp"), appArguments(defaultApp, kOptions))},
        {"initializeCore with the app", encodeCall(QStringLiteral("initializeCore"))},
        {"the same app again", encodeCall(QStringLiteral("initializeApp"), appArguments(defaultApp, kOptions))},
        {"other options", encodeCall(QStringLiteral("initializeApp"), appArguments(defaultApp, other))},
        {"a second app", encodeCall(QStringLiteral("initializeApp"), appArguments(QStringLiteral("second"), withBucket))},
        {"no API key", encodeCall(QStringLiteral("initializeApp"), appArguments(defaultApp, noKey))},
        {"no app name", encodeCall(QStringLiteral("initializeApp"), appArguments(QString(), kOptions))},
        {"options as a map", encodeCall(QStringLiteral("initializeApp"), QVariantList{defaultApp, kOptions.toMap()})},
        {"no arguments", encodeCall(QStringLiteral("initializeApp"))},
        {"a name alone", encodeCall(QStringLiteral("initializeApp"), QVariantList{defaultApp})},
        {"another method", encodeCall(QStringLiteral("deleteApp"), defaultApp)},
        {"no method name", QByteArray("\x03\x01\x00\x00\x00\x00", 6)},
        {"bytes after the arguments", encodeCall(QStringLiteral("initializeCore")) + '\x00'},
        {"a record of no channel", QByteArray("\x07\x0einitializeCore\x82\x0c\x00", 19)},
        {"last initializeCore", encodeCall(QStringLiteral("initializeCore"))},
    };

    // The view is declared first so that it outlives the engine that points at it.
    EngineView view;
    Engine engine(EngineProject{}, &view);
    NativePlugins::registerAll(&engine);
    // Created once, outside the loop, and called directly without an engine. Inside the loop it
    // would forget its apps and differ from the Linux core at the first call that depends on an
    // earlier one.
    PushCoreApps windows;
    for (const auto &c : calls) {
        // Sent as raw bytes rather than through a MethodChannel, which would decode the answer and
        // turn errors into exceptions. This way the encoding of errors is compared too, and
        // malformed calls can be sent at all.
        const QByteArray linuxAnswer =
            awaitTask(engine.appMessenger()->request(QString::fromLatin1(kPushCoreChannel), c.call));
        // EXPECT lets the sequence go on after a difference, so both cores are still given the
        // same calls.
        EXPECT_EQ(bytesOf(windows.answer(bytesOf(c.call))), linuxAnswer) << c.name;
    }
}

} // namespace
