#pragma once

#include "engine/WindowsEmbedding.h"

// The registration routines of the six plugin libraries outside the program, bound when the
// program loads (zentu_plugins.dll).
#ifdef __cplusplus
extern "C" {
#endif
#ifdef ZENTU_PLUGINS_EXPORTS
#define ZENTU_PLUGIN_ROUTINE __declspec(dllexport)
#else
#define ZENTU_PLUGIN_ROUTINE __declspec(dllimport)
#endif
ZENTU_PLUGIN_ROUTINE void ZentuDeepLinksPluginRegister(ZentuPluginRegistrar *registrar);
ZENTU_PLUGIN_ROUTINE void ZentuFileSelectorPluginRegister(ZentuPluginRegistrar *registrar);
ZENTU_PLUGIN_ROUTINE void ZentuPrintingPluginRegister(ZentuPluginRegistrar *registrar);
ZENTU_PLUGIN_ROUTINE void ZentuSharingPluginRegister(ZentuPluginRegistrar *registrar);
ZENTU_PLUGIN_ROUTINE void ZentuSpeechRecognitionPluginRegister(ZentuPluginRegistrar *registrar);
ZENTU_PLUGIN_ROUTINE void ZentuUrlLauncherPluginRegister(ZentuPluginRegistrar *registrar);
#undef ZENTU_PLUGIN_ROUTINE
#ifdef __cplusplus
}
#endif
