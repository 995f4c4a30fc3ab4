#pragma once

#include "engine/MethodCall.h"
#include "engine/MethodResponse.h"
#include "engine/StandardMessageCodec.h"

#include <QByteArray>

// Method calls and replies over the standard codec. A call is the method name (a text value)
// followed by the arguments value. A reply is an envelope: byte 0 then the result value, or
// byte 1 then the code (text), the message (text or null) and the details (any value).
class StandardMethodCodec {
public:
    explicit StandardMethodCodec(const StandardMessageCodec &codec = StandardMessageCodec::instance());
    static const StandardMethodCodec &instance();

    QByteArray encodeMethodCall(const MethodCall &call) const;
    MethodCall decodeMethodCall(const QByteArray &bytes) const;   // throws CodecError

    QByteArray encodeSuccessEnvelope(const QVariant &result) const;
    QByteArray encodeErrorEnvelope(const QString &code, const QString &message = {},
                                   const QVariant &details = {}) const;
    // Throws CodecError on malformed bytes; empty bytes are the caller's "not implemented".
    MethodResponse decodeEnvelope(const QByteArray &bytes) const;

    const StandardMessageCodec &messageCodec() const { return *m_codec; }

private:
    const StandardMessageCodec *m_codec;
};
