#include "PushCorePlugin.h"

void PushCorePluginRegister(ZentuPluginRegistrar *)
{
    // The embedding interface has no message channels yet, so the core cannot answer the
    // application's initialisation here; it takes its registrar and serves nothing.
}
