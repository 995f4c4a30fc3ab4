// The application speaks to a desktop user: no text it shows asks them to tap, long-press,
// swipe or pull to refresh. Every string literal under app/ is read, comments are not.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The string literals of C++ source text, comments left out: plain "...", with an escape kept as
// written, and raw R"delim(...)delim".
QStringList stringLiterals(const QString &source)
{
    // One pass in which each branch moves `i` past the whole comment or literal it found. That
    // keeps a quote inside a comment from opening a literal, and the // of a web address inside a
    // literal from starting a comment. An unterminated comment or raw literal ends the scan with
    // the literals found so far.
    QStringList literals;
    const qsizetype n = source.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = source[i];
        if (source.mid(i, 2) == QLatin1String("//")) {
            i = source.indexOf(QLatin1Char('\n'), i);
            if (i < 0)
                break;
        } else if (source.mid(i, 2) == QLatin1String("/*")) {
            i = source.indexOf(QLatin1String("*/"), i + 2);
            if (i < 0)
                break;
            i += 2;
        } else if (c == QLatin1Char('R') && i + 1 < n && source[i + 1] == QLatin1Char('"')
                   && (i == 0 || !(source[i - 1].isLetterOrNumber() || source[i - 1] == QLatin1Char('_'))
                       || source.mid(i - 2, 2) == QLatin1String("u8") || source[i - 1] == QLatin1Char('u')
                       || source[i - 1] == QLatin1Char('U') || source[i - 1] == QLatin1Char('L'))) {
            // An R after other letters is not raw: in FOOR"x" it is stepped over as plain code and
            // the quote then opens an ordinary literal.
            const qsizetype open = source.indexOf(QLatin1Char('('), i + 2);
            if (open < 0)
                break;
            // For R"css(...)css" the delimiter is the three characters between quote and bracket,
            // so only )css" ends the text and a lone bracket or quote inside does not.
            const QString close = QLatin1Char(')') + source.mid(i + 2, open - i - 2) + QLatin1Char('"');
            const qsizetype end = source.indexOf(close, open + 1);
            if (end < 0)
                break;
            literals.append(source.mid(open + 1, end - open - 1));
            i = end + close.size();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // A backslash skips two characters, so \" does not end the literal. An unmatched
            // quote, such as the one in 1'000, is given up at the end of the line.
            qsizetype j = i + 1;
            while (j < n && source[j] != c && source[j] != QLatin1Char('\n'))
                j += source[j] == QLatin1Char('\\') ? 2 : 1;
            // Character literals are stepped over but not collected; without this branch the quote
            // in '"' would open a string.
            if (c == QLatin1Char('"'))
                literals.append(source.mid(i + 1, j - i - 1));
            i = j + 1;
        } else {
            ++i;
        }
    }
    return literals;
}

const QRegularExpression &mobileWords()
{
    // The word boundaries on both sides let "Taps" match but not "tapestry" or "laptop". The
    // separator is optional, so "long press", "long-press" and "longpress" all match.
    static const QRegularExpression words(
        QStringLiteral(R"re(\b(tap|taps|tapped|tapping|long[- ]?press(es|ed|ing)?|swipe[sd]?|swiping|pinch|pull(ing)? (down )?to refresh)\b)re"),
        QRegularExpression::CaseInsensitiveOption);
    return words;
}

// "file: literal" for every literal under `folder` that uses a mobile word.
QStringList mobileTexts(const QString &folder)
{
    QStringList found;
    const QDir root(folder);
    QDirIterator files(folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // An unreadable file counts as a finding, so it fails the test instead of passing
            // unread.
            found.append(root.relativeFilePath(path) + QStringLiteral(": (unreadable)"));
            continue;
        }
        for (const QString &literal : stringLiterals(QString::fromUtf8(file.readAll())))
            if (mobileWords().match(literal).hasMatch())
                found.append(root.relativeFilePath(path) + QStringLiteral(": ") + literal);
    }
    // The directory iterator promises no order; sorting makes the result comparable with a fixed
    // list.
    found.sort();
    return found;
}

} // namespace

TEST(DesktopWords, NoTextOfTheApplicationUsesATouchGesture)
{
    const QString app = QStringLiteral(ZENTU_SOURCE_DIR "/app");
    // A wrong path would yield no findings and pass, so a folder known to be there is checked
    // first.
    ASSERT_TRUE(QDir(app).exists(QStringLiteral("screens")));
    const QStringList found = mobileTexts(app);
    EXPECT_TRUE(found.isEmpty()) << "texts with touch words:\n" << found.join(QLatin1Char('\n')).toStdString();
}

TEST(DesktopWords, TheScanReadsLiteralsAndSkipsComments)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath(QStringLiteral("Screen.cpp")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The src delimiter lets the sample hold quotes and a raw literal of its own, whose )css" does
    // not end it.
    file.write(R"src(// Tap the card: a comment, not shown.
/* Swipe left
   to delete */
auto a = QStringLiteral("Long press any invoice to select.");
auto b = tr("Tap to speak");
auto c = QStringLiteral("Listening \"swipe\" here");
auto d = QStringLiteral("Pull down to refresh the list");
auto e = QStringLiteral("Click and hold any order"); // tap
auto f = QStringLiteral("Taps: 3, tapestry, laptop");
auto g = R"css(QLabel { /* long-press */ })css";
char i = '"'; auto j = QStringLiteral("Double-click to open");
)src");
    // Closing writes out buffered text before the scan opens the file by its path.
    file.close();
    // Of the eight literals six match; "Click and hold" and "Double-click" do not. The backslashes
    // before the quotes around swipe are expected because escapes stay as written.
    EXPECT_EQ(mobileTexts(folder.path()), (QStringList{
                                              "Screen.cpp: Listening \\\"swipe\\\" here",
                                              "Screen.cpp: Long press any invoice to select.",
                                              "Screen.cpp: Pull down to refresh the list",
                                              "Screen.cpp: QLabel { /* long-press */ }",
                                              "Screen.cpp: Tap to speak",
                                              "Screen.cpp: Taps: 3, tapestry, laptop",
                                          }));
}
