#pragma once

#include "engine/MethodCall.h"
#include "engine/MethodResult.h"
#include "engine/PushCoreProtocol.h"

#include <QList>

class PluginRegistrar;

// The push platform's core, served inside the host over its channel: it keeps the apps that
// the application initialises and answers as the platform does. Nothing else of the push
// platform is used (no messages, no device tokens).
class PushCorePlugin {
public:
    static constexpr const char *kRegistrationName = "PushCorePlugin";
    static void registerWithRegistrar(PluginRegistrar *registrar);

    void handle(const MethodCall &call, const MethodResult &result);

private:
    void initializeCore(const MethodResult &result) const;
    void initializeApp(const QVariant &arguments, const MethodResult &result);

    QList<PushCoreAppInfo> m_apps;
};
