#include "FileSelectorPlugin.h"

void FileSelectorPlugin::registerWithRegistrar(PluginRegistrar *)
{
}
