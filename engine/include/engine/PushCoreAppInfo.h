#pragma once

#include "engine/PushCoreOptions.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

// The push core's answer for one app it has set up; on the channel a list of the fields in
// this order.
struct PushCoreAppInfo {
    QString name;
    PushCoreOptions options;
    bool automaticDataCollectionEnabled = false;
    QVariantMap pluginConstants;

    static PushCoreAppInfo fromMap(const QVariantMap &map);
    QVariantMap toMap() const;
    bool operator==(const PushCoreAppInfo &) const = default;
};
Q_DECLARE_METATYPE(PushCoreAppInfo)
