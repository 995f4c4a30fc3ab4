#pragma once

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <memory>
#include <vector>

class QWebSocket;

// The threads the realtime sockets live on. The server's thread decides what each client is
// sent; the sockets' own work (framing each message, the system calls, the kernel's share of
// every write, reading what clients send) is spread over these, so a change going out to a
// thousand clients costs the server's thread little more than handing each its message.
class SocketThreads {
public:
    explicit SocketThreads(int count);
    // Stops the threads; the sockets still on them must have been handed to deleteLater, which
    // a stopping thread carries out.
    ~SocketThreads();

    SocketThreads(const SocketThreads &) = delete;
    SocketThreads &operator=(const SocketThreads &) = delete;

    // The thread the next socket goes to, in turn.
    int next();
    QThread *thread(int index) const;

    // Sends a text (or binary) frame on `socket`, which lives on thread `index`. The frames
    // queued for a thread go over in one hand-over, in order, and before anything posted to
    // its sockets later (an abort, their deletion).
    void send(int index, QWebSocket *socket, QByteArray frame, bool binary = false);

private:
    struct Frame {
        QWebSocket *socket;
        QByteArray bytes;
        bool binary;
    };
    struct Outbox {
        std::unique_ptr<QThread> thread;
        std::unique_ptr<QObject> drainer;   // lives on the thread; runs the hand-overs
        QMutex mutex;
        std::vector<Frame> frames;          // while not empty, a hand-over is waiting to run
    };
    static void drain(Outbox &outbox);

    std::vector<std::unique_ptr<Outbox>> m_outboxes;
    size_t m_next = 0;
};
