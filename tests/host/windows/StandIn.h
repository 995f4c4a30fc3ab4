#pragma once

// What the stand-in engine and the stand-in plugins share, and the routines tests use to steer
// the stand-in engine and read what it saw.

#include "engine/WindowsEmbedding.h"

#ifdef __cplusplus
extern "C" {
#endif

struct ZentuPluginRegistrar {
    char registrationName[64];
    ZentuEngine *engine;
};

#ifdef STANDIN_ENGINE_EXPORTS
#define STANDIN_ENGINE_ROUTINE __declspec(dllexport)
#else
#define STANDIN_ENGINE_ROUTINE __declspec(dllimport)
#endif

enum StandInFailure { StandInStarts = 0, StandInNoController = 1, StandInNoEngine = 2, StandInNoView = 3 };

// Forgets every setting and everything seen.
STANDIN_ENGINE_ROUTINE void standin_engine_reset(void);
STANDIN_ENGINE_ROUTINE void standin_engine_fail(int failure);
// 0: the monitor's own DPI.
STANDIN_ENGINE_ROUTINE void standin_engine_set_dpi(UINT dpi);
// The engine answers `message` with `result` (0: answers nothing).
STANDIN_ENGINE_ROUTINE void standin_engine_answer(UINT message, LRESULT result);
STANDIN_ENGINE_ROUTINE int standin_engine_seen(UINT message);
STANDIN_ENGINE_ROUTINE int standin_engine_font_reloads(void);
STANDIN_ENGINE_ROUTINE int standin_engine_live_controllers(void);
STANDIN_ENGINE_ROUTINE int standin_engine_frames(void);
// Registration names asked for, in order, joined by ",".
STANDIN_ENGINE_ROUTINE const char *standin_engine_registrars(void);
// Engines started since the last reset.
STANDIN_ENGINE_ROUTINE int standin_engine_starts(void);

// The application's side of the named channels. Sends `message` on `channel` to the host's
// handler through the message loop, as the engine does; answers a number for the call.
STANDIN_ENGINE_ROUTINE int standin_engine_send(ZentuViewController *controller, const char *channel,
                                               const uint8_t *message, size_t size);
// 1 once the call was answered, with the answer's bytes (0 bytes: nobody serves it).
STANDIN_ENGINE_ROUTINE int standin_engine_answered(int call);
STANDIN_ENGINE_ROUTINE const uint8_t *standin_engine_call_answer(int call, size_t *size);
// "channel=registration name" for each channel served now, in name order, joined by ",".
STANDIN_ENGINE_ROUTINE const char *standin_engine_channels(void);
// Handlers set whose release routine has not run yet (one given none is never released).
STANDIN_ENGINE_ROUTINE int standin_engine_live_handlers(void);

#ifdef STANDIN_PLUGINS_EXPORTS
#define STANDIN_PLUGINS_ROUTINE __declspec(dllexport)
#else
#define STANDIN_PLUGINS_ROUTINE __declspec(dllimport)
#endif

// "routine=registrar" for each plugin routine called, in order, joined by ",".
STANDIN_PLUGINS_ROUTINE const char *standin_plugins_calls(void);
STANDIN_PLUGINS_ROUTINE void standin_plugins_reset(void);

#ifdef __cplusplus
}
#endif
