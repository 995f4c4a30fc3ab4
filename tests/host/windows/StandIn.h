#pragma once

// What the stand-in engine and the stand-in plugins share, and the routines tests use to steer
// the stand-in engine and read what it saw.

#include "engine/WindowsEmbedding.h"

#ifdef __cplusplus
extern "C" {
#endif

struct ZentuPluginRegistrar {
    char registrationName[64];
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
