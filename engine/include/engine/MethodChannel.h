#pragma once

#include "engine/BinaryMessenger.h"
#include "engine/MethodCall.h"
#include "engine/MethodResult.h"
#include "engine/MissingPluginException.h"
#include "engine/PlatformException.h"
#include "engine/StandardMethodCodec.h"

#include <functional>

// A named channel of method calls over one end of the messenger. The codec must outlive
// the channel (the shared instances do).
class MethodChannel {
public:
    using Handler = std::function<void(const MethodCall &call, MethodResult result)>;

    MethodChannel(BinaryMessenger *messenger, QString name,
                  const StandardMethodCodec &codec = StandardMethodCodec::instance());

    const QString &name() const { return m_name; }

    // Awaits the result; throws PlatformException for an error envelope,
    // MissingPluginException when nobody serves the call, CodecError for bad bytes.
    QCoro::Task<QVariant> invoke(const QString &method, const QVariant &arguments = {}) const;
    // The same with a callback; an unserved call answers ok = false with code "unimplemented".
    void invoke(const QString &method, const QVariant &arguments,
                std::function<void(const MethodResponse &)> done) const;

    // An empty handler stops serving the channel. Malformed calls are answered with the
    // error code "bad-call".
    void setMethodCallHandler(Handler handler) const;

private:
    BinaryMessenger *m_messenger;
    QString m_name;
    const StandardMethodCodec *m_codec;
};
