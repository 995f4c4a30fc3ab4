/*
 * Exercises the two messengers of one engine, first with raw bytes and then through MethodChannel,
 * which adds encoded calls and result envelopes. A message sent at one end is delivered by the
 * event loop to the handler registered under that name at the other end, and the reply travels
 * back to the sender's callback or task. Several tests send with a callback first and then await a
 * second request, relying on messages being answered in the order they were sent.
 */
#include "engine/CodecError.h"
#include "engine/Engine.h"
#include "engine/EngineView.h"
#include "engine/MethodChannel.h"

#include "AwaitTask.h"
#include <gtest/gtest.h>

#include <optional>

namespace {

// The two ends of the channels, as the application and a plugin see them.
class EngineChannels : public ::testing::Test {
protected:
    // Declared before the engine, which takes its address: members are built in this order and
    // destroyed in reverse, so the view outlives the engine. The messenger pointers below come
    // from the engine and must follow it.
    EngineView view;
    Engine engine{EngineProject{}, &view};
    BinaryMessenger *app = engine.appMessenger();
    BinaryMessenger *native = engine.nativeMessenger();
};

TEST_F(EngineChannels, MessageReachesTheOtherEndAndTheReplyComesBack)
{
    QByteArray received;
    native->setMessageHandler(QStringLiteral("echo"), [&](const QByteArray &message, BinaryReply reply) {
        received = message;
        reply("re:" + message);
    });
    std::optional<QByteArray> answer;
    app->send(QStringLiteral("echo"), "hello", [&](const QByteArray &reply) { answer = reply; });
    // Delivery goes through the event loop, never inside send().
    EXPECT_FALSE(answer.has_value());
    EXPECT_TRUE(received.isEmpty());

    // Waiting for the second reply runs the event loop, which delivers the earlier "hello" first.
    // That is why answer is set by now, while received has already been overwritten with "again".
    EXPECT_EQ(awaitTask(app->request(QStringLiteral("echo"), "again")), QByteArray("re:again"));
    EXPECT_EQ(answer, QByteArray("re:hello"));
    EXPECT_EQ(received, QByteArray("again"));
}

TEST_F(EngineChannels, EachEndOnlyServesWhatIsSentFromTheOtherEnd)
{
    // Both ends register the same channel name without replacing each other, because handlers are
    // kept per end.
    native->setMessageHandler(QStringLiteral("events"), [](const QByteArray &, BinaryReply reply) { reply("native"); });
    app->setMessageHandler(QStringLiteral("events"), [](const QByteArray &, BinaryReply reply) { reply("app"); });
    EXPECT_EQ(awaitTask(app->request(QStringLiteral("events"), "x")), QByteArray("native"));
    // A plugin's event stream: the native side sends, the application's handler answers.
    EXPECT_EQ(awaitTask(native->request(QStringLiteral("events"), "x")), QByteArray("app"));
}

// An unserved channel, a removed handler and a handler that drops its reply all answer
// empty, so the sender is never left waiting.
TEST_F(EngineChannels, UnservedMessagesAnswerEmpty)
{
    EXPECT_TRUE(awaitTask(app->request(QStringLiteral("nobody"), "x")).isEmpty());

    native->setMessageHandler(QStringLiteral("gone"), [](const QByteArray &, BinaryReply reply) { reply("x"); });
    // Registering an empty handler removes the one set just before.
    native->setMessageHandler(QStringLiteral("gone"), {});
    EXPECT_TRUE(awaitTask(app->request(QStringLiteral("gone"), "x")).isEmpty());

    native->setMessageHandler(QStringLiteral("drops"), [](const QByteArray &, BinaryReply) {});
    EXPECT_TRUE(awaitTask(app->request(QStringLiteral("drops"), "x")).isEmpty());
}

TEST_F(EngineChannels, AnswerIsGivenOnceEvenWhenAHandlerRepliesTwice)
{
    native->setMessageHandler(QStringLiteral("twice"), [](const QByteArray &, BinaryReply reply) {
        reply("first");
        reply("second");
    });
    int answers = 0;
    QByteArray last;
    app->send(QStringLiteral("twice"), "x", [&](const QByteArray &reply) {
        ++answers;
        last = reply;
    });
    // This request is sent after "x", so once it is answered, a second reply to "x" would have
    // been counted too. The counter belongs to the first callback alone and stays at 1.
    EXPECT_EQ(awaitTask(app->request(QStringLiteral("twice"), "y")), QByteArray("first"));
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(last, QByteArray("first"));
}

TEST_F(EngineChannels, MethodChannelCarriesResultsErrorsAndMissingMethods)
{
    const MethodChannel served(native, QStringLiteral("calc"));
    served.setMethodCallHandler([](const MethodCall &call, MethodResult result) {
        if (call.method == QLatin1String("double"))
            result.success(call.arguments.toInt() * 2);
        else if (call.method == QLatin1String("fail"))
            result.error(QStringLiteral("bad"), QStringLiteral("It failed"), QVariantMap{{QStringLiteral("n"), 1}});
        else
            result.notImplemented();
    });
    const MethodChannel client(app, QStringLiteral("calc"));
    EXPECT_EQ(awaitTask(client.invoke(QStringLiteral("double"), 21)), QVariant(42));

    try {
        awaitTask(client.invoke(QStringLiteral("fail")));
        FAIL() << "an error envelope must throw";
    } catch (const PlatformException &e) {
        EXPECT_EQ(e.error().code, QStringLiteral("bad"));
        EXPECT_STREQ(e.what(), "It failed");
        EXPECT_EQ(e.error().details, (QVariantMap{{QStringLiteral("n"), 1}}));
    }
    EXPECT_THROW(awaitTask(client.invoke(QStringLiteral("other"))), MissingPluginException);
    // Nobody serves this channel, so the raw reply is empty, and invoke() reports that with the
    // same exception as a handler that calls notImplemented().
    EXPECT_THROW(awaitTask(MethodChannel(app, QStringLiteral("none")).invoke(QStringLiteral("x"))),
                 MissingPluginException);

    // The callback form reports the same outcomes without exceptions.
    std::optional<MethodResponse> response;
    // The callback has not run when this returns. Awaiting the later "double" call gives the event
    // loop time to deliver the earlier failure.
    client.invoke(QStringLiteral("fail"), {}, [&](const MethodResponse &r) { response = r; });
    awaitTask(client.invoke(QStringLiteral("double"), 1));
    ASSERT_TRUE(response.has_value());
    EXPECT_FALSE(response->ok);
    EXPECT_EQ(response->error.message, QStringLiteral("It failed"));
}

TEST_F(EngineChannels, MalformedCallIsAnsweredWithAnError)
{
    // The MethodChannel is a temporary that is gone after this statement, yet the handler stays
    // registered with the messenger.
    MethodChannel(native, QStringLiteral("strict")).setMethodCallHandler([](const MethodCall &, MethodResult result) {
        result.success(true);
    });
    // 03 is the tag of an int32 with its four bytes absent, so no method name can be read. The
    // handler would answer true, so an error envelope shows that it was never asked.
    const QByteArray reply = awaitTask(app->request(QStringLiteral("strict"), QByteArray::fromHex("03")));
    const MethodResponse response = StandardMethodCodec::instance().decodeEnvelope(reply);
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(response.error.code, QStringLiteral("bad-call"));
}

// A result that the handler keeps and answers later, as a dialog does.
TEST_F(EngineChannels, HandlerMayAnswerLater)
{
    std::optional<MethodResult> pending;
    MethodChannel(native, QStringLiteral("dialog")).setMethodCallHandler([&](const MethodCall &, MethodResult result) {
        // Keeping a copy keeps the call open. Had the handler let go of the result without
        // answering, the sender would have received an empty reply.
        pending = result;
    });
    std::optional<MethodResponse> response;
    MethodChannel(app, QStringLiteral("dialog")).invoke(QStringLiteral("open"), {}, [&](const MethodResponse &r) {
        response = r;
    });
    // One pass of the event loop brings the call to the handler, which stores the result and
    // leaves the caller without a response.
    QCoreApplication::processEvents();
    ASSERT_TRUE(pending.has_value());
    EXPECT_FALSE(response.has_value());
    // No events are processed between this and the next check, so the response must reach the
    // caller inside success() itself.
    pending->success(QStringLiteral("/tmp/picked.png"));
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->result, QVariant(QStringLiteral("/tmp/picked.png")));
}

} // namespace
