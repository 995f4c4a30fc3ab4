/*
 * Keeps the list of set-up apps in memory and serves it over a channel whose codec carries the
 * option and app records. One method lists the apps, the other adds one or returns the one already
 * there. Nothing here contacts a push service: setting up an app means checking its options and
 * remembering them.
 */
#include "PushCorePlugin.h"

#include "engine/MethodChannel.h"
#include "engine/PluginRegistrar.h"

#include <memory>

void PushCorePlugin::registerWithRegistrar(PluginRegistrar *registrar)
{
    // The channel's handler owns the plugin, so it lives as long as the engine's channels.
    auto plugin = std::make_shared<PushCorePlugin>();
    MethodChannel(registrar->messenger(), QString::fromLatin1(kPushCoreChannel), pushCoreMethodCodec())
        .setMethodCallHandler([plugin](const MethodCall &call, MethodResult result) { plugin->handle(call, result); });
}

void PushCorePlugin::handle(const MethodCall &call, const MethodResult &result)
{
    if (call.method == QLatin1String("initializeCore"))
        initializeCore(result);
    else if (call.method == QLatin1String("initializeApp"))
        initializeApp(call.arguments, result);
    else
        result.notImplemented();
}

void PushCorePlugin::initializeCore(const MethodResult &result) const
{
    // Before the first initializeApp this answers an empty list, not null.
    QVariantList apps;
    for (const PushCoreAppInfo &app : m_apps)
        apps.append(QVariant::fromValue(app));
    result.success(apps);
}

void PushCorePlugin::initializeApp(const QVariant &arguments, const MethodResult &result)
{
    const QVariantList args = arguments.toList();
    // The size is tested first so that both reads stay in range; arguments that are not a list
    // read as an empty one and fail here too. The types must match exactly, so a number is not
    // taken as a name.
    if (args.size() < 2 || args.at(0).typeId() != QMetaType::QString
        || args.at(1).typeId() != qMetaTypeId<PushCoreOptions>()) {
        result.error(QStringLiteral("argument-error"), QStringLiteral("initializeApp takes an app name and its options"));
        return;
    }
    const QString name = args.at(0).toString();
    const auto options = args.at(1).value<PushCoreOptions>();
    if (name.isEmpty() || options.apiKey.isEmpty() || options.appId.isEmpty() || options.projectId.isEmpty()) {
        result.error(QStringLiteral("invalid-options"),
                     QStringLiteral("An app needs a name, an API key, an application id and a project id"));
        return;
    }
    // Names are compared exactly, upper and lower case included. Every match returns from the
    // loop, which keeps the names in the list unique.
    for (const PushCoreAppInfo &app : m_apps) {
        if (app.name != name)
            continue;
        // Initialising an app again with the same options answers the app already there.
        if (app.options == options)
            result.success(QVariant::fromValue(app));
        else
            result.error(QStringLiteral("duplicate-app"),
                         QStringLiteral("An app named \"%1\" already exists with other options").arg(name));
        return;
    }
    PushCoreAppInfo app{name, options, false, {}};
    // Stored before the answer is sent, so a later initializeCore lists it, in the order of
    // creation.
    m_apps.append(app);
    result.success(QVariant::fromValue(app));
}
