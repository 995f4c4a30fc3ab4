#pragma once

class PluginRegistrar;

// Deep links (the backend client watches them for sign-in callbacks).
// Registered in its place among the native plugins; serves no channel yet.
class DeepLinksPlugin {
public:
    static constexpr const char *kRegistrationName = "DeepLinksPlugin";
    static void registerWithRegistrar(PluginRegistrar *registrar);
};
