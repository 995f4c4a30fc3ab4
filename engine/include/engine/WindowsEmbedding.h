#pragma once

// The engine's C embedding interface for the Windows host program. The engine library
// zentu_engine.dll exports these routines unmangled; the host loads the library at run time,
// so a missing or broken engine ends the program with exit code 1 instead of a loader error.
// (EngineApi.h is the other side of the engine: the application library's entry routine.)

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZentuViewController ZentuViewController;
typedef struct ZentuEngine ZentuEngine;
typedef struct ZentuPluginRegistrar ZentuPluginRegistrar;
typedef struct ZentuMessageReply ZentuMessageReply;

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

// Named message channels between the application and the host's plugins. A plugin sets a
// handler for a channel name on its registrar; every message the application sends on that
// channel reaches the handler on the main thread, through the message loop, as its bytes
// (valid during the call) and a reply. The handler answers each reply exactly once, at once or
// later, with zentu_message_reply_send; an answer of 0 bytes tells the application that
// nobody serves the message. A reply not answered when the engine stops is answered with 0
// bytes by the engine. Channel names are one namespace per engine, whichever registrar set them.
typedef void (*ZentuMessageHandler)(const uint8_t *message, size_t size, ZentuMessageReply *reply, void *userData);
// Called once when the engine no longer uses a handler's userData: the handler was replaced or
// removed, or the engine stopped.
typedef void (*ZentuReleaseCallback)(void *userData);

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
    /* Serves `channel` with `handler` (null: serves it no more); `release` (may be null) frees `userData`. */     \
    X(void, zentu_registrar_set_message_handler,                                                                    \
      (ZentuPluginRegistrar * registrar, const char *channel, ZentuMessageHandler handler, void *userData,          \
       ZentuReleaseCallback release))                                                                               \
    /* Answers a message once; the bytes are copied, and the reply is gone afterwards. */                          \
    X(void, zentu_message_reply_send, (ZentuMessageReply * reply, const uint8_t *data, size_t size))                 \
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
