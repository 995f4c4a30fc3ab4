#pragma once

// The console the host writes to: the one of the process that started it (a command prompt),
// else, only under a debugger, a new one; started from the desktop it has none.
void AttachOrOpenConsole();

// Opens a new console and points standard output and error at it.
void OpenDebugConsole();
