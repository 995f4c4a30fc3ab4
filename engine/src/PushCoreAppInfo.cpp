/*
 * Converts the app record to and from a map, using the same four keys both ways and a nested map
 * for the options. A missing key is no error: the name becomes empty, the flag false and the
 * constants an empty map.
 */
#include "engine/PushCoreAppInfo.h"

PushCoreAppInfo PushCoreAppInfo::fromMap(const QVariantMap &map)
{
    return {map.value(QStringLiteral("name")).toString(),
            PushCoreOptions::fromMap(map.value(QStringLiteral("options")).toMap()),
            map.value(QStringLiteral("isAutomaticDataCollectionEnabled")).toBool(),
            map.value(QStringLiteral("pluginConstants")).toMap()};
}

QVariantMap PushCoreAppInfo::toMap() const
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("options"), options.toMap()},
            {QStringLiteral("isAutomaticDataCollectionEnabled"), automaticDataCollectionEnabled},
            {QStringLiteral("pluginConstants"), pluginConstants}};
}
