#pragma once

class PluginRegistrar;

// Speech recognition.
// Registered in its place among the native plugins; serves no channel yet.
class SpeechRecognitionPlugin {
public:
    static constexpr const char *kRegistrationName = "SpeechRecognitionPlugin";
    static void registerWithRegistrar(PluginRegistrar *registrar);
};
