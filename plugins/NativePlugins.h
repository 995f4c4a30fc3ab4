#pragma once

class Engine;

// Registers the native plugins with a running engine, in their fixed order: deep links,
// file selector, push core, printing, sharing, speech recognition, URL launcher.
class NativePlugins {
public:
    static void registerAll(Engine *engine);
};
