#pragma once

#include <string>
#include <windows.h>

// What the stand-in engine notes about the program it runs in, for tests that run Zentu.exe.

// The calling thread's COM apartment: "single-threaded", "multi-threaded" or "none".
std::string ComApartment();

// "none" without a console; else whether standard output and error are the console, and
// which of them a line written through the C streams reached on the console's screen:
// "stdout=console stderr=console shows=stdout,stderr" when both work.
std::string ConsoleState();

// The window class's icon: "101" when it is the program's icon resource 101, else "none" or
// "other".
std::string ClassIconOf(HWND window);
