#pragma once

#include "PgConnection.h"

#include <QByteArray>
#include <QProcess>
#include <vector>

// The relay floor (RelayFloor.h) in a process of its own, as any server is: its clients' hops
// to it then switch address spaces on every request, as they do to the server. Run inside the
// benchmark's own process, half its task switches stayed within one process, which on this
// machine made it a floor no separate server could reach.
//
// The child is this same program started with kChildFlag: it reads the connection and the
// statements as one line of JSON, answers the port it listens on, and serves until its input
// closes.
class RelayProcess {
public:
    static constexpr const char *kChildFlag = "--relay-floor";

    RelayProcess(const QByteArray &conninfo, const std::vector<PgStatement> &statements);
    ~RelayProcess();

    // The loopback port the child listens on; 0 when it did not start.
    quint16 port() const { return m_port; }

    // The child's side: serves until standard input closes. Answers the exit code.
    static int serveFromStandardInput();

private:
    QProcess m_child;
    quint16 m_port = 0;
};
