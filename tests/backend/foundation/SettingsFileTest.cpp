/*
 * Writes small settings files into a temporary directory, loads them through `Settings::load` and
 * compares the fields or the problem text it returns, where an empty text means success. The
 * fixture first blanks the environment variables that could override the file, and puts them back
 * when it is destroyed. One test covers values that must survive parsing unchanged, the other
 * covers values that must be refused, and it also shows a variable winning over the file.
 */
#include "Settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Sets an environment variable for one scope and puts back what was there.
class ScopedEnv {
public:
    // Both reads happen in the initializer list, before the body overwrites the variable.
    // `qgetenv` gives an empty array for an unset variable as well as for an empty one, so `m_had`
    // is what tells the two apart on the way back.
    ScopedEnv(const char *name, const QByteArray &value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // The pointer is kept, not the text, so the name must outlive the object; the string literals
    // passed here do.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

class SettingsFileTest : public ::testing::Test {
protected:
    // The test runner's own database address and the like must not win over the file.
    SettingsFileTest()
    {
        // The variables are set to empty rather than removed. The tests rely on an empty one
        // counting as absent: with ZENTU_PORT blank, `port = 8443` in the file is what arrives.
        for (const char *name : {"ZENTU_SMTP_FROM", "ZENTU_SMTP_PASSWORD", "ZENTU_SMTP_USER", "ZENTU_DB_URL",
                                 "ZENTU_JWT_SECRET", "ZENTU_SMTP_PORT", "ZENTU_PORT", "ZENTU_PUBLISHABLE_KEY",
                                 "ZENTU_STORAGE_MAX_BYTES", "ZENTU_HTTP_WORKERS"})
            m_blanked.push_back(std::make_unique<ScopedEnv>(name, QByteArray()));
    }

    // Loads a file of the required settings and `lines`.
    QString load(const QByteArray &lines, Settings &settings)
    {
        return loadRaw("database_url = host=/nowhere user=zentu\njwt_secret = " + QByteArray(40, 'k') + "\n" + lines + "\n",
                       settings);
    }

    // Writes the content byte for byte, for cases where the very start of the file matters. The
    // path is the same on each call, so Truncate clears the previous case, and the file is closed
    // before loading so that buffered bytes are on disk. EXPECT is used because ASSERT cannot
    // return from a function with a result.
    QString loadRaw(const QByteArray &content, Settings &settings)
    {
        QFile file(m_dir.filePath("backend.ini"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        return settings.load(file.fileName());
    }

    std::vector<std::unique_ptr<ScopedEnv>> m_blanked;
    QTemporaryDir m_dir;
};

// Passwords and sender names hold commas, semicolons, backslashes and quotes; each must arrive
// as written, or quoted.
TEST_F(SettingsFileTest, ValuesArriveAsTheyAreWritten)
{
    struct Case {
        QByteArray line;
        QString Settings::*field;
        QString expected;
    };
    const Case cases[] = {
        {"smtp_from = Zentu, Pune <no-reply@shop.example>", &Settings::smtpFrom, "Zentu, Pune <no-reply@shop.example>"},
        {"smtp_password = pa;ss\\wo,rd#1", &Settings::smtpPassword, "pa;ss\\wo,rd#1"},
        {"smtp_password = \"  spaced, \\\"quoted\\\" \\\\ \"", &Settings::smtpPassword, "  spaced, \"quoted\" \\ "},
        {"smtp_password = @Variant(\\0\\0\\0\\x7f)", &Settings::smtpPassword, "@Variant(\\0\\0\\0\\x7f)"},
        {"smtp_password = a=b", &Settings::smtpPassword, "a=b"},
        {"# a comment\n; another\n[General]\nsmtp_user = in General", &Settings::smtpUser, "in General"},
        {"smtp_user = before\n[elsewhere]\nsmtp_user = not the server's", &Settings::smtpUser, "before"},
        {"publishable_key = sb_publishable_a\r\nsmtp_user = windows lines\r", &Settings::smtpUser, "windows lines"},
    };
    for (const Case &c : cases) {
        // A new object per case keeps a field set by one line from satisfying the next.
        Settings settings;
        ASSERT_EQ(load(c.line, settings), "") << c.line.constData();
        EXPECT_EQ(settings.*c.field, c.expected) << c.line.constData();
    }
    Settings marked;
    // The literal is split because `d` and `a` are hex digits and would be swallowed by the \xBF
    // escape. `loadRaw` is needed since the mark counts only as the first bytes of the file.
    ASSERT_EQ(loadRaw("\xEF\xBB\xBF" "database_url = after a byte order mark\njwt_secret = " + QByteArray(40, 'k'), marked), "");
    EXPECT_EQ(marked.databaseUrl, "after a byte order mark");

    Settings settings;
    // The storage limit of 10,000,000,000 does not fit in 32 bits, and a key with nothing after
    // the = leaves the port at 0.
    ASSERT_EQ(load("port = 8443\nsmtp_port =\nstorage_max_bytes = 10000000000", settings), "");
    EXPECT_EQ(settings.port, 8443);
    EXPECT_EQ(settings.smtpPort, 0);
    EXPECT_EQ(settings.storageMaxBytes, 10'000'000'000LL);
    EXPECT_EQ(settings.databaseUrl, "host=/nowhere user=zentu");
}

// A value that cannot be what its owner meant stops the server with the line, instead of
// reading as 0 (any free port) or as nothing.
TEST_F(SettingsFileTest, ValuesThatCannotBeMeantAreRefusedWithTheirLine)
{
    const char *wrong[] = {"port = 54321x", "port = 70000", "smtp_port = 25 # mail", "http_workers = four",
                           "smtp_from = \"Zentu, Pune", "smtp_from = \"Zentu\" <x@y.z>", "just a line", "= value",
                           "[General"};
    for (const char *line : wrong) {
        Settings settings;
        const QString problem = load(line, settings);
        EXPECT_FALSE(problem.isEmpty()) << line;
        EXPECT_TRUE(problem.contains("line ") || problem.contains("out of range")) << line << ": " << problem.toStdString();
    }
    // One value is no number and the other exceeds the highest port, 65535. The text must name the
    // variable, since no line of the file is to blame.
    for (const QByteArray &value : {QByteArray("12ab"), QByteArray("99999")}) {
        ScopedEnv port("ZENTU_PORT", value);
        Settings settings;
        EXPECT_TRUE(load("", settings).contains("ZENTU_PORT")) << value.constData();
    }
    // "0" is a real value, unlike the fixture's blank, so it beats the 8443 of the file. When this
    // scope ends the blank returns, and after it the runner's own value.
    ScopedEnv port("ZENTU_PORT", "0");
    Settings settings;
    EXPECT_EQ(load("port = 8443", settings), "");
    EXPECT_EQ(settings.port, 0);
}

} // namespace
