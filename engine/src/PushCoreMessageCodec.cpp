/*
 * Adds two record types to the standard codec, the push options and the app info, each sent as its
 * own type byte followed by a list of fields. The app info's list holds the options as a record of
 * their own, so handling the outer record passes through the extension methods again for the inner
 * one.
 */
#include "engine/PushCoreMessageCodec.h"

#include "engine/CodecError.h"
#include "engine/PushCoreAppInfo.h"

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
        // The order is the wire format: readExtension() takes the name at 0, the options at 1, the
        // flag at 2 and the constants at 3.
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
    // The size is tested first because at(1) must not go past the end. Only the first two fields
    // are required: for a list of two, value(2) and value(3) are invalid variants, read as false
    // and an empty map.
    if (list.size() < 2 || list.at(1).typeId() != qMetaTypeId<PushCoreOptions>())
        throw CodecError("push core app answer without its options");
    return QVariant::fromValue(PushCoreAppInfo{list.at(0).toString(), list.at(1).value<PushCoreOptions>(),
                                               list.value(2).toBool(), list.value(3).toMap()});
}
