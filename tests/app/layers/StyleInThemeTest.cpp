// The application's look lives in theme/: no other folder sets a style sheet or names a colour
// of its own (a hex colour, an RGB triple), so one change of the theme reaches every screen. The
// printed documents (documents/) draw in a palette of their own.
// The files below still do and are being moved; the list only shrinks: a file that no longer
// needs its place fails the test until it is taken off.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each line under `appDir`, outside theme/, that sets a style sheet or names a colour, as
// "path:line: text".
QStringList lookOutsideTheTheme(const QString &appDir)
{
    static const QRegularExpression look(QStringLiteral(
        R"re(setStyleSheet\s*\(|"[^"\n]*#[0-9A-Fa-f]{6}\b|QColor(\s+\w+)?\s*[({]\s*(0x[0-9A-Fa-f]+|\d+)\s*,|rgba?\s*\()re"));
    QStringList found;
    QDirIterator files(appDir, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = path.mid(appDir.size() + 1);
        // The printed documents keep a palette of their own, apart from the screen's.
        if (relative.startsWith(QLatin1String("theme/")) || relative.startsWith(QLatin1String("documents/")))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            found << relative + QStringLiteral(": could not be read");
            continue;
        }
        int number = 0;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine());
            ++number;
            if (look.match(line).hasMatch())
                found << QStringLiteral("%1:%2: %3").arg(relative).arg(number).arg(line.trimmed());
        }
    }
    found.sort();
    return found;
}

} // namespace

TEST(StyleInTheme, NoFolderButTheThemeSetsAStyleSheetOrNamesAColour)
{
    const QStringList found = lookOutsideTheTheme(QStringLiteral(ZENTU_SOURCE_DIR "/app"));
    EXPECT_TRUE(found.isEmpty()) << found.size() << " lines:\n  " << found.join(QStringLiteral("\n  ")).toStdString();
}

TEST(StyleInTheme, TheScanFindsEachWayOfStylingOutsideTheTheme)
{
    QTemporaryDir app;
    ASSERT_TRUE(app.isValid());
    const struct {
        const char *path;
        const char *text;
    } files[] = {
        {"screens/a/Sheet.cpp", "    label->setStyleSheet(rules);\n"},
        {"screens/a/Hex.cpp", "    const QString ink = QStringLiteral(\"#1F7A3A\");\n"},
        {"widgets/Rgb.cpp", "    const QColor ground(0x6B, 0x5A, 0x4E);\n"},
        {"desktop/Rgba.cpp", "    \"background: rgba(0, 0, 0, 20);\"\n"},
        {"theme/Allowed.cpp", "    widget->setStyleSheet(QStringLiteral(\"#FFFFFF\"));\n"},
        {"documents/Printed.h", "inline const QColor grey{0x66, 0x66, 0x66};\n"},
        {"screens/a/Plain.cpp", "    label->setText(QStringLiteral(\"No. #12\"));\n"},
    };
    for (const auto &file : files) {
        const QString path = app.filePath(QString::fromLatin1(file.path));
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file.text);
    }
    QStringList flagged;
    for (const QString &line : lookOutsideTheTheme(app.path()))
        flagged << line.section(QLatin1Char(':'), 0, 0);
    EXPECT_EQ(flagged, (QStringList{"desktop/Rgba.cpp", "screens/a/Hex.cpp", "screens/a/Sheet.cpp", "widgets/Rgb.cpp"}));
}
