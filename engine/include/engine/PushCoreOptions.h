#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The push platform's options of the build (a web app registration). On the push core's
// channel it travels as its own record type, a list of the fields in this order.
struct PushCoreOptions {
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString authDomain;
    QString storageBucket;

    static PushCoreOptions fromMap(const QVariantMap &map);
    QVariantMap toMap() const;
    static PushCoreOptions fromList(const QVariantList &fields);
    QVariantList toList() const;
    bool operator==(const PushCoreOptions &) const = default;
};
Q_DECLARE_METATYPE(PushCoreOptions)
