// Several server processes on one database: a change committed once reaches the subscribers
// of every process, since each listens for the database's notifications itself.
#include "RealtimeFixtures.h"
#include "RealtimeTestClient.h"
#include "TestBackend.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// A second zentu-backend on a free port, against the test database.
class SecondServer {
public:
    bool start()
    {
        if (!m_dir.isValid())
            return false;
        const QString ready = m_dir.filePath("ready");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZENTU_DB_URL", QString::fromUtf8(TestBackend::databaseUrl()));
        env.insert("ZENTU_JWT_SECRET", QString::fromUtf8(TestBackend::jwtSecret()));
        env.insert("ZENTU_PUBLISHABLE_KEY", QString::fromUtf8(TestBackend::publishableKey()));
        env.insert("ZENTU_DATA_DIR", m_dir.filePath("data"));
        env.insert("ZENTU_PORT", "0");
        env.insert("ZENTU_READY_FILE", ready);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(ZENTU_BACKEND_BINARY, {"serve"});
        if (!m_process.waitForStarted(10000))
            return false;
        for (int i = 0; i < 300; ++i) {
            QFile file(ready);
            if (file.open(QIODevice::ReadOnly)) {
                m_url = QString::fromUtf8(file.readLine()).trimmed();
                if (!m_url.isEmpty())
                    return true;
            }
            if (m_process.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(100);
        }
        return false;
    }
    ~SecondServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    QString url() const { return m_url; }
    qint64 pid() const { return m_process.processId(); }
    QString output() { return QString::fromUtf8(m_process.readAll()); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_url;
};

} // namespace

TEST(RealtimeSecondServer, AChangeReachesSubscribersOfBothProcesses)
{
    ZENTU_REQUIRE_BACKEND();
    RealtimeFixtures::ensureTables();
    const QString owner = TestBackend::createUser();
    const QString business = RealtimeFixtures::createBusiness(owner);
    const QString filter = "business_id=eq." + business;
    const QByteArray token = TestBackend::tokenFor(owner);

    RealtimeTestClient onFirst;   // also makes the application object QProcess needs
    SecondServer second;
    ASSERT_TRUE(second.start()) << second.output().toStdString();

    RealtimeTestClient onSecond;
    ASSERT_TRUE(onFirst.open());
    ASSERT_TRUE(onSecond.open(RealtimeTestClient::socketUrl(second.url(), TestBackend::publishableKey())));
    ASSERT_EQ(onFirst.joinChanges("first", RealtimeFixtures::kTable, filter, token).value("status"), "ok");
    ASSERT_EQ(onSecond.joinChanges("second", RealtimeFixtures::kTable, filter, token).value("status"), "ok");

    const QString id = RealtimeFixtures::insertItem(business, owner, "shared");
    for (auto [client, topic] : {std::pair{&onFirst, "realtime:first"}, std::pair{&onSecond, "realtime:second"}}) {
        const auto change = client->waitFor(RealtimeTestClient::event(topic, "postgres_changes"));
        ASSERT_TRUE(change) << topic;
        EXPECT_EQ(change->value("payload").toObject().value("data").toObject().value("record").toObject().value("id"),
                  id);
    }
}

TEST(RealtimeSecondServer, ALostListenerConnectionIsOpenedAgain)
{
    ZENTU_REQUIRE_BACKEND();
    RealtimeFixtures::ensureTables();
    const QString owner = TestBackend::createUser();
    const QString business = RealtimeFixtures::createBusiness(owner);
    RealtimeTestClient client;   // also makes the application object QProcess needs
    // A server of its own, so cutting its listener disturbs no other test.
    SecondServer server;
    ASSERT_TRUE(server.start()) << server.output().toStdString();
    ASSERT_TRUE(client.open(RealtimeTestClient::socketUrl(server.url(), TestBackend::publishableKey())));
    ASSERT_EQ(client.joinChanges("items", RealtimeFixtures::kTable, "business_id=eq." + business,
                                 TestBackend::tokenFor(owner)).value("status"), "ok");

    auto db = TestBackend::admin();
    const PgResult cut = db->exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = $1",
                                  {"zentu realtime listener " + QByteArray::number(server.pid())});
    ASSERT_EQ(cut.rows(), 1);

    // Changes committed while it reconnects are lost; one committed after it is delivered.
    bool delivered = false;
    for (int attempt = 0; attempt < 40 && !delivered; ++attempt) {
        const QString name = QStringLiteral("after cut %1").arg(attempt);
        RealtimeFixtures::insertItem(business, owner, name);
        delivered = client
                        .waitFor([&](const QJsonObject &m) {
                            return m.value("event") == "postgres_changes" &&
                                   m.value("payload").toObject().value("data").toObject().value("record")
                                           .toObject().value("name").toString() == name;
                        }, 500)
                        .has_value();
    }
    EXPECT_TRUE(delivered);
}
