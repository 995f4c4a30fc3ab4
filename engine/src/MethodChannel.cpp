/*
 * Turns method calls into messages and replies back into values. Both forms of invoke() send the
 * same bytes and take an empty reply to mean that nobody serves the method; the coroutine throws
 * on failure, while the callback form reports through a MethodResponse. On the receiving side,
 * setMethodCallHandler() decodes each call and passes the handler a MethodResult to answer with.
 */
#include "engine/MethodChannel.h"

#include "engine/CodecError.h"

MethodChannel::MethodChannel(BinaryMessenger *messenger, QString name, const StandardMethodCodec &codec)
    : m_messenger(messenger), m_name(std::move(name)), m_codec(&codec)
{
}

// The method name is read again after the wait, for the exception, so the caller's string has to
// live until the task ends. The arguments are encoded before the wait.
QCoro::Task<QVariant> MethodChannel::invoke(const QString &method, const QVariant &arguments) const
{
    // Copies: the channel object may be gone when the reply arrives.
    const QString channel = m_name;
    // Only the pointer is copied: the codec has to outlive the pending call, as it decodes the
    // reply.
    const StandardMethodCodec *codec = m_codec;
    BinaryMessenger *messenger = m_messenger;
    const QByteArray message = codec->encodeMethodCall(MethodCall{method, arguments});
    const QByteArray reply = co_await messenger->request(channel, message);
    if (reply.isEmpty())
        throw MissingPluginException(channel, method);
    MethodResponse response = codec->decodeEnvelope(reply);
    if (!response.ok)
        throw PlatformException(std::move(response.error));
    co_return response.result;
}

void MethodChannel::invoke(const QString &method, const QVariant &arguments,
                           std::function<void(const MethodResponse &)> done) const
{
    const StandardMethodCodec *codec = m_codec;
    // The lambda captures the codec and the callback but not the channel object, which may go
    // before the reply comes.
    m_messenger->send(m_name, codec->encodeMethodCall({method, arguments}),
                      [codec, done = std::move(done)](const QByteArray &reply) {
                          if (!done)
                              return;
                          MethodResponse response;
                          if (reply.isEmpty()) {
                              response.ok = false;
                              response.error.code = QStringLiteral("unimplemented");
                          } else {
                              try {
                                  // A malformed reply becomes a "bad-reply" error, so the callback
                                  // still hears of it and the CodecError does not escape into the
                                  // code that delivers the reply.
                                  response = codec->decodeEnvelope(reply);
                              } catch (const CodecError &e) {
                                  response.ok = false;
                                  response.error = {QStringLiteral("bad-reply"), QString::fromStdString(e.what()), {}};
                              }
                          }
                          done(response);
                      });
}

void MethodChannel::setMethodCallHandler(Handler handler) const
{
    if (!handler) {
        m_messenger->setMessageHandler(m_name, {});
        return;
    }
    const StandardMethodCodec *codec = m_codec;
    m_messenger->setMessageHandler(m_name, [codec, handler = std::move(handler)](const QByteArray &message,
                                                                                 BinaryReply reply) {
        MethodCall call;
        try {
            call = codec->decodeMethodCall(message);
        } catch (const CodecError &e) {
            // A call that cannot be decoded is answered here with an error envelope and does not
            // reach the handler.
            reply(codec->encodeErrorEnvelope(QStringLiteral("bad-call"), QString::fromStdString(e.what())));
            return;
        }
        // The reply moves into the MethodResult, so the handler may keep a copy of that and answer
        // later.
        handler(call, MethodResult(std::move(reply), codec));
    });
}
