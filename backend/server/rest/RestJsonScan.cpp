/*
 * Walks a JSON body once, checks its syntax and reports the shape of its rows: the kind of the
 * top-level value, the row count, the column names and whether the rows agree on them. scan() runs
 * a Scanner, a state machine that keeps the open brackets on a stack of its own instead of
 * recursing, and that stack also tells which objects are rows. As their keys and closing braces go
 * by, addKey() and close() update the RestJsonShape, with a KeySet for the current row and one for
 * all rows. Other values are checked and skipped, not stored.
 */
#include "RestJsonScan.h"

#include "RestErrors.h"

#include <QSet>
#include <QVarLengthArray>
#include <algorithm>
#include <vector>

namespace {

// A set of keys that stays a short list while it is short: most bodies hold a few keys, for
// which a hashed set costs more to build than it saves, while a body of many thousands of keys
// must not cost a comparison with every key before it.
class KeySet {
public:
    // False when the key is there already.
    bool insert(const QString &key)
    {
        // An empty hashed set is the sign that the short list is in use. The 17th distinct key
        // moves the sixteen before it over and empties the list, so one container holds all the
        // keys at any time.
        if (m_hashed.isEmpty()) {
            if (std::find(m_few.cbegin(), m_few.cend(), key) != m_few.cend())
                return false;
            if (m_few.size() < kFew) {
                m_few.append(key);
                return true;
            }
            for (const QString &known : m_few)
                m_hashed.insert(known);
            m_few.clear();
        }
        const qsizetype before = m_hashed.size();
        m_hashed.insert(key);
        return m_hashed.size() != before;
    }
    qsizetype size() const { return m_hashed.isEmpty() ? m_few.size() : m_hashed.size(); }
    void clear()
    {
        m_few.clear();
        m_hashed.clear();
    }

private:
    // Also the inline capacity of m_few, so the short list needs no heap block of its own.
    static constexpr qsizetype kFew = 16;
    QVarLengthArray<QString, kFew> m_few;
    QSet<QString> m_hashed;
};

// Good for one run(), which starts from the initial position and shape. The body is held by
// reference and must outlive the scanner.
class Scanner {
public:
    Scanner(const QByteArray &json, int maxDepth) : m_text(json), m_maxDepth(maxDepth) {}

    RestJsonShape run()
    {
        // ArrayStart and ObjectStart exist to let a list close at once. After a comma the state is
        // Value or Key, which accept no closing bracket, so "[]" passes and "[1,]" is refused.
        enum class State { Value, ArrayStart, ObjectStart, Key, AfterValue };
        State state = State::Value;
        bool first = true;
        for (;;) {
            skipSpaces();
            switch (state) {
            case State::Value: {
                // Has to run before the push below, while the stack still describes the container
                // this value sits in.
                noteElement();
                const char c = peek();
                if (c == '{' || c == '[') {
                    // Tested before the push: with a limit of 2, "[[1]]" passes and a third open
                    // bracket is refused.
                    if (int(m_stack.size()) >= m_maxDepth)
                        throw RestErrors::bodyNestedTooDeep(m_maxDepth);
                    if (first)
                        m_shape.top = c == '{' ? RestJsonShape::Top::Object : RestJsonShape::Top::Array;
                    m_stack.push_back(c);
                    ++m_pos;
                    // Comes after the push, because isRowObject() expects the object itself on the
                    // stack.
                    if (c == '{' && isRowObject())
                        m_rowKeys.clear();
                    state = c == '{' ? State::ObjectStart : State::ArrayStart;
                } else {
                    scalar();
                    state = State::AfterValue;
                }
                first = false;
                break;
            }
            case State::ArrayStart:
                if (peek() == ']') {
                    ++m_pos;
                    close();
                    state = State::AfterValue;
                } else {
                    state = State::Value;
                }
                break;
            case State::ObjectStart:
                if (peek() == '}') {
                    ++m_pos;
                    close();
                    state = State::AfterValue;
                    break;
                }
                [[fallthrough]];
            case State::Key: {
                if (peek() != '"')
                    fail("expected a key");
                const QString key = string(isRowObject());
                if (isRowObject())
                    addKey(key);
                skipSpaces();
                if (peek() != ':')
                    fail("expected \":\"");
                ++m_pos;
                state = State::Value;
                break;
            }
            case State::AfterValue:
                // The state stays AfterValue after a close, so "}]" takes two turns, and an empty
                // stack means the value is complete. Blanks were skipped already, so any byte left
                // over is refused.
                if (m_stack.empty()) {
                    if (m_pos != m_text.size())
                        fail("unexpected text after the value");
                    // Array elements were counted by noteElement(); a top-level object is one row
                    // by itself.
                    if (m_shape.top == RestJsonShape::Top::Object)
                        m_shape.rows = 1;
                    return m_shape;
                }
                if (peek() == ',') {
                    ++m_pos;
                    state = m_stack.back() == '[' ? State::Value : State::Key;
                } else if (peek() == (m_stack.back() == '[' ? ']' : '}')) {
                    ++m_pos;
                    close();
                } else {
                    fail("expected \",\" or the end of the list");
                }
                break;
            }
        }
    }

private:
    [[noreturn]] void fail(const char *what) const
    {
        throw RestErrors::badBody(QStringLiteral("Empty or invalid json"),
                                  QStringLiteral("%1 at byte %2").arg(QLatin1String(what)).arg(m_pos + 1));
    }

    // The '\0' at the end matches nothing the grammar expects, so callers need no bounds test of
    // their own.
    char peek() const { return m_pos < m_text.size() ? m_text.at(m_pos) : '\0'; }

