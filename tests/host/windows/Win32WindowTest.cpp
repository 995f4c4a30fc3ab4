#include "FakeWin32Calls.h"
#include "MessagePump.h"
#include "StandIn.h"
#include "Win32Window.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Asks Windows itself rather than the window code. The lookup needs cbSize filled in and the
// module that registered the class.
bool classRegistered()
{
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    return GetClassInfoExW(GetModuleHandleW(nullptr), Win32Window::ClassName(), &info) != 0;
}

RECT windowRect(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// PM_REMOVE takes the message off the queue, so after a single quit a second call answers false.
bool quitPosted()
{
    MSG message;
    return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

class Win32WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        standin_engine_reset();
        quitPosted(); // nothing left from an earlier case
    }
    void TearDown() override { standin_engine_reset(); }

    FakeWin32Scope fake;
};

// Origin and size are each multiplied by DPI/96 and truncated. At 168 DPI the factor is 1.75: 10
// becomes 17, 1280 becomes 2240 and 720 becomes 1260, which puts the right edge at 17 + 2240 =
// 2257 and the bottom at 1277.
TEST_F(Win32WindowTest, ScalesOriginAndSizeByTheMonitorsDpi)
{
    const struct {
        UINT dpi;
        RECT expected; // left, top, right, bottom
    } cases[] = {
        {96, {10, 10, 1290, 730}},
        {120, {12, 12, 1612, 912}},
        {144, {15, 15, 1935, 1095}},
        {168, {17, 17, 2257, 1277}}, // 17.5 truncates to 17
    };
    for (const auto &c : cases) {
        standin_engine_set_dpi(c.dpi);
        // Made inside the loop, after the DPI is set, so each round creates a fresh window and
        // destroys it before the next DPI.
        Win32Window window;
        ASSERT_TRUE(window.CreateNativeWindow(L"Zentu", 10, 10, 1280, 720)) << c.dpi;
        const RECT rect = windowRect(window.NativeWindow());
        EXPECT_EQ(rect.left, c.expected.left) << c.dpi << " DPI";
        EXPECT_EQ(rect.top, c.expected.top) << c.dpi << " DPI";
        EXPECT_EQ(rect.right, c.expected.right) << c.dpi << " DPI";
        EXPECT_EQ(rect.bottom, c.expected.bottom) << c.dpi << " DPI";
        EXPECT_FALSE(IsWindowVisible(window.NativeWindow())) << "made hidden";
    }
}

TEST_F(Win32WindowTest, RegistersTheClassOnceAndUnregistersItWithTheLastWindow)
{
    // Holds only if no Win32Window from an earlier case is still alive.
    ASSERT_FALSE(classRegistered());
    auto first = std::make_unique<Win32Window>();
    auto second = std::make_unique<Win32Window>();
    ASSERT_TRUE(first->CreateNativeWindow(L"first", 10, 10, 200, 100));
    ASSERT_TRUE(second->CreateNativeWindow(L"second", 10, 10, 200, 100));
    EXPECT_TRUE(classRegistered());

    // Read before the reset, since the object that knows the handle is gone afterwards.
    HWND firstWindow = first->NativeWindow();
    first.reset();
    EXPECT_FALSE(IsWindow(firstWindow));
    EXPECT_TRUE(classRegistered()) << "a window object is still alive";
    EXPECT_TRUE(IsWindow(second->NativeWindow()));

    second.reset();
    EXPECT_FALSE(classRegistered());

    // Registered again for the next window.
    Win32Window third;
    EXPECT_TRUE(third.CreateNativeWindow(L"third", 10, 10, 200, 100));
    EXPECT_TRUE(classRegistered());
}

// One object owns at most one native window, so creating again must not leave the earlier one open
// without an owner.
TEST_F(Win32WindowTest, ASecondCreationDestroysTheFirstNativeWindow)
{
    Win32Window window;
    ASSERT_TRUE(window.CreateNativeWindow(L"one", 10, 10, 200, 100));
    HWND first = window.NativeWindow();
    ASSERT_TRUE(window.CreateNativeWindow(L"two", 10, 10, 200, 100));
    EXPECT_FALSE(IsWindow(first));
    EXPECT_TRUE(IsWindow(window.NativeWindow()));
    EXPECT_NE(window.NativeWindow(), first);
}

TEST_F(Win32WindowTest, ScalesTheNonClientAreaOfEveryNewWindow)
{
    Win32Window window;
    ASSERT_TRUE(window.CreateNativeWindow(L"frame", 10, 10, 200, 100));
    ASSERT_EQ(fake->nonClientScaling.size(), 1u);
    EXPECT_EQ(fake->nonClientScaling[0], window.NativeWindow());
}

