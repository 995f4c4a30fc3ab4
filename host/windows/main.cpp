#include "CommandLineUtf8.h"
#include "Console.h"
#include "EngineProject.h"
#include "EngineWindow.h"

#include <objbase.h>
#include <windows.h>

namespace {
constexpr int kOriginX = 10;
constexpr int kOriginY = 10;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
}

// The start-up reports failure only through the exit code: 1 when the window, the engine or
// its view cannot be made, 0 once the window has been closed.
int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int)
{
    AttachOrOpenConsole();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    const EngineProject project = EngineProject::ForDataFolder(L"data", CommandLineArgumentsUtf8());
    EngineWindow window(project);
    if (!window.CreateNativeWindow(L"Zentu", kOriginX, kOriginY, kWidth, kHeight))
        return 1;
    window.SetQuitWhenClosed(true);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    CoUninitialize();
    return 0;
}
