/*
 * Ties one native window at a time to a C++ object. CreateNativeWindow passes the object's pointer
 * through CreateWindowExW, WindowProcedure stores it in the window's user data at WM_NCCREATE, and
 * later messages find it there and go to the virtual HandleMessage. All objects share one window
 * class, registered at the first creation and removed when the last object goes. The bookkeeping
 * for that is plain static data without a lock, so the objects belong on one thread.
 */
#include "Win32Window.h"

#include "EngineLibrary.h"
#include "FrameTheme.h"
#include "Resource.h"
#include "Win32Calls.h"
#include "WindowScale.h"

namespace {

constexpr const wchar_t kClassName[] = L"ZentuHostWindow";
// The headers here lack its name; Windows 10 20H1 and later read 20 as the dark-frame switch.
constexpr DWORD kUseImmersiveDarkMode = 20;

// Counts C++ objects, not native windows: an object whose window is closed still keeps the class
// registered.
int liveWindowCount = 0;
bool windowClassRegistered = false;

// Without the engine library the answer is 96, which ScaleToDpi turns into a factor of 1.
UINT dpiOfMonitor(HMONITOR monitor)
{
    const EngineLibrary *engine = EngineLibrary::instance();
    return engine ? engine->api.zentu_dpi_for_monitor(monitor) : USER_DEFAULT_SCREEN_DPI;
}

} // namespace

Win32Window::Win32Window()
{
    ++liveWindowCount;
}

Win32Window::~Win32Window()
{
    // Lowered before the window is destroyed, so that the last object's DestroyNativeWindow sees
    // zero and removes the class.
    --liveWindowCount;
    // The derived part is gone already: this runs the base's own hooks.
    DestroyNativeWindow();
}

const wchar_t *Win32Window::ClassName()
{
    return kClassName;
}

bool Win32Window::CreateNativeWindow(const wchar_t *title, int x, int y, int width, int height)
{
    DestroyNativeWindow();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!windowClassRegistered) {
        WNDCLASSW windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = &Win32Window::WindowProcedure;
        windowClass.hInstance = instance;
        windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP_ICON));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kClassName;
        RegisterClassW(&windowClass);
        windowClassRegistered = true;
    }
    // The monitor is looked up with the unscaled origin, because the scale is known only once the
    // monitor is. At 144 DPI the factor is 1.5, so 10,10 1280x720 becomes 15,15 1920x1080.
    const POINT origin{x, y};
    const UINT dpi = dpiOfMonitor(MonitorFromPoint(origin, MONITOR_DEFAULTTONEAREST));
    const ScaledBounds bounds = ScaleToDpi(x, y, width, height, dpi);
    // WM_NCCREATE arrives inside this call, so m_window is already set when it returns.
    HWND window = CreateWindowExW(0, kClassName, title, WS_OVERLAPPEDWINDOW, bounds.x, bounds.y, bounds.width,
                                  bounds.height, nullptr, nullptr, instance, this);
    if (!window)
        return false;
    ApplySystemTheme(window);
    // A refusal makes the result false but does not destroy the window here; that is left to
    // DestroyNativeWindow or the destructor.
    return OnNativeWindowCreated();
}

// The hook runs even when there is no window, and again from WM_DESTROY when there is one, so an
// override must bear repeated calls.
void Win32Window::DestroyNativeWindow()
{
    OnNativeWindowDestroying();
    if (m_window) {
        HWND window = m_window;
        // Cleared first, because DestroyWindow sends WM_DESTROY before it returns and a nested
        // call must not destroy the same handle again.
        m_window = nullptr;
        DestroyWindow(window);
    }
    // Windows refuses to remove a class that still has a window, so this has to follow
    // DestroyWindow.
    UnregisterClassIfUnused();
}

void Win32Window::UnregisterClassIfUnused()
{
    if (liveWindowCount != 0)
        return;
    UnregisterClassW(kClassName, GetModuleHandleW(nullptr));
    windowClassRegistered = false;
}

RECT Win32Window::ClientBounds() const
{
    RECT bounds{};
    GetClientRect(m_window, &bounds);
    return bounds;
}

void Win32Window::EmbedChild(HWND child)
{
    m_child = child;
    SetParent(child, m_window);
    const RECT bounds = ClientBounds();
    MoveWindow(child, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, TRUE);
    SetFocus(child);
}

bool Win32Window::ShowNormal()
{
    return ShowWindow(m_window, SW_SHOWNORMAL) != 0;
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        // Non-client scaling has to be switched on while WM_NCCREATE is being handled.
        Win32Calls::current().enableNonClientDpiScaling(window);
        self->m_window = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    // Messages before WM_NCCREATE have no window object yet.
    if (auto *self = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return self->HandleMessage(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        // Also reached when the user closes the window; clearing the handle keeps the destructor
        // from destroying it a second time.
        m_window = nullptr;
        OnNativeWindowDestroying();
        UnregisterClassIfUnused();
        // Holds for every destruction of the window, including one asked for through
        // DestroyNativeWindow.
        if (m_quitWhenClosed)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        // Windows supplies a rectangle already fitted to the new DPI; the resize brings a WM_SIZE,
        // which refits the child.
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        if (m_child) {
            const RECT bounds = ClientBounds();
            MoveWindow(m_child, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        // Keyboard input should reach the child rather than the frame around it.
        if (m_child)
            SetFocus(m_child);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplySystemTheme(window);
        return 0;
    default:
        return DefWindowProcW(m_window, message, wparam, lparam);
    }
}

void Win32Window::ApplySystemTheme(HWND window)
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    // The type flag makes a value that is not a DWORD fail like a missing one, and both are passed
    // on as "no value".
    const LSTATUS status = Win32Calls::current().regGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    const std::optional<FrameLook> look =
        FrameLookForThemeValue(status == ERROR_SUCCESS ? std::optional<std::uint32_t>(value) : std::nullopt);
    // With no look to apply, the frame keeps the one it has.
    if (!look)
        return;
    const BOOL dark = *look == FrameLook::Dark ? TRUE : FALSE;
    Win32Calls::current().dwmSetWindowAttribute(window, kUseImmersiveDarkMode, &dark, sizeof(dark));
}
