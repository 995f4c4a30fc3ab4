/*
 * Registers the host's plugins on an engine and holds the push core to its channel protocol: which
 * requests it answers, which it refuses with which code, and how its two records are encoded. The
 * fixture wires view, engine and channel together and registers the plugins before the first
 * request; requests then run through the method channel or PushCoreClient to the same plugin, and
 * refusals come back as exceptions. The codec test at the end needs no engine and compares encoded
 * bytes and decoded records directly.
 */
#include "AwaitTask.h"
#include "NativePlugins.h"

#include "engine/CodecError.h"
#include "engine/Engine.h"
#include "engine/MethodChannel.h"
#include "engine/PushCoreClient.h"

#include <gtest/gtest.h>

namespace {

// The list is compared as a whole, so a missing, extra or swapped plugin fails as well as a
// renamed one.
TEST(HostPlugins, RegisterInTheirFixedOrder)
{
    // Declared before the engine, which is given its address, so it is still there when the engine
    // is destroyed.
    EngineView view;
    Engine engine(EngineProject{}, &view);
    NativePlugins::registerAll(&engine);
    EXPECT_EQ(engine.pluginRegistrationOrder(),
              (QStringList{QStringLiteral("DeepLinksPlugin"), QStringLiteral("FileSelectorPlugin"),
                           QStringLiteral("PushCorePlugin"), QStringLiteral("PrintingPlugin"),
                           QStringLiteral("SharingPlugin"), QStringLiteral("SpeechRecognitionPlugin"),
                           QStringLiteral("UrlLauncherPlugin")}));
}

// The application's start-up requests, answered by the push core plugin as the platform does.
class HostPushCore : public ::testing::Test {
protected:
    // The members below are initialised before this body runs, so the engine exists here although
    // it is declared further down. The channel is built before the plugins are registered, which
    // is enough because nothing is sent until a test body runs.
    HostPushCore() { NativePlugins::registerAll(&engine); }

    // Blocks until the answer is there. A refusal leaves as PlatformException and an unknown
    // method as MissingPluginException, so a test that expects success simply fails on the throw.
    QVariant call(const QString &method, const QVariant &arguments = {})
    {
        return awaitTask(channel.invoke(method, arguments));
    }
    // The plugin reads its arguments by position: the app name, then the options as a typed
    // record. The same options sent as a plain map are refused with "argument-error".
    static QVariantList appArguments(const QString &name, const PushCoreOptions &options)
    {
        QVariantList arguments;
        arguments << name << QVariant::fromValue(options);
        return arguments;
    }

