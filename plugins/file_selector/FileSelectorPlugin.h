#pragma once

class PluginRegistrar;

// File open dialogs.
// Registered in its place among the native plugins; serves no channel yet.
class FileSelectorPlugin {
public:
    static constexpr const char *kRegistrationName = "FileSelectorPlugin";
    static void registerWithRegistrar(PluginRegistrar *registrar);
};
