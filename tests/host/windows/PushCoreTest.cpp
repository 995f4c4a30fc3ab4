#include "EngineWindow.h"
#include "FakeWin32Calls.h"
#include "MessagePump.h"
#include "PushCoreRecords.h"
#include "StandIn.h"

#include "engine/PushCoreChannel.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

// The application's start-up calls on the push core, sent by the stand-in engine through the
// embedding interface to the core inside the program.
class HostPushCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Run this with no engine alive: it zeroes the live counts, and a controller destroyed
        // later would take its count to -1. The windows are locals of the test bodies, so they are
        // gone before `TearDown` too.
        standin_engine_reset();
        standin_plugins_reset();
    }
    void TearDown() override { standin_engine_reset(); }

    static std::unique_ptr<EngineWindow> openWindow()
    {
        auto window = std::make_unique<EngineWindow>(EngineProject::ForDataFolder(L"data", {}));
        // A failed creation is only recorded here; the window is still returned.
        EXPECT_TRUE(window->CreateNativeWindow(L"Zentu", 10, 10, 640, 360));
        return window;
    }

    // The answer's bytes; nullopt when none came.
    static std::optional<ChannelBytes> send(const EngineWindow &window, const ChannelBytes &message)
    {
        const int call =
            standin_engine_send(window.ViewController(), kPushCoreChannel, message.data(), message.size());
        // Sending only posts a message, so an answer at this point means the handler was reached
        // without the loop.
        if (standin_engine_answered(call)) {
            ADD_FAILURE() << "answered inside the send, not through the message loop";
            return std::nullopt;
        }
        if (!PumpUntil([call] { return standin_engine_answered(call) == 1; }))
            return std::nullopt;
        size_t size = 0;
        const uint8_t *data = standin_engine_call_answer(call, &size);
        return ChannelBytes(data, data + size);
    }

    static ChannelMethodAnswer call(const EngineWindow &window, const std::string &method,
                                    const ChannelValue &arguments = {})
    {
        const auto answer = send(window, PushCoreCodec::instance().encodeMethodCall({method, arguments}));
        // Empty bytes mean the method was not served and cannot be decoded, so a failed answer
        // with code "none" stands in and the test's own checks go on to fail.
        if (!answer || answer->empty()) {
            ADD_FAILURE() << method << (answer ? " was not served" : " was not answered");
            return {false, {}, "none", {}, {}};
        }
        return PushCoreCodec::instance().decodeAnswer(*answer);
    }

    static ChannelList appArguments(const std::string &name, const PushCoreOptionsRecord &options)
    {
        return {name, options.toRecord()};
    }

    static std::vector<PushCoreAppRecord> appsOf(const ChannelMethodAnswer &answer)
    {
        std::vector<PushCoreAppRecord> apps;
        if (const auto *list = answer.result.as<ChannelList>())
            for (const ChannelValue &app : *list) {
                const ChannelRecord *record = app.as<ChannelRecord>();
                // A wrong element becomes a placeholder, which keeps the list's length and makes a
                // comparison with the expected apps fail.
                apps.push_back(record ? PushCoreAppRecord::fromRecord(*record) : PushCoreAppRecord{"(not an app)", {}, false, {}});
            }
        return apps;
    }

    // As a member it is installed before `SetUp` and outlives `TearDown`, so it covers the whole
    // life of each window.
    FakeWin32Scope fake;
    const PushCoreOptionsRecord options{"AIzaTestKey", "1:42:web:abc", "42", "zentu-test", "zentu-test.localhost", ""};
};

TEST_F(HostPushCore, AnswersTheApplicationsInitialisationOnItsChannel)
{
    const auto window = openWindow();
    // The match is exact: a second served channel would add a comma and another entry.
    EXPECT_EQ(std::string(standin_engine_channels()), std::string(kPushCoreChannel) + "=PushCorePlugin");

    const ChannelMethodAnswer core = call(*window, "initializeCore");
    ASSERT_TRUE(core.ok) << core.code;
    ASSERT_NE(core.result.as<ChannelList>(), nullptr) << "initializeCore answers a list";
    EXPECT_TRUE(appsOf(core).empty());

    const ChannelMethodAnswer app = call(*window, "initializeApp", appArguments(kPushCoreDefaultAppName, options));
    ASSERT_TRUE(app.ok) << app.code;
    const ChannelRecord *record = app.result.as<ChannelRecord>();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->type, kPushCoreAppInfoType);
    const PushCoreAppRecord expected{kPushCoreDefaultAppName, options, false, {}};
    EXPECT_EQ(PushCoreAppRecord::fromRecord(*record), expected);

    // A later start finds the app, and the same options again answer it.
    EXPECT_EQ(appsOf(call(*window, "initializeCore")), std::vector<PushCoreAppRecord>{expected});
    EXPECT_EQ(call(*window, "initializeApp", appArguments(kPushCoreDefaultAppName, options)).result, app.result);
    PushCoreOptionsRecord other = options;
    // One differing field under the same name is enough for the refusal below.
    other.projectId = "someone-else";
    const ChannelMethodAnswer refused = call(*window, "initializeApp", appArguments(kPushCoreDefaultAppName, other));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.code, "duplicate-app");

    // Nothing else of the platform is served: the answer is empty, not an error.
    const auto unknown = send(*window, PushCoreCodec::instance().encodeMethodCall({"deleteApp", {}}));
    ASSERT_TRUE(unknown.has_value()) << "deleteApp was not answered";
    EXPECT_TRUE(unknown->empty());
}

TEST_F(HostPushCore, EachEngineHasItsOwnCoreReleasedWhenItStops)
{
    auto first = openWindow();
    ASSERT_TRUE(call(*first, "initializeApp", appArguments(kPushCoreDefaultAppName, options)).ok);
    // Opening the window set the core's handler; it counts as live until its release routine has
    // run.
    EXPECT_EQ(standin_engine_live_handlers(), 1);
    first.reset();
    EXPECT_EQ(standin_engine_live_handlers(), 0) << "the core was not released with its engine";

    // The first engine is gone by now, so an app found here would have to come from state kept
    // outside the engine.
    const auto second = openWindow();
    EXPECT_TRUE(appsOf(call(*second, "initializeCore")).empty()) << "the new engine saw the old engine's app";
}

} // namespace
