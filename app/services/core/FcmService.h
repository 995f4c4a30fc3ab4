#pragma once

#include <QCoroTask>

class BinaryMessenger;

// The push platform: only its core is initialised at start; no messages, no device tokens.
class FcmService {
public:
    // Initialises the core, then (unless it already reports a default app) the default app with
    // the build's push options, through the host's core plugin. Failures pass on.
    static QCoro::Task<void> initializeCore(BinaryMessenger *messenger);
    // Completes at once and does nothing: there are no device tokens to keep.
    static QCoro::Task<void> syncCurrentTokenToRemoteBusiness();
};
