/*
 * Checks the layer that puts method calls and their outcomes into bytes, using the tagged values
 * of the standard message format. A call is two values in a row, the name and the arguments. A
 * reply begins with one byte, 00 for success or 01 for an error, followed by the result or by
 * code, message and details. Input that breaks this layout must throw CodecError.
 */
#include "engine/CodecError.h"
#include "engine/StandardMethodCodec.h"

#include <gtest/gtest.h>

namespace {

const StandardMethodCodec &codec = StandardMethodCodec::instance();

TEST(EngineMethodCodec, CallIsTheMethodNameThenTheArguments)
{
    // 07 02 67 6f is the two-byte text "go" and 03 01 00 00 00 is the int32 1, with no count or
    // wrapper around them.
    const QByteArray bytes = codec.encodeMethodCall({QStringLiteral("go"), 1});
    EXPECT_EQ(bytes.toHex(), QByteArray("0702676f0301000000"));

    const MethodCall calls[] = {
        {QStringLiteral("initializeCore"), QVariant()},
        {QStringLiteral("print"), QVariantMap{{QStringLiteral("bytes"), QByteArray("%PDF")},
                                              {QStringLiteral("copies"), 2}}},
        {QStringLiteral("listen"), QVariantList{QStringLiteral("en_IN"), true}},
    };
    for (const MethodCall &call : calls) {
        const MethodCall back = codec.decodeMethodCall(codec.encodeMethodCall(call));
        EXPECT_EQ(back.method, call.method);
        EXPECT_EQ(back.arguments, call.arguments) << call.method.toStdString();
    }
}

TEST(EngineMethodCodec, SuccessAndErrorEnvelopes)
{
    EXPECT_EQ(codec.encodeSuccessEnvelope(true).toHex(), QByteArray("0001"));
    // After the 01 come the texts "e" and "m"; the details were not given and are still written,
    // as the null byte 00.
    EXPECT_EQ(codec.encodeErrorEnvelope(QStringLiteral("e"), QStringLiteral("m")).toHex(),
              QByteArray("0107016507016d00"));

    const MethodResponse success = codec.decodeEnvelope(codec.encodeSuccessEnvelope(QVariantList{1, 2}));
    EXPECT_TRUE(success.ok);
    EXPECT_EQ(success.result, (QVariantList{1, 2}));

    const struct {
        QString code;
        QString message;
        QVariant details;
    } errors[] = {
        {QStringLiteral("duplicate-app"), QStringLiteral("An app named \"x\" already exists"), QVariant()},
        {QStringLiteral("no-message"), QString(), QVariantMap{{QStringLiteral("attempt"), 2}}},
        {QStringLiteral("details-list"), QStringLiteral("failed"), QVariantList{QStringLiteral("a"), 1.5}},
    };
    for (const auto &e : errors) {
        const MethodResponse response = codec.decodeEnvelope(codec.encodeErrorEnvelope(e.code, e.message, e.details));
        EXPECT_FALSE(response.ok);
        EXPECT_EQ(response.error.code, e.code);
        // Qt treats a null and an empty QString as equal, so the case without a message passes
        // whichever of them comes back.
        EXPECT_EQ(response.error.message, e.message);
        EXPECT_EQ(response.error.details, e.details) << e.code.toStdString();
    }
}

// Senders on other platforms may add a stack trace after the details.
TEST(EngineMethodCodec, ReadsAnErrorWithATrailingStackTrace)
{
    QByteArray bytes = codec.encodeErrorEnvelope(QStringLiteral("c"), QStringLiteral("m"));
    // Appends a fourth value, a text of five bytes. The decoder has to accept it here, although
    // other leftover bytes are refused.
    bytes += QByteArray::fromHex("07057472616365");
    const MethodResponse response = codec.decodeEnvelope(bytes);
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(response.error.code, QStringLiteral("c"));
}

TEST(EngineMethodCodec, RejectsMalformedCallsAndReplies)
{
    EXPECT_THROW(codec.decodeMethodCall(QByteArray::fromHex("0301000000")), CodecError);  // no name
    EXPECT_THROW(codec.decodeMethodCall(QByteArray::fromHex("070161")), CodecError);      // no arguments
    EXPECT_THROW(codec.decodeEnvelope(QByteArray::fromHex("0200")), CodecError);          // neither kind
    EXPECT_THROW(codec.decodeEnvelope(QByteArray::fromHex("010300000000000000")), CodecError); // code not a text
    // The first 01 after the success byte is the whole result, true, so two bytes remain.
    EXPECT_THROW(codec.decodeEnvelope(QByteArray::fromHex("00010101")), CodecError);      // trailing bytes
}

} // namespace
