#include "SharingPlugin.h"

void SharingPlugin::registerWithRegistrar(PluginRegistrar *)
{
}
