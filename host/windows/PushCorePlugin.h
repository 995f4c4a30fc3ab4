#pragma once

#include "engine/WindowsEmbedding.h"

// The push-platform core, the one plugin built into the program: serves the application's
// initialisation of the push platform on its channel (PushCoreApps).
void PushCorePluginRegister(ZentuPluginRegistrar *registrar);
