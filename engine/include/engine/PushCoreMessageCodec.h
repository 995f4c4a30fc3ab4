#pragma once

#include "engine/PushCoreChannel.h"
#include "engine/StandardMessageCodec.h"

// The standard codec with the push core's two records, PushCoreOptions (type byte 128) and
// PushCoreAppInfo (129), carried inside QVariants.
class PushCoreMessageCodec : public StandardMessageCodec {
public:
    static const PushCoreMessageCodec &instance();
    static constexpr quint8 kOptionsType = kPushCoreOptionsType;
    static constexpr quint8 kAppInfoType = kPushCoreAppInfoType;

protected:
    bool writeExtension(CodecWriter &writer, const QVariant &value) const override;
    QVariant readExtension(quint8 type, CodecReader &reader) const override;
};
