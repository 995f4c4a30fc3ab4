#pragma once

// The engine's C embedding interface for the Windows host program. The engine library
// zentu_engine.dll exports these routines unmangled; the host loads the library at run time,
// so a missing or broken engine ends the program with exit code 1 instead of a loader error.
// (EngineApi.h is the other side of the engine: the application library's entry routine.)

#include <stdint.h>
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZentuViewController ZentuViewController;
typedef struct ZentuEngine ZentuEngine;
typedef struct ZentuPluginRegistrar ZentuPluginRegistrar;

// What the engine is started with. Paths may be relative: the engine resolves them against
// the folder of the running program.
typedef struct ZentuEngineProjectDesc {
    const wchar_t *assetsPath;
    const wchar_t *icuDataPath;
    const wchar_t *applicationLibraryPath;
    const char *entryPointName;          // "" runs the library's entry routine "main"
    int entryPointArgumentCount;
    const char *const *entryPointArguments; // UTF-8
    int32_t engineOption1;
    int32_t engineOption2;
} ZentuEngineProjectDesc;

typedef void (*ZentuFrameCallback)(void *userData);

// Every routine of the interface: X(result, name, parameters). The host builds its table of
// entry points from this list.
#define ZENTU_WINDOWS_EMBEDDING_ROUTINES(X)                                                                         \
    /* The engine and its view at width x height physical pixels; null when the engine cannot start. */            \
    X(ZentuViewController *, zentu_view_controller_create, (int width, int height, const ZentuEngineProjectDesc *project)) \
    /* Stops the engine and removes its view. */                                                                   \
    X(void, zentu_view_controller_destroy, (ZentuViewController * controller))                                      \
    X(ZentuEngine *, zentu_view_controller_engine, (ZentuViewController * controller))                              \
    X(HWND, zentu_view_controller_view_window, (ZentuViewController * controller))                                  \
    X(void, zentu_view_controller_force_redraw, (ZentuViewController * controller))                                 \
    /* A message of the top-level window; TRUE with *result when the engine has answered it. */                    \
    X(BOOL, zentu_engine_handle_top_level_message,                                                                  \
      (ZentuEngine * engine, HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT * result))            \
    X(void, zentu_engine_reload_system_fonts, (ZentuEngine * engine))                                               \
    /* Runs once, after the next frame has been drawn. */                                                          \
    X(void, zentu_engine_set_next_frame_callback, (ZentuEngine * engine, ZentuFrameCallback callback, void *userData)) \
    X(ZentuPluginRegistrar *, zentu_engine_registrar_for_plugin, (ZentuEngine * engine, const char *registrationName)) \
    X(UINT, zentu_dpi_for_monitor, (HMONITOR monitor))                                                              \
    /* After the process got a new console: the engine's own output streams follow it. */                         \
    X(void, zentu_resync_output_streams, (void))

#define ZENTU_DECLARE_EMBEDDING_ROUTINE(result, name, parameters) __declspec(dllexport) result name parameters;
#ifdef ZENTU_ENGINE_EXPORTS
ZENTU_WINDOWS_EMBEDDING_ROUTINES(ZENTU_DECLARE_EMBEDDING_ROUTINE)
#endif
#undef ZENTU_DECLARE_EMBEDDING_ROUTINE

// The file name the host loads.
#define ZENTU_ENGINE_LIBRARY_NAME L"zentu_engine.dll"

#ifdef __cplusplus
}
#endif
