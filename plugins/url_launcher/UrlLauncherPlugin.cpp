#include "UrlLauncherPlugin.h"

void UrlLauncherPlugin::registerWithRegistrar(PluginRegistrar *)
{
}
