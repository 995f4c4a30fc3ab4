#pragma once

#include "SocketReader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// Fan-out latency of table changes: `subscribers` websockets join one table's changes (each as
// a member of the rows' business with a token of its own, so every change is judged by the row
// policy for each of them; or all as the service role), a writer thread commits `changes` rows
// at a steady pace, and each delivery's time is taken against the commit of its row (the moment
// the INSERT returned to the writer). The sockets are read by several threads, so the client's
// own reading does not add to the figures.
class FanOutBench {
public:
    struct Options {
        QString url;            // http://127.0.0.1:PORT of zentu-backend
        QByteArray databaseUrl;
        QByteArray apiKey;
        QByteArray jwtSecret;
        int subscribers = 200;
        int changes = 200;
        int intervalMs = 20;
        bool asMembers = true;
        int readers = 4;
    };

    explicit FanOutBench(Options options);
    ~FanOutBench();

    // Runs the whole measurement and prints its figures; answers a process exit code.
    int run();

private:
    bool prepareTable();
    bool connectAndJoin();
    void writeChanges();
    qint64 delivered() const;
    void report(const std::vector<SocketReader::Arrival> &arrivals, const QStringList &closed);

    Options m_options;
    QString m_businessId;
    QStringList m_memberIds;
    std::vector<std::unique_ptr<SocketReader>> m_readers;
    std::mutex m_commitMutex;
    std::vector<qint64> m_sentAt, m_committedAt;
    std::atomic<bool> m_writerDone{false};
};
