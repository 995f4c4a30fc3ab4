/*
 * Gives a windowed program working standard streams. It tries the parent's console first, and
 * creates a new one only if that fails under a debugger, then lets the engine resync its own
 * streams if it is loaded.
 */
#include "Console.h"

#include "EngineLibrary.h"
#include "Win32Calls.h"

#include <cstdio>
#include <io.h>
#include <iostream>

void AttachOrOpenConsole()
{
    const Win32Calls &calls = Win32Calls::current();
    if (!calls.attachConsole(ATTACH_PARENT_PROCESS) && calls.isDebuggerPresent())
        OpenDebugConsole();
}

void OpenDebugConsole()
{
    if (!Win32Calls::current().allocConsole())
        return;
    FILE *unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    // Errors go where output goes when the console cannot take them itself.
    if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    if (const EngineLibrary *engine = EngineLibrary::instance())
        engine->api.zentu_resync_output_streams();
}
