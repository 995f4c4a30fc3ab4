#pragma once

#include "PgConnection.h"

#include <QByteArray>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// The least that any server between a client and the database costs on this machine: a
// thread per kept-alive connection reads a request (head and body, by its Content-Length),
// sends the given statements as one prepared pipeline, waits for them and writes the last
// one's first value back as a 200. No parsing beyond that, no planning, no event loop: what
// remains is the extra hop's system calls and task switches. The server's rate over this one
// says how much of the distance to the database's own rate is ours.
class RelayFloor {
public:
    RelayFloor(QByteArray conninfo, std::vector<PgStatement> statements);
    ~RelayFloor();

    // The loopback port it listens on; 0 when it could not listen.
    quint16 port() const { return m_port; }

private:
    void acceptLoop();
    void serve(int client);

    QByteArray m_conninfo;
    std::vector<PgStatement> m_statements;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    std::mutex m_servingLock;
    std::vector<std::thread> m_serving;
};
