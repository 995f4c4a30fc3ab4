#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// Start the real Zentu program on Qt's offscreen platform. Its first-frame report is an info
// message of the "zentu.host" category, switched on here; SIGTERM closes the window the
// ordinary way (see host/posix/TerminationSignals.h).
namespace {

class ZentuRun {
public:
    // A copy of the program in a folder of its own, so its "data" folder is the test's.
    explicit ZentuRun(const QString &appLibrary = {})
    {
        m_program = m_folder.filePath(QStringLiteral("Zentu"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(ZENTU_PROGRAM), m_program));
        if (!appLibrary.isEmpty()) {
            EXPECT_TRUE(QDir(m_folder.path()).mkpath(QStringLiteral("data")));
            EXPECT_TRUE(QFile::copy(appLibrary, m_folder.filePath(QStringLiteral("data/app.so"))));
        }
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("zentu.host.info=true"));
        // A fresh preference store and runtime folder for each run.
        environment.insert(QStringLiteral("HOME"), m_folder.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_folder.filePath(QStringLiteral("share")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder.path());
    }

    explicit ZentuRun(std::nullptr_t, const QString &program) : ZentuRun() { m_program = program; }

    QString folder() const { return m_folder.path(); }

    void start(const QStringList &arguments = {})
    {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        // Started from elsewhere: the data folder is found next to the program.
        process.setWorkingDirectory(QDir::tempPath());
        process.start(m_program, arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // Reads the error output until a line matches or the program ends.
    QRegularExpressionMatch waitForLine(const QRegularExpression &pattern, int seconds = 60)
    {
        for (int waited = 0; waited < seconds * 10; ++waited) {
            m_log += process.readAllStandardError();
            const auto match = pattern.match(QString::fromUtf8(m_log));
            if (match.hasMatch() || process.state() == QProcess::NotRunning)
                return match;
            process.waitForReadyRead(100);
        }
        return {};
    }

    int closeAndWait()
    {
        process.terminate();
        EXPECT_TRUE(process.waitForFinished(30000));
        m_log += process.readAllStandardError();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << log();
        return process.exitCode();
    }

    std::string log() const { return m_log.toStdString(); }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess process;

private:
    QTemporaryDir m_folder;
    QString m_program;
    QByteArray m_log;
};

const QRegularExpression firstFrame(QStringLiteral("first frame: window \"([^\"]*)\" shown at (-?\\d+),(-?\\d+) size (\\d+)x(\\d+)"));

TEST(HostProgram, OpensTheWindowAtTheFirstFrameAndExitsWithZeroWhenClosed)
{
    ZentuRun run(QStringLiteral(HOST_TEST_APP));
    run.start({QStringLiteral("first"), QString(), QStringLiteral("\u20b9")});

    const auto frame = run.waitForLine(firstFrame);
    ASSERT_TRUE(frame.hasMatch()) << run.log();
    EXPECT_EQ(frame.captured(1), QStringLiteral("Zentu"));
    EXPECT_EQ(frame.captured(2) + ',' + frame.captured(3), QStringLiteral("10,10"));
    EXPECT_EQ(frame.captured(4) + 'x' + frame.captured(5), QStringLiteral("1280x720"));
    // The stand-in application got the arguments in their places and the push core's answer.
    EXPECT_TRUE(run.waitForLine(QRegularExpression(QStringLiteral("arguments \\[6669727374\\]\\[\\]\\[e282b9\\]"))).hasMatch())
        << run.log();
    EXPECT_TRUE(run.waitForLine(QRegularExpression(QStringLiteral("push core app \\[DEFAULT\\]"))).hasMatch()) << run.log();

    EXPECT_EQ(run.closeAndWait(), 0) << run.log();
}

// A desktop session without a runtime folder: no warning about it, and the preferences under
// the program's own name rather than "Unknown Organization".
TEST(HostProgram, StartsQuietlyWithoutARuntimeFolderAndKeepsPreferencesUnderItsName)
{
    ZentuRun run(QStringLiteral(HOST_TEST_APP));
    run.environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    run.start();
    const auto settings = run.waitForLine(QRegularExpression(QStringLiteral("test app: settings (\\S+)")));
    ASSERT_TRUE(settings.hasMatch()) << run.log();
    EXPECT_EQ(settings.captured(1), run.folder() + QStringLiteral("/config/Zentu/Zentu.conf"));
    ASSERT_TRUE(run.waitForLine(firstFrame).hasMatch()) << run.log();
    EXPECT_EQ(run.closeAndWait(), 0) << run.log();
    EXPECT_EQ(run.log().find("XDG_RUNTIME_DIR"), std::string::npos) << run.log();
}

TEST(HostProgram, ScalesTheWindowByTheMonitorsDpi)
{
    ZentuRun run(QStringLiteral(HOST_TEST_APP));
    const QString config = run.folder() + QStringLiteral("/screens.json");
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"screens": [{"name": "wide", "x": 0, "y": 0, "width": 3840, "height": 2160,
                 "logicalDpi": 120, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    run.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    // Without Qt's own scaling the window is placed in physical pixels, as the host computes them.
    run.environment.insert(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"), QStringLiteral("0"));
    run.start();

    const auto frame = run.waitForLine(firstFrame);
    ASSERT_TRUE(frame.hasMatch()) << run.log();
    EXPECT_EQ(frame.captured(2) + ',' + frame.captured(3), QStringLiteral("12,12"));
    EXPECT_EQ(frame.captured(4) + 'x' + frame.captured(5), QStringLiteral("1600x900"));
    EXPECT_EQ(run.closeAndWait(), 0) << run.log();
}

TEST(HostProgram, ExitsWithOneWithoutTheApplicationLibrary)
{
    ZentuRun run;
    run.start();
    ASSERT_TRUE(run.process.waitForFinished(30000));
    const QByteArray errors = run.process.readAllStandardError();
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process.exitCode(), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains("application library not found")) << errors.toStdString();
    EXPECT_FALSE(errors.contains("first frame"));
}

TEST(HostProgram, ExitsWithOneWhenTheLibraryHasNoEntryRoutine)
{
    // Any shared object without the routine: the stand-in's own engine library will do.
    ZentuRun run(QStringLiteral(ENGINE_LIBRARY));
    run.start();
    ASSERT_TRUE(run.process.waitForFinished(30000));
    const QByteArray errors = run.process.readAllStandardError();
    EXPECT_EQ(run.process.exitCode(), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains("no entry routine zentu_entry_main")) << errors.toStdString();
}

// The real application library of this build, against the local backend of the test run.
TEST(HostProgram, RealApplicationReachesItsFirstFrame)
{
    const QString program = QStringLiteral(ZENTU_PROGRAM);
    const QString library = QFileInfo(program).dir().filePath(QStringLiteral("data/app.so"));
    if (!QFile::exists(library))
        GTEST_SKIP() << "no application library in this build: " << library.toStdString();
    if (qEnvironmentVariableIsEmpty("ZENTU_TEST_URL"))
        GTEST_SKIP() << "needs the local backend of ./test.sh";

    ZentuRun run(nullptr, program);
    run.environment.insert(QStringLiteral("ZENTU_BACKEND_URL"), qEnvironmentVariable("ZENTU_TEST_URL"));
    run.environment.insert(QStringLiteral("ZENTU_PUBLISHABLE_KEY"), qEnvironmentVariable("ZENTU_TEST_PUBLISHABLE_KEY"));
    run.start();

    const auto frame = run.waitForLine(firstFrame);
    ASSERT_TRUE(frame.hasMatch()) << run.log();
    EXPECT_EQ(frame.captured(1), QStringLiteral("Zentu"));
    EXPECT_EQ(frame.captured(4) + 'x' + frame.captured(5), QStringLiteral("1280x720"));
    EXPECT_EQ(run.closeAndWait(), 0) << run.log();
}

} // namespace
