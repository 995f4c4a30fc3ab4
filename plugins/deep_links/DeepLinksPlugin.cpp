/*
 * Registration is an empty step here: the registrar is left untouched.
 */
#include "DeepLinksPlugin.h"

void DeepLinksPlugin::registerWithRegistrar(PluginRegistrar *)
{
}
