/*
 * Two things race to end the process: both servers reporting that they are finished, and a timer
 * of `graceMs`. Whichever comes first calls `end`, which leaves through _exit.
 */
#include "ServerStop.h"

#include "HttpServer.h"
#include "realtime/RealtimeServer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QTimer>
#include <memory>

#include <unistd.h>

namespace {

// Without the objects' teardown: the worker threads and pools would wait for work that no
// longer matters.
[[noreturn]] void end(RealtimeServer *realtime)
{
    // Null when the service was destroyed before the stop finished, since the QPointer in `begin`
    // clears itself.
    if (realtime)
        realtime->finishSharing();
    ::_exit(0);
}

} // namespace

namespace ServerStop {

void begin(HttpServer &http, RealtimeServer &realtime, int graceMs)
{
    qInfo() << "zentu-backend: stopping; requests already taken have" << graceMs << "ms to finish";
    QPointer<RealtimeServer> service(&realtime);
    // Both copies of the callback share this count, so the second report ends the process, not the
    // first.
    auto parts = std::make_shared<int>(2);
    const auto partDone = [parts, service] {
        if (--*parts == 0)
            end(service);
    };
    QTimer::singleShot(graceMs, QCoreApplication::instance(), [service] {
        qWarning() << "zentu-backend: stopped before every request or close frame had finished";
        end(service);
    });
    http.stop(partDone);
    realtime.stop(partDone);
}

} // namespace ServerStop
