#pragma once

class PluginRegistrar;

// Sharing files.
// Registered in its place among the native plugins; serves no channel yet.
class SharingPlugin {
public:
    static constexpr const char *kRegistrationName = "SharingPlugin";
    static void registerWithRegistrar(PluginRegistrar *registrar);
};
