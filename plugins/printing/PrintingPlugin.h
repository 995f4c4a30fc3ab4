#pragma once

class PluginRegistrar;

// PDF preview, printing and sharing of PDFs.
// Registered in its place among the native plugins; serves no channel yet.
class PrintingPlugin {
public:
    static constexpr const char *kRegistrationName = "PrintingPlugin";
    static void registerWithRegistrar(PluginRegistrar *registrar);
};
