#include "SpeechRecognitionPlugin.h"

void SpeechRecognitionPlugin::registerWithRegistrar(PluginRegistrar *)
{
}
