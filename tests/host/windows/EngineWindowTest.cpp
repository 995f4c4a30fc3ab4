#include "EngineWindow.h"
#include "FakeWin32Calls.h"
#include "MessagePump.h"
#include "RegisterNativePlugins.h"
#include "StandIn.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// The empty second argument makes the project carry one that is easily lost.
EngineProject testProject()
{
    return EngineProject::ForDataFolder(L"data", {"one", ""});
}

class EngineWindowTest : public ::testing::Test {
protected:
    // Runs before any window exists, so the counts a test reads come from its own window alone.
    void SetUp() override
    {
        standin_engine_reset();
        standin_plugins_reset();
    }
    // Clears an answer or a failure that a test has set. The windows are locals of the test bodies
    // and are already destroyed by now.
    void TearDown() override { standin_engine_reset(); }

    // As a member it is in place before SetUp and stays until after TearDown, so it covers the
    // window's whole life.
    FakeWin32Scope fake;
};

TEST_F(EngineWindowTest, StaysHiddenUntilTheFirstFrameThenShowsItself)
{
    EngineWindow window(testProject());
    ASSERT_TRUE(window.CreateNativeWindow(L"Zentu", 10, 10, 640, 360));
    EXPECT_FALSE(IsWindowVisible(window.NativeWindow()));
    // The frame arrives while messages are being pumped. Until then the window exists but is
    // hidden, which is what the check before this one relies on.
    ASSERT_TRUE(PumpUntil([] { return standin_engine_frames() == 1; })) << "no first frame";
    EXPECT_TRUE(IsWindowVisible(window.NativeWindow()));
    EXPECT_EQ(GetParent(window.ChildWindow()), window.NativeWindow());
}

TEST_F(EngineWindowTest, RegistersTheSevenPluginsInOrderEachWithItsOwnRegistrar)
{
    const std::string names = "DeepLinksPlugin,FileSelectorPlugin,PushCorePlugin,PrintingPlugin,SharingPlugin,"
                              "SpeechRecognitionPlugin,UrlLauncherPlugin";
    std::string table;
    // The program's own table is checked first, on its own; the engine's record further down then
    // shows that creating the window went through it in the same order.
    for (const NativePlugin &plugin : kNativePlugins) {
        if (!table.empty())
            table += ',';
        table += plugin.registrationName;
    }
    EXPECT_EQ(table, names);

    EngineWindow window(testProject());
    ASSERT_TRUE(window.CreateNativeWindow(L"Zentu", 10, 10, 640, 360));
    EXPECT_EQ(std::string(standin_engine_registrars()), names);
    // The push core lives in the program; the other six are the plugin libraries' routines.
    EXPECT_EQ(std::string(standin_plugins_calls()),
              "DeepLinks=DeepLinksPlugin,FileSelector=FileSelectorPlugin,Printing=PrintingPlugin,"
              "Sharing=SharingPlugin,SpeechRecognition=SpeechRecognitionPlugin,UrlLauncher=UrlLauncherPlugin");
}