// The frame is dark exactly when AppsUseLightTheme is 0; an unreadable value changes nothing.
TEST_F(Win32WindowTest, SetsTheFrameFromTheAppThemeAtCreationAndOnColourChange)
{
    // The value 2 shows that only 0 means dark; a test for "not 1" would get it wrong.
    const struct {
        std::optional<DWORD> value;
        std::optional<BOOL> dark; // nullopt: no frame call
    } cases[] = {
        {std::nullopt, std::nullopt},
        {0u, TRUE},
        {1u, FALSE},
        {2u, FALSE},
    };
    for (const auto &c : cases) {
        const std::string label = c.value ? std::to_string(*c.value) : std::string("missing");
        // Emptied each round, so the counts of one below belong to this round's window alone.
        fake->frameCalls.clear();
        fake->themeReads.clear();
        fake->themeValue = c.value;
        Win32Window window;
        ASSERT_TRUE(window.CreateNativeWindow(L"theme", 10, 10, 200, 100)) << label;
        ASSERT_EQ(fake->themeReads.size(), 1u) << label;
        EXPECT_EQ(fake->themeReads[0], L"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize|"
                                       L"AppsUseLightTheme|" + std::to_wstring(RRF_RT_REG_DWORD));
        // With no readable value the window must make no frame call at all, not even one that sets
        // light.
        if (!c.dark) {
            EXPECT_TRUE(fake->frameCalls.empty()) << label;
            continue;
        }
        ASSERT_EQ(fake->frameCalls.size(), 1u) << label;
        EXPECT_EQ(fake->frameCalls[0].window, window.NativeWindow());
        EXPECT_EQ(fake->frameCalls[0].attribute, 20u);
        EXPECT_EQ(fake->frameCalls[0].size, 4u);
        EXPECT_EQ(fake->frameCalls[0].value, *c.dark) << label;
    }

    // The user switches to dark: the colour-change message makes the window read again.
    fake->frameCalls.clear();
    // Creation under the light value makes the first frame call and the message after the switch
    // makes the second, hence the count of 2 below.
    fake->themeValue = 1u;
    Win32Window window;
    ASSERT_TRUE(window.CreateNativeWindow(L"theme", 10, 10, 200, 100));
    fake->themeValue = 0u;
    EXPECT_EQ(SendMessageW(window.NativeWindow(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0), 0);
    ASSERT_EQ(fake->frameCalls.size(), 2u);
    EXPECT_EQ(fake->frameCalls.back().value, TRUE);
    // Unreadable now: the frame keeps what it has.
    fake->themeValue.reset();
    SendMessageW(window.NativeWindow(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    // Still 2: the message was handled, but an unreadable value adds no call.
    EXPECT_EQ(fake->frameCalls.size(), 2u);
}

TEST_F(Win32WindowTest, TakesTheRectangleSuggestedOnADpiChange)
{
    Win32Window window;
    ASSERT_TRUE(window.CreateNativeWindow(L"dpi", 10, 10, 1280, 720));
    // 144 DPI is 1.5 times 96, so 1280x720 becomes 1920x1080. The origin differs from the 10,10
    // used at creation, which shows that the position is taken from the suggestion as well as the
    // size.
    RECT suggested{100, 50, 100 + 1920, 50 + 1080};
    EXPECT_EQ(SendMessageW(window.NativeWindow(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested)), 0);
    const RECT rect = windowRect(window.NativeWindow());
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.top, 50);
    EXPECT_EQ(rect.right - rect.left, 1920);
    EXPECT_EQ(rect.bottom - rect.top, 1080);
}

TEST_F(Win32WindowTest, EndsTheMessageLoopOnlyWhenQuitWhenClosedIsOn)
{
    for (const bool quitWhenClosed : {false, true}) {
        Win32Window window;
        ASSERT_TRUE(window.CreateNativeWindow(L"close", 10, 10, 200, 100));
        window.SetQuitWhenClosed(quitWhenClosed);
        HWND native = window.NativeWindow();
        // What the close button does by default.
        SendMessageW(native, WM_CLOSE, 0, 0);
        EXPECT_FALSE(IsWindow(native));
        // The object must notice that its window was destroyed by a message and not by its own
        // call, or it would keep a dead handle.
        EXPECT_EQ(window.NativeWindow(), nullptr);
        // The check also removes the quit message, so it cannot end a message loop in a later
        // case.
        EXPECT_EQ(quitPosted(), quitWhenClosed);
    }
}

TEST_F(Win32WindowTest, KeepsTheChildFillingTheClientAreaAndFocused)
{
    Win32Window window;
    ASSERT_TRUE(window.CreateNativeWindow(L"child", 10, 10, 400, 300));
    // Starts at 10x10, so it can fill the client area only if the window resizes it.
    HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, window.NativeWindow(),
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(child, nullptr);
    window.EmbedChild(child);
    window.ShowNormal();

    const auto expectFills = [&](const char *when) {
        RECT client = window.ClientBounds();
        RECT childRect = windowRect(child);
        // GetWindowRect gives screen coordinates while ClientBounds is relative to the window. The
        // rectangle is converted as two points, its top left and bottom right corners.
        MapWindowPoints(HWND_DESKTOP, window.NativeWindow(), reinterpret_cast<POINT *>(&childRect), 2);
        EXPECT_EQ(childRect.left, client.left) << when;
        EXPECT_EQ(childRect.top, client.top) << when;
        EXPECT_EQ(childRect.right, client.right) << when;
        EXPECT_EQ(childRect.bottom, client.bottom) << when;
    };
    EXPECT_EQ(GetParent(child), window.NativeWindow());
    expectFills("embedded");
    // SWP_NOMOVE makes the two zeros for the position count for nothing. The size message is
    // handled within this call, so the check can follow at once.
    SetWindowPos(window.NativeWindow(), nullptr, 0, 0, 900, 700, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    expectFills("resized");

    // Takes the focus away first, so the last check shows that the activation message gave it
    // back. That is expected even with WA_INACTIVE.
    SetFocus(nullptr);
    SendMessageW(window.NativeWindow(), WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(GetFocus(), child);
}

} // namespace
