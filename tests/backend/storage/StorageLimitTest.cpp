// The size limit comes from the server's settings: a second server with a small limit.
#include "StorageFixture.h"
#include "TestBackend.h"
#include "TestHttp.h"

#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace StorageFixture;

namespace {

// Sets both the server's limit and the sizes sent below, so the edge is exact: 1000 bytes pass and
// 1001 are refused.
constexpr int kLimit = 1000;

// zentu-backend on a free port with ZENTU_STORAGE_MAX_BYTES set, on the same database.
class SmallLimitServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZENTU_REQUIRE_BACKEND();
        ASSERT_TRUE(m_dir.isValid());
        // Starts from this process's environment, so settings that are not replaced below, such as
        // those for the database, reach the second server unchanged.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZENTU_STORAGE_MAX_BYTES", QString::number(kLimit));
        // Port 0 lets the system choose a free port. The address actually used is read back from
        // the ready file.
        env.insert("ZENTU_PORT", "0");
        env.insert("ZENTU_DATA_DIR", m_dir.path());
        env.insert("ZENTU_READY_FILE", m_dir.filePath("ready"));
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start(ZENTU_BACKEND_BINARY, {"serve"});
        ASSERT_TRUE(m_server.waitForStarted());
        QFile ready(m_dir.filePath("ready"));
        // Waits up to 300 times 100 ms, about 30 s. If the process ends early the test fails at
        // once and shows its output, with stderr included through the merged channels.
        for (int i = 0; i < 300 && !ready.exists(); ++i) {
            ASSERT_NE(m_server.state(), QProcess::NotRunning) << m_server.readAll().toStdString();
            QThread::msleep(100);
        }
        ASSERT_TRUE(ready.open(QIODevice::ReadOnly)) << "the second server did not start";
        // The helpers talk to the address in ZENTU_TEST_URL; point it at this server here.
        m_mainUrl = qgetenv("ZENTU_TEST_URL");
        qputenv("ZENTU_TEST_URL", ready.readLine().trimmed());
    }

    void TearDown() override
    {
        // Restored before the server stops, so later tests in this process talk to the main server
        // again.
        if (!m_mainUrl.isEmpty())
            qputenv("ZENTU_TEST_URL", m_mainUrl);
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            // The server gets 5 s to end by itself before it is killed.
            if (!m_server.waitForFinished(5000))
                m_server.kill();
        }
    }

    // Declared before m_server and so destroyed after it: the process is gone before its data
    // folder is deleted.
    QTemporaryDir m_dir;
    QProcess m_server;
    QByteArray m_mainUrl;
};

TEST_F(SmallLimitServer, StorageLimitAnswers413AndWritesNothing)
{
    const QString user = TestBackend::createUser();
    const QByteArray token = TestBackend::tokenFor(user);

    // This object is also the one that the replacement at the end must leave intact.
    EXPECT_EQ(upload(token, user + "/at-limit.png", QByteArray(kLimit, 'a')).status, 200);

    const TestReply raw = upload(token, user + "/over-limit.png", QByteArray(kLimit + 1, 'a'));
    EXPECT_EQ(raw.status, 413) << raw.body.toStdString();
    const QJsonObject error = raw.json().object();
    EXPECT_EQ(error.value("statusCode").toString(), "413");
    EXPECT_EQ(error.value("message").toString(), "The object exceeded the maximum allowed size");
    // The 413 alone would not show that the upload left no row behind.
    EXPECT_EQ(objectRows(user + "/over-limit.png"), 0);

    // The file part of a form counts, not the form around it.
    const auto form = [](const QByteArray &file) {
        // Wraps the file in a one-part form with the boundary "b". At 1000 file bytes the whole
        // body is already over the limit, so the 200 below holds only if the server measures the
        // file part alone.
        return "--b\r\nContent-Disposition: form-data; name=\"\"; filename=\"blob\"\r\n"
               "Content-Type: image/png\r\n\r\n" + file + "\r\n--b--\r\n";
    };
    TestHttp http(token);
    http.header("Content-Type", "multipart/form-data; boundary=b");
    EXPECT_EQ(http.post(objectPath(user + "/form-at-limit.png"), form(QByteArray(kLimit, 'f'))).status, 200);
    EXPECT_EQ(http.post(objectPath(user + "/form-over.png"), form(QByteArray(kLimit + 1, 'f'))).status, 413);
    EXPECT_EQ(objectRows(user + "/form-over.png"), 0);

    // Replacing a small object with a large one keeps the small one.
    const TestReply replace = upload(token, user + "/at-limit.png", QByteArray(kLimit + 500, 'b'), "image/png", true);
    EXPECT_EQ(replace.status, 413);
    // Checks the old bytes and not just the status: 'a' was stored and 'b' was refused, so a
    // partial overwrite would show.
    EXPECT_EQ(TestHttp().get(publicPath(user + "/at-limit.png")).body, QByteArray(kLimit, 'a'));
}

} // namespace
