#include "BackendProcess.h"

#include "TestBackend.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

BackendProcess::~BackendProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(2000);
}

bool BackendProcess::start()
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
    // A server opens its whole REST pool as it starts: those of the tests, several of which may
    // run beside the suite's server, keep a small one unless a test asks otherwise.
    env.insert("ZENTU_DB_POOL_SIZE", "4");
    for (const auto &[name, value] : m_environment)
        env.insert(name, value);
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(ZENTU_BACKEND_BINARY, {"serve"});
    if (!m_process.waitForStarted(10000))
        return false;
    // The process writes its address to the ready file once it serves.
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        QFile file(ready);
        if (file.open(QIODevice::ReadOnly)) {
            m_url = QString::fromUtf8(file.readLine()).trimmed();
            if (!m_url.isEmpty())
                return true;
        }
        QThread::msleep(100);
    }
    return false;
}

bool BackendProcess::stop()
{
    m_process.terminate();
    return m_process.waitForFinished(10000);
}

void BackendProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

void BackendProcess::askToStop()
{
    m_process.terminate();
}

bool BackendProcess::waitEnded(int timeoutMs)
{
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(timeoutMs)) {
        // Said, so that a failing case tells a hang from a crash.
        qWarning().noquote() << "backend process" << pid() << "has not ended:" << m_process.errorString()
                             << "state" << m_process.state();
        return false;
    }
    const bool clean = m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    if (!clean)
        qWarning().noquote() << "backend process ended"
                             << (m_process.exitStatus() == QProcess::CrashExit ? "by a crash" : "with an error")
                             << "exit code" << m_process.exitCode();
    return clean;
}
