#include "engine/PushCoreProtocol.h"

#include "engine/CodecError.h"

namespace {

QString textAt(const QVariantList &fields, int index)
{
    return index < fields.size() ? fields.at(index).toString() : QString();
}

QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

PushCoreOptions PushCoreOptions::fromMap(const QVariantMap &map)
{
    return {map.value(QStringLiteral("apiKey")).toString(),
            map.value(QStringLiteral("appId")).toString(),
            map.value(QStringLiteral("messagingSenderId")).toString(),
            map.value(QStringLiteral("projectId")).toString(),
            map.value(QStringLiteral("authDomain")).toString(),
            map.value(QStringLiteral("storageBucket")).toString()};
}

QVariantMap PushCoreOptions::toMap() const
{
    return {{QStringLiteral("apiKey"), apiKey},
            {QStringLiteral("appId"), appId},
            {QStringLiteral("messagingSenderId"), messagingSenderId},
            {QStringLiteral("projectId"), projectId},
            {QStringLiteral("authDomain"), authDomain},
            {QStringLiteral("storageBucket"), storageBucket}};
}

QVariantList PushCoreOptions::toList() const
{
    // The first four are required by the platform; the others may be absent (null).
    return {apiKey, appId, messagingSenderId, projectId, textOrNull(authDomain), textOrNull(storageBucket)};
}

PushCoreOptions PushCoreOptions::fromList(const QVariantList &fields)
{
    return {textAt(fields, 0), textAt(fields, 1), textAt(fields, 2),
            textAt(fields, 3), textAt(fields, 4), textAt(fields, 5)};
}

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

const PushCoreMessageCodec &PushCoreMessageCodec::instance()
{
    static const PushCoreMessageCodec codec;
    return codec;
}

bool PushCoreMessageCodec::writeExtension(CodecWriter &writer, const QVariant &value) const
{
    if (value.typeId() == qMetaTypeId<PushCoreOptions>()) {
        writer.writeByte(kOptionsType);
        writeValue(writer, value.value<PushCoreOptions>().toList());
        return true;
    }
    if (value.typeId() == qMetaTypeId<PushCoreAppInfo>()) {
        const auto info = value.value<PushCoreAppInfo>();
        writer.writeByte(kAppInfoType);
        writeValue(writer, QVariantList{info.name, QVariant::fromValue(info.options),
                                        info.automaticDataCollectionEnabled, info.pluginConstants});
        return true;
    }
    return false;
}

QVariant PushCoreMessageCodec::readExtension(quint8 type, CodecReader &reader) const
{
    if (type != kOptionsType && type != kAppInfoType)
        return StandardMessageCodec::readExtension(type, reader);
    const QVariant fields = readValue(reader);
    if (fields.typeId() != QMetaType::QVariantList)
        throw CodecError("push core record without its fields");
    const QVariantList list = fields.toList();
    if (type == kOptionsType)
        return QVariant::fromValue(PushCoreOptions::fromList(list));
    if (list.size() < 2 || list.at(1).typeId() != qMetaTypeId<PushCoreOptions>())
        throw CodecError("push core app answer without its options");
    return QVariant::fromValue(PushCoreAppInfo{list.at(0).toString(), list.at(1).value<PushCoreOptions>(),
                                               list.value(2).toBool(), list.value(3).toMap()});
}

const StandardMethodCodec &pushCoreMethodCodec()
{
    static const StandardMethodCodec codec(PushCoreMessageCodec::instance());
    return codec;
}
