#pragma once

#include "engine/WindowsEmbedding.h"

// The push-platform core, the one plugin built into the program.
void PushCorePluginRegister(ZentuPluginRegistrar *registrar);
