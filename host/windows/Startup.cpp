/*
 * Brings the program up and runs its message loop on the calling thread, which thereby holds both
 * the COM apartment and the window.
 */
#include "Startup.h"

#include "CommandLineUtf8.h"
#include "Console.h"
#include "EngineProject.h"
#include "EngineWindow.h"
#include "Win32Calls.h"

#include <objbase.h>

namespace {
constexpr int kOriginX = 10;
constexpr int kOriginY = 10;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
} // namespace

int RunZentu()
{
    AttachOrOpenConsole();
    // The result is not examined: start-up goes on either way.
    Win32Calls::current().coInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    // Declared before the window, so it is destroyed after it.
    const EngineProject project = EngineProject::ForDataFolder(L"data", CommandLineArgumentsUtf8());
    EngineWindow window(project);
    if (!window.CreateNativeWindow(L"Zentu", kOriginX, kOriginY, kWidth, kHeight))
        return 1;
    // Set only once creation has succeeded, so tearing down a failed window posts no quit message.
    window.SetQuitWhenClosed(true);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    Win32Calls::current().coUninitialize();
    return 0;
}
