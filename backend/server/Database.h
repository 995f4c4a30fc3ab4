#pragma once

#include "HttpTypes.h"
#include "PgConnection.h"

#include <QFuture>
#include <QMutex>
#include <QThreadPool>
#include <QtConcurrent>
#include <functional>
#include <memory>
#include <vector>

// A pool of libpq connections used from worker threads, so database work never
// blocks the event loop that serves HTTP and websockets.
class Database {
public:
    Database(QByteArray conninfo, int poolSize);
    ~Database();

    const QByteArray &conninfo() const { return m_conninfo; }

    // Runs `work` on a worker thread with a pooled connection. A PgError that escapes
    // becomes the REST error answer for it; any other exception a 500.
    QFuture<HttpResponse> run(std::function<HttpResponse(PgConnection &)> work);

    // The same, blocking, for command-line operations and tests.
    HttpResponse runNow(const std::function<HttpResponse(PgConnection &)> &work);

private:
    std::unique_ptr<PgConnection> acquire();
    void release(std::unique_ptr<PgConnection> connection);

    QByteArray m_conninfo;
    QThreadPool m_workers;
    QMutex m_mutex;
    std::vector<std::unique_ptr<PgConnection>> m_idle;
};
