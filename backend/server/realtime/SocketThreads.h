#pragma once

#include <QThread>
#include <memory>
#include <vector>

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
    QThread *next();

private:
    std::vector<std::unique_ptr<QThread>> m_threads;
    size_t m_next = 0;
};
