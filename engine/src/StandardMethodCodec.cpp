/*
 * Frames method calls and their replies as values of the message codec laid end to end. A call is
 * the name followed by the arguments; a reply opens with a byte that is 0 for a result or 1 for an
 * error. There is no length or count around them, so each decoder reads the values in the order
 * its encoder wrote them and then insists that the input is used up.
 */
#include "engine/StandardMethodCodec.h"

#include "engine/CodecError.h"

// Keeps only the address, so the codec must outlive this object.
StandardMethodCodec::StandardMethodCodec(const StandardMessageCodec &codec) : m_codec(&codec) {}

const StandardMethodCodec &StandardMethodCodec::instance()
{
    static const StandardMethodCodec codec;
    return codec;
}

QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall &call) const
{
    CodecWriter writer;
    m_codec->writeValue(writer, call.method);
    // Null arguments still take a Null byte, because decodeMethodCall always reads a second value.
    m_codec->writeValue(writer, call.arguments);
    return writer.take();
}

MethodCall StandardMethodCodec::decodeMethodCall(const QByteArray &bytes) const
{
    CodecReader reader(bytes);
    const QVariant method = m_codec->readValue(reader);
    if (method.typeId() != QMetaType::QString)
        throw CodecError("method call without a method name");
    QVariant arguments = m_codec->readValue(reader);
    if (!reader.atEnd())
        throw CodecError("method call has bytes after its arguments");
    return {method.toString(), std::move(arguments)};
}

QByteArray StandardMethodCodec::encodeSuccessEnvelope(const QVariant &result) const
{
    CodecWriter writer;
    writer.writeByte(0);
    m_codec->writeValue(writer, result);
    return writer.take();
}

QByteArray StandardMethodCodec::encodeErrorEnvelope(const QString &code, const QString &message,
                                                    const QVariant &details) const
{
    CodecWriter writer;
    writer.writeByte(1);
    m_codec->writeValue(writer, code);
    // A null QString would otherwise arrive as an empty text; this keeps "no message" apart from
    // "".
    m_codec->writeValue(writer, message.isNull() ? QVariant() : QVariant(message));
    m_codec->writeValue(writer, details);
    return writer.take();
}

MethodResponse StandardMethodCodec::decodeEnvelope(const QByteArray &bytes) const
{
    CodecReader reader(bytes);
    const quint8 kind = reader.readByte();
    MethodResponse response;
    if (kind == 0) {
        response.result = m_codec->readValue(reader);
    } else if (kind == 1) {
        const QVariant code = m_codec->readValue(reader);
        const QVariant message = m_codec->readValue(reader);
        QVariant details = m_codec->readValue(reader);
        if (code.typeId() != QMetaType::QString)
            throw CodecError("error reply without a code");
        // A null message is accepted, and toString below turns it into a null QString, matching
        // what encodeErrorEnvelope takes.
        if (message.isValid() && message.typeId() != QMetaType::QString)
            throw CodecError("error reply with a message that is not a text");
        response.ok = false;
        response.error = {code.toString(), message.toString(), std::move(details)};
        // Some senders add a stack trace (a text or null) after the details.
        if (!reader.atEnd())
            m_codec->readValue(reader);
    } else {
        throw CodecError("reply is neither a result nor an error");
    }
    if (!reader.atEnd())
        throw CodecError("reply has bytes after its value");
    return response;
}
