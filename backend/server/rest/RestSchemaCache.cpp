/*
 * Keeps one immutable schema picture that threads share through a shared_ptr, and replaces it
 * whole when the catalogue has moved. Catalogue work is queued to a loader object on its own
 * thread, which compares fingerprints, reloads if needed and hands the new picture to store(). The
 * mutex guards the pointer and the time of the last check, so a request holding an older picture
 * can go on using it.
 */
#include "RestSchemaCache.h"

#include <QPointer>
#include <QThread>

namespace {
constexpr qint64 kCheckIntervalMs = 1000;
}

// Lives on the cache's thread with a connection of its own; requests reach it in order, so
// concurrent refreshes of one stale picture cost one reload.
class RestSchemaLoader : public QObject {
public:
    RestSchemaLoader(RestSchemaCache &cache, QByteArray conninfo) : m_cache(cache), m_conninfo(std::move(conninfo)) {}

    // Answers whether a picture other than `used` is current afterwards.
    bool refresh(const RestSchema *used)
    {
        const std::shared_ptr<const RestSchema> current = m_cache.current();
        // An earlier queued refresh may already have replaced the picture the caller used; then no
        // query is needed.
        if (current && current.get() != used)
            return true;
        try {
            PgConnection &connection = this->connection();
            if (current && RestSchema::fingerprint(connection) == current->version())
                return false;
            m_cache.store(std::make_shared<const RestSchema>(RestSchema::load(connection)));
            return true;
        } catch (const PgError &error) {
            qWarning() << "reading the catalogue failed:" << error.message;
            // Dropping the connection makes the next refresh open a new one; the picture in use
            // stays as it was.
            m_connection.reset();
            return false;
        }
    }

private:
    PgConnection &connection()
    {
        if (!m_connection || !m_connection->isHealthy())
            m_connection = std::make_unique<PgConnection>(m_conninfo);
        return *m_connection;
    }

    RestSchemaCache &m_cache;
    QByteArray m_conninfo;
    std::unique_ptr<PgConnection> m_connection;
};

RestSchemaCache::RestSchemaCache(QByteArray conninfo)
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("rest-catalogue"));
    m_loader = new RestSchemaLoader(*this, std::move(conninfo));
    m_loader->moveToThread(m_thread);
    // The loader, and with it the connection, is deleted on its own thread as that thread ends.
    QObject::connect(m_thread, &QThread::finished, m_loader, &QObject::deleteLater);
    m_thread->start();
}

RestSchemaCache::~RestSchemaCache()
{
    // Waiting matters because the loader holds a reference to this cache.
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

std::shared_ptr<const RestSchema> RestSchemaCache::current() const
{
    QMutexLocker lock(&m_mutex);
    return m_schema;
}

void RestSchemaCache::store(std::shared_ptr<const RestSchema> schema)
{
    QMutexLocker lock(&m_mutex);
    m_schema = std::move(schema);
    m_lastCheck.start();
}

void RestSchemaCache::refresh(std::shared_ptr<const RestSchema> used, QObject *context, std::function<void(bool newer)> done)
{
    QPointer<QObject> target(context);
    QMetaObject::invokeMethod(m_loader, [this, used = std::move(used), target, done = std::move(done)] {
        const bool newer = m_loader->refresh(used.get());
        if (target)
            QMetaObject::invokeMethod(target, [target, done, newer] {
                if (target)
                    done(newer);
            }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void RestSchemaCache::checkInBackground()
{
    {
        QMutexLocker lock(&m_mutex);
        if (!m_schema || (m_lastCheck.isValid() && m_lastCheck.elapsed() < kCheckIntervalMs))
            return;
        // Restarted under the lock, so that other callers in the same interval return early.
        m_lastCheck.start();
    }
    // A check that outlasts the interval must not have others queue up behind it.
    if (m_checking.exchange(true))
        return;
    QMetaObject::invokeMethod(m_loader, [this] {
        m_loader->refresh(current().get());
        m_checking = false;
    }, Qt::QueuedConnection);
}
