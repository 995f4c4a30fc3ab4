/*
 * Pins down the binary message format by comparing encoded values with exact bytes, then checks
 * that values survive encoding and decoding. Each value starts with a one-byte tag, followed by
 * its payload and, where needed, a size and padding. The later tests cover the limits: Qt types
 * that come back as another type, values that cannot be encoded, and damaged input. Both kinds of
 * refusal are reported by throwing CodecError.
 */
#include "engine/CodecError.h"
#include "engine/CodecMap.h"
#include "engine/StandardMessageCodec.h"

#include <QPointF>
#include <gtest/gtest.h>

#include <limits>

namespace {

const StandardMessageCodec &codec = StandardMessageCodec::instance();

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

struct EncodingCase {
    const char *name;
    QVariant value;
    QByteArray bytes;
};

// Exact bytes: little-endian numbers, compact sizes, and padding measured from the start of
// the message.
TEST(EngineCodec, WritesTheStandardBytes)
{
    const QString longText(300, QLatin1Char('a'));
    // In the aligned cases the zeros after the tag are padding: the double has its tag at offset 0
    // and seven zeros up to offset 8, and the int32 array has tag, count and two zeros up to
    // offset 4. A null is an empty message only at the top level; inside the list it takes the
    // byte 00.
    const EncodingCase cases[] = {
        {"null", QVariant(), hex("")},  // no message at all
        {"true", true, hex("01")},
        {"false", false, hex("02")},
        {"int32", 1, hex("0301000000")},
        {"negative int32", -2, hex("03feffffff")},
        {"int64", QVariant::fromValue<qint64>(Q_INT64_C(0x100000000)), hex("040000000001000000")},
        {"double aligned to 8", 1.5, hex("0600000000000000000000000000f83f")},
        {"utf-8 text", QStringLiteral("\u00e9\u20b9"), hex("0705c3a9e282b9")},
        {"empty text", QString(""), hex("0700")},
        {"bytes", QByteArray("\x00\xff", 2), hex("080200ff")},
        {"int32 array aligned to 4", QVariant::fromValue(QList<qint32>{1, -1}), hex("0902000001000000ffffffff")},
        {"int64 array aligned to 8", QVariant::fromValue(QList<qint64>{2}),
         hex("0a010000000000000200000000000000")},
        {"double array aligned to 8", QVariant::fromValue(QList<double>{-0.5}),
         hex("0b01000000000000000000000000e0bf")},
        {"list", QVariantList{1, QVariant(), QStringLiteral("x")}, hex("0c03030100000000070178")},
        {"map", QVariantMap{{QStringLiteral("a"), true}}, hex("0d0107016101")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(codec.encodeMessage(c.value).toHex(), c.bytes.toHex()) << c.name;

    // Sizes from 254 take a marker and two bytes, from 65536 a marker and four.
    EXPECT_EQ(codec.encodeMessage(longText).left(4).toHex(), QByteArray("07fe2c01"));
    // 70000 is 0x00011170, which no longer fits two bytes and is written as ff 70 11 01 00.
    EXPECT_EQ(codec.encodeMessage(QByteArray(70000, 'x')).left(6).toHex(), QByteArray("08ff70110100"));
}

// A double inside a list is padded from the start of the whole message, not of the list.
TEST(EngineCodec, AlignsNestedValuesFromTheMessageStart)
{
    // The list tag, the count, true and the double's tag fill offsets 0 to 3, so four zeros follow
    // to bring 2.0 to offset 8. Counted from the double's own tag, there would be seven.
    const QByteArray bytes = codec.encodeMessage(QVariantList{true, 2.0});
    EXPECT_EQ(bytes.toHex(), QByteArray("0c020106000000000000000000000040"));
}

TEST(EngineCodec, RoundTripsEveryKindOfValue)
{
    // A QVariantMap can only have text keys, so CodecMap carries the entries whose keys are a
    // number and a list.
    CodecMap numberKeys;
    numberKeys.entries = {{1, QStringLiteral("one")}, {QVariantList{2}, QVariant()}};
    const QVariant values[] = {
        true,
        false,
        0,
        std::numeric_limits<qint32>::min(),
        QVariant::fromValue<qint64>(std::numeric_limits<qint64>::max()),
        QVariant::fromValue<qint64>(std::numeric_limits<qint64>::min()),
        3.141592653589793,
        -0.0,
        std::numeric_limits<double>::infinity(),
        QString(""),
        QStringLiteral("\u0930\u0941\u092a\u092f\u093e 12,34,567.00"),
        QString(70000, QLatin1Char('z')),
        QByteArray(),
        QByteArray(300, '\x7f'),
        QVariant::fromValue(QList<qint32>{}),
        QVariant::fromValue(QList<qint32>{std::numeric_limits<qint32>::max(), 0}),
        QVariant::fromValue(QList<qint64>{-1, std::numeric_limits<qint64>::max()}),
        QVariant::fromValue(QList<double>{0.1, 1e300}),
        QVariantList{},
        QVariantList{QVariant(), 1, QVariantList{2.5, QStringLiteral("deep")}},
        QVariantMap{},
        QVariantMap{{QStringLiteral("name"), QStringLiteral("Zentu")},
                    {QStringLiteral("nested"), QVariantMap{{QStringLiteral("n"), 7}}},
                    {QStringLiteral("none"), QVariant()}},
        QVariant::fromValue(numberKeys),
    };
    for (const QVariant &value : values) {
        const QVariant back = codec.decodeMessage(codec.encodeMessage(value));
        // The type is compared separately because QVariant equality converts between number types:
        // an int32 that came back as an int64 would still pass the check below.
        EXPECT_EQ(back.typeId(), value.typeId()) << value.typeName();
        EXPECT_EQ(back, value) << value.typeName();
    }
}

// Qt's other number and container types travel as their standard counterparts.
TEST(EngineCodec, WritesOtherQtTypesAsTheirStandardCounterparts)
{
    // 4000000000 is above the int32 maximum of 2147483647, so the unsigned value comes back as an
    // int64. 0.5 is exact in both float and double, so the widened value can be compared directly.
    const struct {
        QVariant sent;
        QVariant received;
    } cases[] = {
        {QVariant::fromValue<uint>(4000000000u), QVariant::fromValue<qint64>(4000000000)},
        {QVariant::fromValue<float>(0.5f), 0.5},
        {QStringList{QStringLiteral("a"), QStringLiteral("b")}, QVariantList{QStringLiteral("a"), QStringLiteral("b")}},
        {QVariantHash{{QStringLiteral("k"), 1}}, QVariantMap{{QStringLiteral("k"), 1}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(codec.decodeMessage(codec.encodeMessage(c.sent)), c.received) << c.sent.typeName();
}

TEST(EngineCodec, RefusesValuesItCannotWrite)
{
    // The largest unsigned 64-bit value does not fit the signed int64 of the format, and a point
    // has no counterpart in it. Both must throw instead of being written as something else.
    EXPECT_THROW(codec.encodeMessage(QVariant::fromValue(std::numeric_limits<qulonglong>::max())), CodecError);
    EXPECT_THROW(codec.encodeMessage(QVariant::fromValue(QPointF(1, 2))), CodecError);
}

TEST(EngineCodec, RejectsMalformedBytesWithoutReadingPastTheEnd)
{
    // Sizes in the input are claims to be checked against the bytes that follow. The text case
    // announces 5 bytes and brings 3; the list case announces 0x01000000 items, which is 16777216,
    // and then ends. The trailing case is a complete true followed by one byte too many, which is
    // refused as well.
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"truncated int32", hex("030100")},
        {"truncated double padding", hex("060000")},
        {"text longer than the message", hex("0705616263")},
        {"size marker without its bytes", hex("07fe01")},
        {"unknown type", hex("05")},
        {"unknown own type", hex("80")},
        {"trailing bytes", hex("0100")},
        {"list promising more items than bytes", hex("0cff00000001")},
        {"int64 array promising more than the bytes hold", hex("0aff000000010000000000")},
        {"map without its last value", hex("0d0207016101070162")},
    };
    for (const auto &c : cases)
        EXPECT_THROW(codec.decodeMessage(c.bytes), CodecError) << c.name;
}

} // namespace
