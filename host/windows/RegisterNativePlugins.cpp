/*
 * Pairs each native plugin's registration name with its entry function in one table and walks it
 * front to back, so the row order is the registration order.
 */
#include "RegisterNativePlugins.h"

#include "NativePluginLibraries.h"
#include "PushCorePlugin.h"

// The bound 7 is repeated in the header's declaration, so a new row changes both.
const NativePlugin kNativePlugins[7] = {
    {"DeepLinksPlugin", &ZentuDeepLinksPluginRegister},
    {"FileSelectorPlugin", &ZentuFileSelectorPluginRegister},
    {"PushCorePlugin", &PushCorePluginRegister},
    {"PrintingPlugin", &ZentuPrintingPluginRegister},
    {"SharingPlugin", &ZentuSharingPluginRegister},
    {"SpeechRecognitionPlugin", &ZentuSpeechRecognitionPluginRegister},
    {"UrlLauncherPlugin", &ZentuUrlLauncherPluginRegister},
};

void RegisterNativePlugins(ZentuEngine *engine, RegistrarLookup registrarFor)
{
    for (const NativePlugin &plugin : kNativePlugins)
        plugin.registerWithRegistrar(registrarFor(engine, plugin.registrationName));
}
