#pragma once

#include "engine/StandardMessageCodec.h"

// The standard codec with the push core's two records, PushCoreOptions (type byte 128) and
// PushCoreAppInfo (129), carried inside QVariants.
class PushCoreMessageCodec : public StandardMessageCodec {
public:
    static const PushCoreMessageCodec &instance();
    static constexpr quint8 kOptionsType = 128;
    static constexpr quint8 kAppInfoType = 129;

protected:
    bool writeExtension(CodecWriter &writer, const QVariant &value) const override;
    QVariant readExtension(quint8 type, CodecReader &reader) const override;
};
