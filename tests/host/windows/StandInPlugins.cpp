// Stand-ins for the six plugin libraries: each registration routine notes which registrar it
// was given.
#include "NativePluginLibraries.h"
#include "StandIn.h"
#include "StandInLog.h"

#include <string>

namespace {

// The calls so far in the order they came, joined by commas, such as
// "DeepLinks=DeepLinksPlugin,Printing=null". The list grows across engine starts until
// standin_plugins_reset empties it.
std::string calls;

void note(const char *routine, ZentuPluginRegistrar *registrar)
{
    // A missing registrar is written as the word "null", so the call itself still shows in both
    // records.
    const std::string call = std::string(routine) + "=" + (registrar ? registrar->registrationName : "null");
    if (!calls.empty())
        calls += ',';
    calls += call;
    StandInLog::line("plugin " + call);
}

} // namespace

extern "C" {
void ZentuDeepLinksPluginRegister(ZentuPluginRegistrar *registrar) { note("DeepLinks", registrar); }
void ZentuFileSelectorPluginRegister(ZentuPluginRegistrar *registrar) { note("FileSelector", registrar); }
void ZentuPrintingPluginRegister(ZentuPluginRegistrar *registrar) { note("Printing", registrar); }
void ZentuSharingPluginRegister(ZentuPluginRegistrar *registrar) { note("Sharing", registrar); }
void ZentuSpeechRecognitionPluginRegister(ZentuPluginRegistrar *registrar) { note("SpeechRecognition", registrar); }
void ZentuUrlLauncherPluginRegister(ZentuPluginRegistrar *registrar) { note("UrlLauncher", registrar); }

// The pointer looks into `calls`, so a later registration or a reset can invalidate it. Copy the
// text before either happens.
const char *standin_plugins_calls(void) { return calls.c_str(); }
void standin_plugins_reset(void) { calls.clear(); }
}
