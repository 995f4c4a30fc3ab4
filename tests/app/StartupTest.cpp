// The entry routine's start-up, in an engine whose push core the test answers by hand, so the
// order of the steps can be watched: nothing of the backend client or the root view exists
// until the push core has answered.
#include "AuthGate.h"
#include "BackendClient.h"
#include "BusinessApp.h"
#include "WidgetTest.h"
#include "app.h"
#include "engine/Engine.h"
#include "engine/EngineView.h"
#include "engine/PushCoreProtocol.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

int startForTest(EngineContext *context)
{
    App::start(*context);
    return 0;
}

// Plays the host's push core: records the calls and holds the answer to "initializeApp".
struct PushCoreByHand {
    QStringList methods;
    QVariant appArguments;
    BinaryReply heldReply;

    void install(Engine &engine)
    {
        engine.nativeMessenger()->setMessageHandler(
            QString::fromLatin1(kPushCoreChannel), [this](const QByteArray &message, BinaryReply reply) {
                const MethodCall call = pushCoreMethodCodec().decodeMethodCall(message);
                methods << call.method;
                if (call.method == QLatin1String("initializeCore")) {
                    reply(pushCoreMethodCodec().encodeSuccessEnvelope(QVariantList{}));
                } else {
                    appArguments = call.arguments;
                    heldReply = reply;
                }
            });
    }
};

class AppStartup : public ::testing::Test {
protected:
    void SetUp() override { qputenv("ZENTU_BACKEND_URL", "http://127.0.0.1:9"); }
    void TearDown() override
    {
        BackendClient::shutdown();
        qunsetenv("ZENTU_BACKEND_URL");
    }
    EngineView view;
    Engine engine{EngineProject{}, &view};
    PushCoreByHand pushCore;
};

} // namespace

TEST_F(AppStartup, PushCoreThenBackendClientThenRootView)
{
    pushCore.install(engine);
    ASSERT_TRUE(engine.runEntryRoutine(&startForTest)) << engine.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(pushCore.heldReply); }, 10000));

    EXPECT_EQ(pushCore.methods, (QStringList{"initializeCore", "initializeApp"}));
    const QVariantList arguments = pushCore.appArguments.toList();
    ASSERT_EQ(arguments.size(), 2);
    EXPECT_EQ(arguments[0].toString(), QString::fromLatin1(kPushCoreDefaultAppName));
    const PushCoreOptions options = arguments[1].value<PushCoreOptions>();
    EXPECT_FALSE(options.projectId.isEmpty());
    EXPECT_FALSE(options.apiKey.isEmpty());
    // Whatever the start routine does without waiting for the reply has run once the queued
    // work is done.
    settleEvents();
    EXPECT_FALSE(BackendClient::isInitialized()) << "the client waits for the push core";
    EXPECT_EQ(view.rootView(), nullptr);

    PushCoreAppInfo app;
    app.name = QString::fromLatin1(kPushCoreDefaultAppName);
    app.options = options;
    pushCore.heldReply(pushCoreMethodCodec().encodeSuccessEnvelope(QVariant::fromValue(app)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.rootView() != nullptr; }, 10000));

    ASSERT_TRUE(BackendClient::isInitialized());
    EXPECT_EQ(BackendClient::instance().baseUrl(), QUrl(QStringLiteral("http://127.0.0.1:9")));
    auto *root = qobject_cast<BusinessApp *>(view.rootView());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->windowTitle(), QStringLiteral("Zentu"));
    // No stored sign-in: the gate goes straight to the sign-in page.
    auto *gate = qobject_cast<AuthGate *>(root->currentScreen());
    ASSERT_TRUE(gate);
    EXPECT_EQ(gate->currentPage()->objectName(), QStringLiteral("LoginScreen"));
}

TEST_F(AppStartup, AFailingPushCoreDoesNotKeepTheWindowEmpty)
{
    engine.nativeMessenger()->setMessageHandler(QString::fromLatin1(kPushCoreChannel),
                                                [](const QByteArray &, BinaryReply reply) {
                                                    reply(pushCoreMethodCodec().encodeErrorEnvelope(
                                                        QStringLiteral("core-failed"), QStringLiteral("no core")));
                                                });
    ASSERT_TRUE(engine.runEntryRoutine(&startForTest));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.rootView() != nullptr; }, 10000));
    EXPECT_TRUE(BackendClient::isInitialized());
}
