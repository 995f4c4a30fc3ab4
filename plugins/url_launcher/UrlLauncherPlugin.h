#pragma once

class PluginRegistrar;

// Opening links.
// Registered in its place among the native plugins; serves no channel yet.
class UrlLauncherPlugin {
public:
    static constexpr const char *kRegistrationName = "UrlLauncherPlugin";
    static void registerWithRegistrar(PluginRegistrar *registrar);
};
