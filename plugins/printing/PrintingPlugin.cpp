#include "PrintingPlugin.h"

void PrintingPlugin::registerWithRegistrar(PluginRegistrar *)
{
}