TEST_F(EngineWindowTest, AMessageTheEngineAnswersNeverReachesTheBaseHandling)
{
    fake->themeValue = 0u;
    EngineWindow window(testProject());
    ASSERT_TRUE(window.CreateNativeWindow(L"Zentu", 10, 10, 640, 360));
    // Creating the window may read the theme itself, so the checks below count from here and not
    // from zero.
    const size_t readsAtCreation = fake->themeReads.size();

    standin_engine_answer(WM_DWMCOLORIZATIONCOLORCHANGED, 77);
    // 77 is the result set for the engine; getting it back unchanged shows that the window passes
    // on the engine's answer and goes no further.
    EXPECT_EQ(SendMessageW(window.NativeWindow(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0), 77);
    EXPECT_EQ(fake->themeReads.size(), readsAtCreation) << "the base handling re-read the theme";
    EXPECT_EQ(standin_engine_seen(WM_DWMCOLORIZATIONCOLORCHANGED), 1);

    // Not answered: the engine still sees it first, then the base handles it.
    standin_engine_answer(0, 0);
    EXPECT_EQ(SendMessageW(window.NativeWindow(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0), 0);
    EXPECT_EQ(fake->themeReads.size(), readsAtCreation + 1);
    EXPECT_EQ(standin_engine_seen(WM_DWMCOLORIZATIONCOLORCHANGED), 2);
}

TEST_F(EngineWindowTest, AFontChangeReloadsTheEnginesFontsWhileItRuns)
{
    EngineWindow window(testProject());
    ASSERT_TRUE(window.CreateNativeWindow(L"Zentu", 10, 10, 640, 360));
    // SendMessageW returns after the window has handled the message, so the count can be read at
    // once without pumping.
    SendMessageW(window.NativeWindow(), WM_FONTCHANGE, 0, 0);
    EXPECT_EQ(standin_engine_font_reloads(), 1);

    window.DestroyNativeWindow();
    EXPECT_EQ(window.ViewController(), nullptr);
    // Still 1: taking the engine down does not itself ask for a reload.
    EXPECT_EQ(standin_engine_font_reloads(), 1);
}

TEST_F(EngineWindowTest, TheViewFollowsTheWindowsClientArea)
{
    EngineWindow window(testProject());
    ASSERT_TRUE(window.CreateNativeWindow(L"Zentu", 10, 10, 640, 360));
    ASSERT_TRUE(PumpUntil([] { return standin_engine_frames() == 1; }));
    // SWP_NOMOVE makes the 0, 0 position ignored and SWP_NOZORDER the null window. The size is
    // that of the whole window with its frame, so the test reads the client area instead of
    // expecting 1000 by 700.
    SetWindowPos(window.NativeWindow(), nullptr, 0, 0, 1000, 700, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    RECT client = window.ClientBounds();
    RECT view{};
    GetWindowRect(window.ChildWindow(), &view);
    // GetWindowRect answers in screen coordinates. Mapping the rectangle's two corners into the
    // parent's client area makes them comparable with ClientBounds, where the top left is 0, 0.
    MapWindowPoints(HWND_DESKTOP, window.NativeWindow(), reinterpret_cast<POINT *>(&view), 2);
    EXPECT_EQ(view.left, 0);
    EXPECT_EQ(view.top, 0);
    EXPECT_EQ(view.right, client.right);
    EXPECT_EQ(view.bottom, client.bottom);
    EXPECT_GT(client.right, 640 - 40) << "the window did not grow";
}

TEST_F(EngineWindowTest, ClosingTheWindowStopsTheEngine)
{
    EngineWindow window(testProject());
    ASSERT_TRUE(window.CreateNativeWindow(L"Zentu", 10, 10, 640, 360));
    ASSERT_EQ(standin_engine_live_controllers(), 1);
    // Kept before closing, because the window object can no longer be relied on for it afterwards,
    // and IsWindow needs the old handle.
    HWND view = window.ChildWindow();
    SendMessageW(window.NativeWindow(), WM_CLOSE, 0, 0);
    EXPECT_EQ(standin_engine_live_controllers(), 0);
    EXPECT_EQ(window.ViewController(), nullptr);
    EXPECT_FALSE(IsWindow(view));
}

// Each failure answers false and leaves nothing behind once the window object is gone.
TEST_F(EngineWindowTest, AnEngineThatCannotStartFailsTheCreation)
{
    for (const int failure : {StandInNoController, StandInNoEngine, StandInNoView}) {
        // The failure set in the previous round would otherwise still be there, along with its
        // records.
        standin_engine_reset();
        standin_engine_fail(failure);
        // Declared outside the inner block so that the handle can still be checked once the window
        // object has been destroyed.
        HWND native = nullptr;
        {
            EngineWindow window(testProject());
            EXPECT_FALSE(window.CreateNativeWindow(L"Zentu", 10, 10, 640, 360)) << "failure " << failure;
            native = window.NativeWindow();
            EXPECT_FALSE(IsWindowVisible(native)) << "failure " << failure;
        }
        EXPECT_FALSE(IsWindow(native)) << "failure " << failure;
        EXPECT_EQ(standin_engine_live_controllers(), 0) << "failure " << failure;
        // Without a working engine no plugin may be registered.
        EXPECT_EQ(std::string(standin_engine_registrars()), "") << "failure " << failure;
    }
}

} // namespace
