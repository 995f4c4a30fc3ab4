// Rows in the log stream's messages: what PostgreSQL writes reads back as the row, and a
// message that cannot be what it claims fails as a whole instead of giving a short row.
#include "realtime/PgOutputReader.h"

#include <QJsonDocument>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Builds a tuple message field by field.
struct Tuple {
    QByteArray bytes;
    // The count is signed and is not checked against the fields that follow, so a test can claim
    // too many columns or a negative number.
    Tuple &count(qint16 n) { return append<qint16>(n); }
    Tuple &null() { bytes += 'n'; return *this; }
    Tuple &unchanged() { bytes += 'u'; return *this; }
    Tuple &text(const QByteArray &value) { return textOfLength(qint32(value.size()), value); }
    // Writes the length as given, whatever the size of `value`; this is how a length of 50 can
    // stand before five bytes.
    Tuple &textOfLength(qint32 length, const QByteArray &value)
    {
        bytes += 't';
        append<qint32>(length);
        bytes += value;
        return *this;
    }
    Tuple &kind(char k) { bytes += k; return *this; }
    template <typename T>
    Tuple &append(T value)
    {
        char field[sizeof(T)];
        // PostgreSQL sends its integers in network byte order, so the fields are written
        // big-endian on any host.
        qToBigEndian<T>(value, field);
        bytes.append(field, sizeof(T));
        return *this;
    }
};

const QStringList kColumns{"id", "name", "note"};

} // namespace

TEST(PgOutputReader, ARowReadsBackAndOneThatCannotBeReadFailsWhole)
{
    const QJsonObject previous{{"note", "kept out of line"}};
    {
        // Three columns: the text "7", a null, and an unchanged marker that carries no value. The
        // "X" behind them belongs to no column and shows where reading stopped.
        const QByteArray message = Tuple().count(3).text("7").null().unchanged().bytes + QByteArray("X");
        PgOutputReader reader(message.constData(), int(message.size()));
        const QJsonObject row = reader.tuple(kColumns, previous);
        EXPECT_TRUE(reader.ok());
        // The id stays the string "7" rather than a number, and the unchanged note is filled in
        // from `previous`.
        EXPECT_EQ(row, (QJsonObject{{"id", "7"}, {"name", QJsonValue::Null}, {"note", "kept out of line"}}));
        EXPECT_EQ(reader.u8(), 'X') << "the reader stops right after the row";
    }
    struct Case {
        const char *name;
        QByteArray message;
    };
    // Each message breaks one rule of the format. The last one, for example, holds two of the four
    // bytes of a length.
    const Case broken[] = {
        {"a negative length", Tuple().count(2).text("7").textOfLength(-1, "").bytes},
        {"a length past the end", Tuple().count(1).textOfLength(50, "short").bytes},
        {"a column in binary form", Tuple().count(1).kind('b').append<qint32>(1).kind('\1').bytes},
        {"a negative column count", Tuple().count(-1).bytes},
        {"fewer columns than counted", Tuple().count(3).text("7").null().bytes},
        {"cut inside a length", Tuple().count(1).kind('t').append<qint16>(0).bytes},
    };
    for (const Case &c : broken) {
        PgOutputReader reader(c.message.constData(), int(c.message.size()));
        // The returned row is ignored, since ok() is what tells the caller that the message could
        // not be read.
        reader.tuple(kColumns, previous);
        EXPECT_FALSE(reader.ok()) << c.name;
    }
}
