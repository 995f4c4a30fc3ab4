/*
 * Runs database work on a thread pool, lending each call one connection and turning whatever it
 * throws into an HTTP answer. run queues runNow on a worker; runNow acquires, works and releases.
 * Idle connections are shared between threads under m_mutex.
 */
#include "Database.h"

#include "ApiError.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

QObject *continuationContext()
{
    return QCoreApplication::instance();
}

Database::Database(QByteArray conninfo, int poolSize) : m_conninfo(std::move(conninfo))
{
    m_workers.setMaxThreadCount(qMax(1, poolSize));
    m_workers.setExpiryTimeout(-1);
}

// Queued work holds `this`, and m_idle and m_mutex are destroyed before m_workers, so the wait
// must happen here.
Database::~Database()
{
    m_workers.waitForDone();
}

std::unique_ptr<PgConnection> Database::acquire()
{
    {
        QMutexLocker lock(&m_mutex);
        while (!m_idle.empty()) {
            auto connection = std::move(m_idle.back());
            m_idle.pop_back();
            if (connection->isHealthy())
                return connection;
        }
    }
    // Connects after the lock is dropped, so a slow connect holds up no other thread.
    return std::make_unique<PgConnection>(m_conninfo);
}

void Database::release(std::unique_ptr<PgConnection> connection)
{
    if (!connection || !connection->isHealthy())
        return;
    QMutexLocker lock(&m_mutex);
    m_idle.push_back(std::move(connection));
}

HttpResponse Database::runNow(const std::function<HttpResponse(PgConnection &)> &work)
{
    try {
        auto connection = acquire();
        HttpResponse response = work(*connection);
        // Skipped when the work throws: the connection is then destroyed, not pooled.
        release(std::move(connection));
        return response;
    } catch (const PgError &error) {
        return ApiError::fromPg(error);
    } catch (const ApiError &error) {
        return error.response();
    } catch (const std::exception &error) {
        qWarning() << "request failed:" << error.what();
        return ApiError(500, "XX000", QStringLiteral("Internal server error")).response();
    }
}

QFuture<HttpResponse> Database::run(std::function<HttpResponse(PgConnection &)> work)
{
    return QtConcurrent::run(&m_workers, [this, work = std::move(work)] { return runNow(work); });
}

bool Database::lostItsConnection(const HttpResponse &response)
{
    if (response.status == 200)
        return false;
    // The status alone is ambiguous: 57P01 becomes a 500, as other errors do, so the SQLSTATE is
    // read from the body.
    const QString code = QJsonDocument::fromJson(response.body).object().value("code").toString();
    return code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") || code == QLatin1String("57P02") ||
           code == QLatin1String("57P03");
}
