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

// What continuations of work done on other threads run beside, on the main thread: the
// application object, which outlives that work. then(context, ...) needs its context alive until
// the work has finished (Qt asserts in a debug build and drops the continuation otherwise), so a
// part that may go first, such as a realtime connection whose client has left, checks a QPointer
// to itself inside the continuation instead of being the context.
QObject *continuationContext();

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

    // The work's connection went while it ran (the database restarted or ended the session, the
    // network cut it): nothing was done, and another connection may well do it.
    static bool lostItsConnection(const HttpResponse &response);

private:
    std::unique_ptr<PgConnection> acquire();
    void release(std::unique_ptr<PgConnection> connection);

    QByteArray m_conninfo;
    QThreadPool m_workers;
    QMutex m_mutex;
    std::vector<std::unique_ptr<PgConnection>> m_idle;
};
