#pragma once

// The program's start-up and message loop, in order: the console, COM as a single-threaded
// apartment, the engine project for the data folder "data" with the process's arguments, the
// main window (which starts the engine), the message loop until the window is closed, then COM
// uninitialised. Answers the exit code: 0 after the loop, 1 when the window, the engine or its
// view cannot be made (COM is then left as it is).
int RunZentu();
