#pragma once

#include "engine/StandardMethodCodec.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

// The push platform's core, served by the host's push-core plugin. Start-up asks, in order:
//   "initializeCore" (no arguments) -> list of PushCoreAppInfo already set up;
//   "initializeApp" ([app name, PushCoreOptions]) -> PushCoreAppInfo,
// the second only when the first lists no app named kPushCoreDefaultAppName.
// The channel's codec adds two record types to the standard codec (type bytes 128 and 129),
// each written as a list of its fields in the order below.
constexpr const char *kPushCoreChannel = "zentu/push_core";
constexpr const char *kPushCoreDefaultAppName = "[DEFAULT]";

// The push platform's options of the build (a web app registration).
struct PushCoreOptions {
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString authDomain;
    QString storageBucket;

    static PushCoreOptions fromMap(const QVariantMap &map);
    QVariantMap toMap() const;
    QVariantList toList() const;
    static PushCoreOptions fromList(const QVariantList &fields);
    bool operator==(const PushCoreOptions &) const = default;
};
Q_DECLARE_METATYPE(PushCoreOptions)

// The answer for one app that the core has set up.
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

// The standard codec with the two records; they travel inside QVariants.
class PushCoreMessageCodec : public StandardMessageCodec {
public:
    static const PushCoreMessageCodec &instance();
    static constexpr quint8 kOptionsType = 128;
    static constexpr quint8 kAppInfoType = 129;

protected:
    bool writeExtension(CodecWriter &writer, const QVariant &value) const override;
    QVariant readExtension(quint8 type, CodecReader &reader) const override;
};

// The method codec of the push core's channel.
const StandardMethodCodec &pushCoreMethodCodec();