    void skipSpaces()
    {
        while (m_pos < m_text.size()) {
            const char c = m_text.at(m_pos);
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_pos;
        }
    }

    // The objects whose keys are the rows' columns: the top-level object, or each element of
    // a top-level array.
    bool isRowObject() const
    {
        // In [{"a":{"b":1}}] the stack is "[{" at key a, which is a column, and "[{{" at key b,
        // which is not.
        return (m_stack.size() == 1 && m_stack[0] == '{') || (m_stack.size() == 2 && m_stack[0] == '[' && m_stack[1] == '{');
    }

    // A value about to start directly inside a top-level array is one row.
    void noteElement()
    {
        if (m_stack.size() != 1 || m_stack[0] != '[')
            return;
        // Every element counts, object or not: [1,{"a":2}] has two rows and allObjects false.
        ++m_shape.rows;
        if (peek() != '{')
            m_shape.allObjects = false;
    }

    void addKey(const QString &key)
    {
        // A key repeated within a row counts once, which the size comparison in close() relies on.
        if (!m_rowKeys.insert(key))
            return;
        if (m_allKeys.insert(key)) {
            m_shape.keys << key;
            // A name first seen after a row has closed is missing from that row.
            if (m_closedRows > 0)
                m_shape.keysUniform = false;
        }
    }

    void close()
    {
        if (m_stack.back() == '{' && isRowObject()) {
            // Each key of a row is also in m_shape.keys, so equal sizes mean equal sets. With the
            // keys a and b known, the row {"a":3} has one of two and ends uniformity. This must
            // precede pop_back(), since isRowObject() needs the row on the stack.
            if (m_closedRows > 0 && m_rowKeys.size() != m_shape.keys.size())
                m_shape.keysUniform = false;
            ++m_closedRows;
        }
        m_stack.pop_back();
    }

    void scalar()
    {
        const char c = peek();
        if (c == '"') {
            string(false);
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            number();
        } else {
            for (const char *word : {"true", "false", "null"}) {
                if (m_text.mid(m_pos, qstrlen(word)) == word) {
                    m_pos += qstrlen(word);
                    return;
                }
            }
            fail(m_pos >= m_text.size() ? "unexpected end" : "expected a value");
        }
    }

    void digits()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && m_text.at(m_pos) >= '0' && m_text.at(m_pos) <= '9')
            ++m_pos;
        if (m_pos == start)
            fail("expected a digit");
    }

    void number()
    {
        if (peek() == '-')
            ++m_pos;
        // A leading zero stands alone: in 01 the 0 is taken as the number and the 1 is then
        // refused in AfterValue.
        if (peek() == '0')
            ++m_pos;
        else
            digits();
        if (peek() == '.') {
            ++m_pos;
            digits();
        }
        if (peek() == 'e' || peek() == 'E') {
            ++m_pos;
            if (peek() == '+' || peek() == '-')
                ++m_pos;
            digits();
        }
    }

    int hex4()
    {
        if (m_pos + 4 > m_text.size())
            fail("a short \\u escape");
        bool ok = false;
        const int value = m_text.mid(m_pos, 4).toInt(&ok, 16);
        if (!ok)
            fail("a bad \\u escape");
        m_pos += 4;
        return value;
    }

    // Reads a string; decodes it only when `keep`.
    QString string(bool keep)
    {
        ++m_pos; // opening quote
        QString decoded;
        qsizetype plainFrom = m_pos;   // the run of bytes that need no decoding
        // Called before m_pos passes the quote or backslash that ends the run. Converting whole
        // runs keeps multi-byte UTF-8 sequences together, as neither of those bytes occurs inside
        // one.
        auto flush = [&] {
            if (keep && m_pos > plainFrom)
                decoded += QString::fromUtf8(QByteArrayView(m_text).sliced(plainFrom, m_pos - plainFrom));
        };
        while (m_pos < m_text.size()) {
            const char c = m_text.at(m_pos);
            if (c == '"') {
                flush();
                ++m_pos;
                return decoded;
            }
            // Without the cast, bytes from 0x80 up would be negative where char is signed and
            // would be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                fail("a control character in a string");
            if (c != '\\') {
                ++m_pos;
                continue;
            }
            flush();
            ++m_pos;
            const char e = peek();
            ++m_pos;
            static const char simple[] = "\"\\/bfnrt";
            static const char meaning[] = "\"\\/\b\f\n\r\t";
            // strchr() also finds the terminating zero, so a zero e must be kept from it. The two
            // tables run in step: n is at index 5 in one, the newline at index 5 in the other.
            if (const char *found = e ? strchr(simple, e) : nullptr) {
                if (keep)
                    decoded += QLatin1Char(meaning[found - simple]);
            } else if (e == 'u') {
                // Each escape adds one UTF-16 unit, so a surrogate pair written as two escapes
                // joins up in the QString.
                const int code = hex4();
                if (keep)
                    decoded += QChar(char16_t(code));
            } else {
                fail("a bad escape in a string");
            }
            plainFrom = m_pos;
        }
        fail("an unterminated string");
    }

    const QByteArray &m_text;
    const int m_maxDepth;
    qsizetype m_pos = 0;
    std::vector<char> m_stack;
    RestJsonShape m_shape;
    KeySet m_rowKeys;   // of the row object being read
    KeySet m_allKeys;   // of every row: m_shape.keys
    // Counts row objects alone, unlike m_shape.rows, since other elements have no keys to compare.
    int m_closedRows = 0;
};

} // namespace

namespace RestJsonScan {

RestJsonShape scan(const QByteArray &json, int maxDepth)
{
    return Scanner(json, maxDepth).run();
}

} // namespace RestJsonScan
