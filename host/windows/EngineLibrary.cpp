/*
 * Finds a DLL beside the running executable, loads it and fills a table of routine pointers by
 * exported name. The first call to instance() does the work, all or nothing: callers get a table
 * with every pointer set, or null, and a failed load is not tried again.
 */
#include "EngineLibrary.h"

#include <memory>
#include <string>

namespace {

std::unique_ptr<EngineLibrary> load()
{
    auto library = std::make_unique<EngineLibrary>();
    // Next to the program, whatever the working folder is.
    wchar_t path[MAX_PATH];
    // A length equal to MAX_PATH means the path was cut short, so it counts as a failure.
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return nullptr;
    std::wstring file(path, length);
    file = file.substr(0, file.find_last_of(L"\\/") + 1) + ZENTU_ENGINE_LIBRARY_NAME;
    library->module = LoadLibraryW(file.c_str());
    if (!library->module)
        return nullptr;
    bool complete = true;
#define ZENTU_RESOLVE_ROUTINE(result, name, parameters)                                                              \
    library->api.name = reinterpret_cast<decltype(library->api.name)>(                                             \
        reinterpret_cast<void *>(GetProcAddress(library->module, #name)));                                          \
    complete = complete && library->api.name != nullptr;
    ZENTU_WINDOWS_EMBEDDING_ROUTINES(ZENTU_RESOLVE_ROUTINE)
#undef ZENTU_RESOLVE_ROUTINE
    if (!complete) {
        FreeLibrary(library->module);
        return nullptr;
    }
    return library;
}

} // namespace

const EngineLibrary *EngineLibrary::instance()
{
    // Kept for the life of the process: the engine's windows and callbacks live in it.
    static const std::unique_ptr<EngineLibrary> library = load();
    return library.get();
}
