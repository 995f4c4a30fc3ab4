#pragma once

// The contract between the engine (inside the host program) and the application library
// data/app.so. Both sides include this header and link the shared library zentu_engine, so
// there is one copy of the engine's classes in the process.
//
// Entry routine. The project names the routine to run ("main" when its entry-point name is
// empty). The library exports it as an unmangled C symbol made of kEntrySymbolPrefix and
// that name, so "main" is looked up as `zentu_entry_main`. A prefix keeps the routine clear
// of the C runtime's own `main` and of any other exported symbol. Declare it with
// ZENTU_APP_ENTRY(main) in the library:
//
//     ZENTU_APP_ENTRY(main)
//     {
//         startApp(*context);   // e.g. a coroutine that awaits the push core, then mounts
//         return 0;             // the root view with context->view()->setRootView(...)
//     }
//
// The routine runs on the user-interface thread while the host is still starting, before
// the event loop: it must return promptly and do its waiting asynchronously (replies on
// named channels arrive through the event loop). A non-zero answer means it could not
// start, and the host then exits with code 1. The context stays valid until the engine
// stops; EngineContext::current() answers it from anywhere in the library.

#include "engine/EngineContext.h"

#include <QByteArray>

constexpr const char *kEntrySymbolPrefix = "zentu_entry_";
constexpr const char *kDefaultEntryPointName = "main";

extern "C" {
using EngineEntryRoutine = int (*)(EngineContext *context);
}

#if defined(_WIN32)
#define ZENTU_ENTRY_EXPORT __declspec(dllexport)
#else
#define ZENTU_ENTRY_EXPORT __attribute__((visibility("default")))
#endif

#define ZENTU_APP_ENTRY(name) extern "C" ZENTU_ENTRY_EXPORT int zentu_entry_##name(EngineContext *context)

// "zentu_entry_main" for "main"; an empty name stands for "main".
inline QByteArray entrySymbolFor(const QByteArray &entryPointName)
{
    return QByteArray(kEntrySymbolPrefix) + (entryPointName.isEmpty() ? QByteArray(kDefaultEntryPointName) : entryPointName);
}
