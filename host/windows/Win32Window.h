#pragma once

#include <windows.h>

// A top-level window that sizes itself by the DPI of its monitor, follows the Windows light
// or dark app theme in its frame, keeps one child window filling its client area, and can end
// the message loop when it is destroyed.
class Win32Window {
public:
    Win32Window();
    virtual ~Win32Window();

    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Makes the native window, hidden, at the origin and size in logical pixels scaled by the
    // DPI of the monitor nearest to the origin; a native window made before is destroyed first.
    // True when the window exists and OnNativeWindowCreated agreed.
    bool CreateNativeWindow(const wchar_t *title, int x, int y, int width, int height);
    void DestroyNativeWindow();

    HWND NativeWindow() const { return m_window; }
    HWND ChildWindow() const { return m_child; }
    // Physical pixels.
    RECT ClientBounds() const;
    void EmbedChild(HWND child);
    void SetQuitWhenClosed(bool quitWhenClosed) { m_quitWhenClosed = quitWhenClosed; }
    // Shows the window in its normal state; true when it was visible before.
    bool ShowNormal();

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    static void ApplySystemTheme(HWND window);

    // The class name, for tests that look the class up.
    static const wchar_t *ClassName();

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool OnNativeWindowCreated() { return true; }
    virtual void OnNativeWindowDestroying() {}

private:
    static void UnregisterClassIfUnused();

    HWND m_window = nullptr;
    HWND m_child = nullptr;
    bool m_quitWhenClosed = false;
};
