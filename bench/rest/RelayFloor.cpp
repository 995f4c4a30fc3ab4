/*
 * Answers HTTP requests on a loopback port by running a fixed list of prepared statements. The
 * constructor binds and starts the accepting thread, which starts one serving thread per
 * connection. Each serving thread owns its socket, its receive buffer and its database connection;
 * what they share, the conninfo and the statements, is not changed after construction. The
 * destructor returns only after the clients have closed their connections.
 */
#include "RelayFloor.h"

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// send() may take only part of the bytes, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a closed peer into a false result instead of a SIGPIPE that would end the process.
bool sendAll(int fd, const QByteArray &bytes)
{
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// Takes one whole request off the front of `buffer`; false while it is not all there.
bool takeRequest(QByteArray &buffer)
{
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    qsizetype bodyLength = 0;
    // The search is in a lowercased copy of the head, as header names may come in any case;
    // offsets are the same in both. Without the field the body counts as empty.
    const qsizetype field = buffer.left(headEnd).toLower().indexOf("\r\ncontent-length:");
    if (field >= 0) {
        // 17 is the length of the searched text, its leading line break included.
        const qsizetype valueStart = field + 17;
        bodyLength = buffer.mid(valueStart, buffer.indexOf("\r\n", valueStart) - valueStart).trimmed().toLongLong();
    }
    // With the blank line at offset 80 and a Content-Length of 20, the request is 80 + 4 + 20 =
    // 104 bytes. Bytes after it stay in the buffer for the next call.
    const qsizetype total = headEnd + 4 + bodyLength;
    if (buffer.size() < total)
        return false;
    buffer.remove(0, total);
    return true;
}

} // namespace

RelayFloor::RelayFloor(QByteArray conninfo, std::vector<PgStatement> statements)
    : m_conninfo(std::move(conninfo)), m_statements(std::move(statements))
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left at 0, so the system picks a free one and getsockname reads it back. On
    // failure m_port stays 0 and no thread starts.
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(m_listener, 128) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

RelayFloor::~RelayFloor()
{
    // The flag is set before the shutdown that wakes the blocked accept. The acceptor is joined
    // before m_serving is walked, since until then it could still append a thread.
    m_stopping = true;
    ::shutdown(m_listener, SHUT_RDWR);
    if (m_acceptor.joinable())
        m_acceptor.join();
    ::close(m_listener);
    // Each serving thread ends when its client closes its connection.
    for (std::thread &serving : m_serving)
        serving.join();
}

void RelayFloor::acceptLoop()
{
    while (!m_stopping) {
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        const int on = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::lock_guard<std::mutex> guard(m_servingLock);
        m_serving.emplace_back([this, client] { serve(client); });
    }
}

// A failed connection or prepare leaves ready false, which skips the request loop and closes the
// client without an answer.
void RelayFloor::serve(int client)
{
    PGconn *conn = PQconnectdb(m_conninfo.constData());
    bool ready = PQstatus(conn) == CONNECTION_OK;
    std::vector<QByteArray> names;
    for (size_t i = 0; ready && i < m_statements.size(); ++i) {
        names.push_back("relay_" + QByteArray::number(qulonglong(i)));
        PGresult *prepared = PQprepare(conn, names.back().constData(), m_statements[i].sql.constData(),
                                       int(m_statements[i].params.size()), nullptr);
        ready = PQresultStatus(prepared) == PGRES_COMMAND_OK;
        PQclear(prepared);
    }
    // Pipeline mode comes after the prepares, because PQprepare is a blocking call that libpq
    // refuses in that mode.
    ready = ready && PQenterPipelineMode(conn);
    QByteArray buffer;
    char chunk[16384];
    while (ready) {
        while (!takeRequest(buffer)) {
            const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
            if (got <= 0) {
                ready = false;
                break;
            }
            buffer.append(chunk, got);
        }
        if (!ready)
            break;
        for (size_t i = 0; i < m_statements.size(); ++i) {
            std::vector<const char *> values;
            std::vector<int> lengths;
            for (const PgParam &param : m_statements[i].params) {
                values.push_back(param ? param->constData() : nullptr);
                lengths.push_back(param ? int(param->size()) : 0);
            }
            // A null pointer in values sends SQL NULL. The call only queues the statement; results
            // are read after the sync.
            PQsendQueryPrepared(conn, names[i].constData(), int(values.size()), values.data(), lengths.data(), nullptr, 0);
        }
        PQpipelineSync(conn);
        QByteArray value;
        int status = 200;
        for (;;) {
            PGresult *result = PQgetResult(conn);
            // In a pipeline a null result only marks the end of one statement's results, so
            // reading goes on until the sync result. On a lost connection that sync would not
            // come, hence the status check.
            if (!result) {
                if (PQstatus(conn) != CONNECTION_OK) {
                    status = 500;
                    ready = false;
                    break;
                }
                continue;
            }
            const ExecStatusType kind = PQresultStatus(result);
            // Each statement that returns rows overwrites value, so the last of them supplies the
            // answer.
            if (kind == PGRES_TUPLES_OK && PQntuples(result) > 0)
                value = PQgetvalue(result, 0, 0);
            else if (kind != PGRES_COMMAND_OK && kind != PGRES_PIPELINE_SYNC)
                status = 500;
            PQclear(result);
            if (kind == PGRES_PIPELINE_SYNC)
                break;
        }
        const QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Error")
                                  + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(value.size())
                                  + "\r\n\r\n" + value;
        // sendAll stands first so that the 500 still goes out when the database connection is
        // lost; ready then ends the loop.
        ready = sendAll(client, answer) && ready;
    }
    PQfinish(conn);
    ::close(client);
}
