#pragma once

#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A zentu-backend process of a test's own on a free port, against the test database, beside
// the one the suite runs on. Stopped when it goes out of scope.
class BackendProcess {
public:
    // `environment` adds to or overrides the test backend's settings.
    explicit BackendProcess(QList<QPair<QString, QString>> environment = {}) : m_environment(std::move(environment)) {}
    ~BackendProcess();

    // Starts it and waits until it serves; false (with output() saying why) when it did not.
    bool start();
    // Ends it at once, as a crash or a pulled plug would: it says goodbye to nobody.
    void kill();
    // Stops it as a service manager does (SIGTERM); true once it ended.
    bool stop();
    // Sends SIGTERM and returns at once; waitEnded() then waits until the process has ended,
    // and answers whether it did so by exiting with status 0.
    void askToStop();
    bool waitEnded(int timeoutMs);

    QString url() const { return m_url; }
    qint64 pid() const { return m_process.processId(); }
    QString output() { return QString::fromUtf8(m_process.readAll()); }

private:
    QList<QPair<QString, QString>> m_environment;
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_url;
};
