#pragma once

#include "engine/WindowsEmbedding.h"

// The native plugins in their registration order: deep links first (the backend client
// watches them for sign-in callbacks), then file selector, push core, printing, sharing,
// speech recognition and URL launcher.
struct NativePlugin {
    const char *registrationName;
    void (*registerWithRegistrar)(ZentuPluginRegistrar *registrar);
};

extern const NativePlugin kNativePlugins[7];

using RegistrarLookup = ZentuPluginRegistrar *(*)(ZentuEngine *engine, const char *registrationName);

// Asks the engine for each plugin's registrar and hands it to the plugin.
void RegisterNativePlugins(ZentuEngine *engine, RegistrarLookup registrarFor);
