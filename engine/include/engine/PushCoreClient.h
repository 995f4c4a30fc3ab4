#pragma once

#include "engine/PushCoreProtocol.h"

#include <qcoro/qcorotask.h>

class BinaryMessenger;

// The application's side of the push core's start-up: initialises the core, then the default
// app with `options` unless the core already has one. Throws PlatformException or
// MissingPluginException as the channel answers.
class PushCoreClient {
public:
    static QCoro::Task<PushCoreAppInfo> initializeDefaultApp(BinaryMessenger *messenger, PushCoreOptions options);
};
