/*
 * Walks a constant table in order and, for each row, asks the engine for the registrar under the
 * plugin's name and passes it straight to that plugin's static register function. No plugin object
 * is made or kept here; whatever must outlive the call is held by the plugin's own registration.
 */
#include "NativePlugins.h"

#include "DeepLinksPlugin.h"
#include "FileSelectorPlugin.h"
#include "PrintingPlugin.h"
#include "PushCorePlugin.h"
#include "SharingPlugin.h"
#include "SpeechRecognitionPlugin.h"
#include "UrlLauncherPlugin.h"
#include "engine/Engine.h"

namespace {

struct Registration {
    const char *name;
    void (*registerWith)(PluginRegistrar *);
};

// The order is part of the start-up: plugins that watch start-up events come first.
constexpr Registration kPlugins[] = {
    {DeepLinksPlugin::kRegistrationName, &DeepLinksPlugin::registerWithRegistrar},
    {FileSelectorPlugin::kRegistrationName, &FileSelectorPlugin::registerWithRegistrar},
    {PushCorePlugin::kRegistrationName, &PushCorePlugin::registerWithRegistrar},
    {PrintingPlugin::kRegistrationName, &PrintingPlugin::registerWithRegistrar},
    {SharingPlugin::kRegistrationName, &SharingPlugin::registerWithRegistrar},
    {SpeechRecognitionPlugin::kRegistrationName, &SpeechRecognitionPlugin::registerWithRegistrar},
    {UrlLauncherPlugin::kRegistrationName, &UrlLauncherPlugin::registerWithRegistrar},
};

} // namespace

// The engine is used without a check, so it must not be null.
void NativePlugins::registerAll(Engine *engine)
{
    for (const Registration &plugin : kPlugins)
        plugin.registerWith(engine->registrarForPlugin(QString::fromLatin1(plugin.name)));
}
