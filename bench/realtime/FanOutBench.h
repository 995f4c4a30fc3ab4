#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebSocket>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// Fan-out latency of table changes: `subscribers` websockets join one table's changes (each as
// a member of the rows' business with a token of its own, so every change is judged by the row
// policy for each of them; or all as the service role), a writer thread commits `changes` rows
// at a steady pace, and each delivery's time is taken against the commit of its row (the moment
// the INSERT returned to the writer).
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
    };

    explicit FanOutBench(Options options);
    ~FanOutBench();

    // Runs the whole measurement and prints its figures; answers a process exit code.
    int run();

private:
    static qint64 nowMicros();
    bool prepareTable();
    bool connectAndJoin();
    void writeChanges();
    void onMessage(const QString &text);
    void report();

    Options m_options;
    QString m_businessId;
    QStringList m_memberIds;
    std::vector<std::unique_ptr<QWebSocket>> m_sockets;
    int m_joined = 0;
    int m_failedJoins = 0;
    // Per received change: sequence number and arrival time.
    std::vector<std::pair<int, qint64>> m_arrivals;
    std::mutex m_commitMutex;
    std::vector<qint64> m_sentAt, m_committedAt;
    std::atomic<bool> m_writerDone{false};
};
