#include "Win32Calls.h"

#include <dwmapi.h>
#include <objbase.h>

namespace {

void enableNonClientDpiScalingWhereAvailable(HWND window)
{
    // Looked up at run time: older systems lack it, and then the frame simply does not scale.
    HMODULE user32 = LoadLibraryA("User32.dll");
    if (!user32)
        return;
    using EnableFunction = BOOL(WINAPI *)(HWND);
    auto enable = reinterpret_cast<EnableFunction>(reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(window);
    FreeLibrary(user32);
}

} // namespace

Win32Calls Win32Calls::real()
{
    return {&AttachConsole,  &IsDebuggerPresent, &AllocConsole,          &CoInitializeEx,
            &CoUninitialize, &RegGetValueW,      &DwmSetWindowAttribute, &enableNonClientDpiScalingWhereAvailable};
}

Win32Calls &Win32Calls::current()
{
    static Win32Calls calls = real();
    return calls;
}