    // The order of these members matters: the engine points at the view and the channel uses the
    // engine's messenger. Destruction runs in reverse, so the channel goes first and the view
    // last.
    EngineView view;
    Engine engine{EngineProject{}, &view};
    MethodChannel channel{engine.appMessenger(), QString::fromLatin1(kPushCoreChannel), pushCoreMethodCodec()};
    // The last field stays empty, and initialising with these options still succeeds: an empty
    // field is not in itself a reason for refusal.
    PushCoreOptions options{QStringLiteral("AIzaTestKey"), QStringLiteral("1:42:web:abc"), QStringLiteral("42"),
                            QStringLiteral("zentu-test"), QStringLiteral("zentu-test.localhost"), QString()};
};

TEST_F(HostPushCore, InitialisesTheDefaultAppOnceWithTheProjectsOptions)
{
    EXPECT_EQ(call(QStringLiteral("initializeCore")).toList().size(), 0);

    const PushCoreAppInfo first = awaitTask(PushCoreClient::initializeDefaultApp(engine.appMessenger(), options));
    EXPECT_EQ(first.name, QString::fromLatin1(kPushCoreDefaultAppName));
    EXPECT_EQ(first.options, options);

    // A second start finds the app through initializeCore and sets up nothing new.
    const PushCoreAppInfo again = awaitTask(PushCoreClient::initializeDefaultApp(engine.appMessenger(), options));
    EXPECT_EQ(again, first);
    const QVariantList apps = call(QStringLiteral("initializeCore")).toList();
    // ASSERT rather than EXPECT, because first() on an empty list is undefined.
    ASSERT_EQ(apps.size(), 1);
    EXPECT_EQ(apps.first().value<PushCoreAppInfo>(), first);
}

TEST_F(HostPushCore, SameAppAgainAnswersItOtherOptionsAreRefused)
{
    call(QStringLiteral("initializeApp"), appArguments(QStringLiteral("[DEFAULT]"), options));
    EXPECT_EQ(call(QStringLiteral("initializeApp"), appArguments(QStringLiteral("[DEFAULT]"), options))
                  .value<PushCoreAppInfo>()
                  .options,
              options);

    // One differing field is enough to make the options count as different.
    PushCoreOptions other = options;
    other.projectId = QStringLiteral("someone-else");
    try {
        call(QStringLiteral("initializeApp"), appArguments(QStringLiteral("[DEFAULT]"), other));
        FAIL() << "other options for the same app must be refused";
    } catch (const PlatformException &e) {
        EXPECT_EQ(e.error().code, QStringLiteral("duplicate-app"));
    }
}

TEST_F(HostPushCore, RefusesIncompleteRequests)
{
    PushCoreOptions noKey = options;
    noKey.apiKey.clear();
    // The two codes separate content from shape: a well-formed request with an empty key or name
    // gives "invalid-options", while arguments of the wrong type or none at all give
    // "argument-error".
    const struct {
        const char *name;
        QVariant arguments;
        const char *code;
    } cases[] = {
        {"no API key", appArguments(QStringLiteral("[DEFAULT]"), noKey), "invalid-options"},
        {"no app name", appArguments(QString(), options), "invalid-options"},
        {"options as a plain map", QVariantList{QStringLiteral("[DEFAULT]"), options.toMap()}, "argument-error"},
        {"no arguments", QVariant(), "argument-error"},
    };
    for (const auto &c : cases) {
        try {
            call(QStringLiteral("initializeApp"), c.arguments);
            // ADD_FAILURE does not return, so the remaining cases still run.
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const PlatformException &e) {
            EXPECT_EQ(e.error().code, QLatin1String(c.code)) << c.name;
        }
    }
    // A refused request must leave no half-made app behind.
    EXPECT_EQ(call(QStringLiteral("initializeCore")).toList().size(), 0);
    EXPECT_THROW(call(QStringLiteral("deleteApp")), MissingPluginException);
}

// The two records travel as their own type bytes, each a list of its fields.
TEST(HostPushCoreCodec, RecordsRoundTripWithTheirOwnTypes)
{
    const PushCoreOptions options{QStringLiteral("k"), QStringLiteral("a"), QStringLiteral("s"),
                                  QStringLiteral("p"), QString(), QStringLiteral("b")};
    const PushCoreAppInfo app{QStringLiteral("[DEFAULT]"), options, true, {{QStringLiteral("c"), 1}}};
    const auto &codec = PushCoreMessageCodec::instance();

    const QByteArray bytes = codec.encodeMessage(QVariant::fromValue(options));
    // at(0) gives a char, which is signed on many platforms; without the cast a type byte of 0x80
    // or above would compare as a negative number.
    EXPECT_EQ(quint8(bytes.at(0)), PushCoreMessageCodec::kOptionsType);
    EXPECT_EQ(codec.decodeMessage(bytes).value<PushCoreOptions>(), options);
    EXPECT_EQ(codec.decodeMessage(codec.encodeMessage(QVariant::fromValue(app))).value<PushCoreAppInfo>(), app);
    // The plain codec does not know them.
    EXPECT_THROW(StandardMessageCodec::instance().decodeMessage(bytes), CodecError);
    EXPECT_THROW(StandardMessageCodec::instance().encodeMessage(QVariant::fromValue(options)), CodecError);
}

} // namespace
