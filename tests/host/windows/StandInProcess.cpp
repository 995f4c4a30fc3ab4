/*
 * Turns facts about the running process into short words that fit a log line: the calling thread's
 * COM apartment, where the C output streams lead, and which icon a window class holds. The console
 * check writes a marker line to each stream and then reads the screen buffer back, so it shows
 * that text arrives, not merely that a handle looks right. The functions keep no state between
 * calls.
 */
#include "StandInProcess.h"

#include <cstdio>
#include <io.h>
#include <objbase.h>
#include <vector>

namespace {

// A stream opened for writing only cannot be asked its console mode; a console is a character
// device, a captured stream a file or a pipe.
bool isConsole(FILE *stream)
{
    const int descriptor = _fileno(stream);
    // A stream with no file behind it, as in a windowed program without a console, has a negative
    // descriptor.
    if (descriptor < 0)
        return false;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR;
}

std::wstring screenText(HANDLE screen)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(screen, &info))
        return {};
    // The whole buffer is read, not just the visible part: 120 columns by 30 rows give 3600 cells.
    // Rows follow each other without line breaks, so a marker is found wherever it starts.
    std::vector<wchar_t> cells(static_cast<size_t>(info.dwSize.X) * static_cast<size_t>(info.dwSize.Y));
    DWORD read = 0;
    if (cells.empty() || !ReadConsoleOutputCharacterW(screen, cells.data(), static_cast<DWORD>(cells.size()), {0, 0}, &read))
        return {};
    return std::wstring(cells.data(), read);
}

} // namespace

std::string ComApartment()
{
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    if (FAILED(CoGetApartmentType(&type, &qualifier)))
        return "none";
    if (type == APTTYPE_STA || type == APTTYPE_MAINSTA)
        return "single-threaded";
    if (type == APTTYPE_MTA)
        return "multi-threaded";
    return "other " + std::to_string(static_cast<int>(type));
}

std::string ConsoleState()
{
    // CONOUT$ opens the console's own screen even when the standard streams are redirected, and
    // fails when the process has no console.
    HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (screen == INVALID_HANDLE_VALUE)
        return "none";
    const bool outIsConsole = isConsole(stdout);
    const bool errIsConsole = isConsole(stderr);
    std::fputs("stand-in engine on stdout\n", stdout);
    // Text still held in the stream's buffer would be missing from the screen when it is read
    // below.
    std::fflush(stdout);
    std::fputs("stand-in engine on stderr\n", stderr);
    std::fflush(stderr);
    const std::wstring text = screenText(screen);
    CloseHandle(screen);
    std::string shows;
    if (text.find(L"stand-in engine on stdout") != std::wstring::npos)
        shows = "stdout";
    if (text.find(L"stand-in engine on stderr") != std::wstring::npos)
        shows += shows.empty() ? "stderr" : ",stderr";
    return std::string("stdout=") + (outIsConsole ? "console" : "other") +
           " stderr=" + (errIsConsole ? "console" : "other") + " shows=" + (shows.empty() ? "nothing" : shows);
}

std::string ClassIconOf(HWND window)
{
    const auto classIcon = reinterpret_cast<HICON>(GetClassLongPtrW(window, GCLP_HICON));
    if (!classIcon)
        return "none";
    // Loaded as shared icons, the same resource gives the same handle.
    const HICON programIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101));
    return programIcon && programIcon == classIcon ? "101" : "other";
}
