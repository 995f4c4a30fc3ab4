#include "RestSchemaCache.h"

namespace {
constexpr qint64 kCheckIntervalMs = 1000;
}

std::shared_ptr<const RestSchema> RestSchemaCache::reload(PgConnection &connection)
{
    auto schema = std::make_shared<const RestSchema>(RestSchema::load(connection));
    QMutexLocker lock(&m_mutex);
    m_schema = schema;
    m_lastCheck.start();
    return schema;
}

std::shared_ptr<const RestSchema> RestSchemaCache::current(PgConnection &connection)
{
    std::shared_ptr<const RestSchema> schema;
    {
        QMutexLocker lock(&m_mutex);
        schema = m_schema;
        if (schema && m_lastCheck.isValid() && m_lastCheck.elapsed() < kCheckIntervalMs)
            return schema;
        m_lastCheck.start(); // one request checks; the others go on with the picture they have
    }
    if (!schema)
        return reload(connection);
    if (RestSchema::fingerprint(connection) != schema->version())
        return reload(connection);
    return schema;
}

bool RestSchemaCache::refreshIfChanged(PgConnection &connection, const RestSchema &used)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_schema && m_schema.get() != &used)
            return true;
    }
    if (RestSchema::fingerprint(connection) == used.version())
        return false;
    reload(connection);
    return true;
}
