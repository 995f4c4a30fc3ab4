#pragma once

#include <QJsonObject>
#include <QString>
#include <QThread>
#include <QUrl>
#include <QWebSocket>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// A thread of its own that opens a share of the benchmark's websockets and reads them, so the
// reading of 1,000 sockets is spread over several threads and the figures measure the server.
// Counters are atomics the measuring thread watches; arrivals are handed over once at the end.
class SocketReader {
public:
    struct Arrival {
        int seq;
        qint64 atMicros;
    };

    SocketReader();
    ~SocketReader();

    // Opens one socket per join message (sent once the socket is open), in this reader's thread.
    void open(const QUrl &url, const std::vector<QJsonObject> &joins);
    // Closes every socket and ends the thread; what it heard stays readable.
    void stop();

    int opened() const { return m_opened; }
    int joined() const { return m_joined; }
    int refused() const { return m_refused; }
    qint64 changes() const { return m_changes; }
    // Sockets the server closed, with the reason it gave (empty when it gave none).
    QStringList closeReasons() const;
    std::vector<Arrival> takeArrivals();

    static qint64 nowMicros();

private:
    void onMessage(const QString &text);

    QThread m_thread;
    QObject *m_context = nullptr;   // lives in m_thread; parent of the sockets
    std::vector<QWebSocket *> m_sockets;
    std::atomic<int> m_opened{0}, m_joined{0}, m_refused{0};
    std::atomic<qint64> m_changes{0};
    mutable std::mutex m_mutex;
    std::vector<Arrival> m_arrivals;
    QStringList m_closeReasons;
    bool m_stopping = false;
};
