#pragma once

#include <windows.h>

// The Win32 calls whose effect a test cannot see under Wine (the console, COM, the theme value
// and the frame attribute, the non-client scaling) go through this table, so a test replaces
// them and checks the calls made and their order. Everything else calls Windows directly.
struct Win32Calls {
    BOOL(WINAPI *attachConsole)(DWORD processId);
    BOOL(WINAPI *isDebuggerPresent)();
    BOOL(WINAPI *allocConsole)();
    HRESULT(WINAPI *coInitializeEx)(LPVOID reserved, DWORD concurrencyModel);
    void(WINAPI *coUninitialize)();
    LSTATUS(WINAPI *regGetValueW)(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD flags, LPDWORD type, PVOID data,
                                  LPDWORD dataSize);
    HRESULT(WINAPI *dwmSetWindowAttribute)(HWND window, DWORD attribute, LPCVOID data, DWORD dataSize);
    // Looks up "EnableNonClientDpiScaling" in User32.dll and calls it where it exists.
    void (*enableNonClientDpiScaling)(HWND window);

    // The table in use; the real calls unless a test replaced some.
    static Win32Calls &current();
    static Win32Calls real();
};

// Replaces the table for one scope (tests).
class ScopedWin32Calls {
public:
    explicit ScopedWin32Calls(const Win32Calls &calls) : m_saved(Win32Calls::current()) { Win32Calls::current() = calls; }
    ~ScopedWin32Calls() { Win32Calls::current() = m_saved; }
    ScopedWin32Calls(const ScopedWin32Calls &) = delete;
    ScopedWin32Calls &operator=(const ScopedWin32Calls &) = delete;

private:
    Win32Calls m_saved;
};
