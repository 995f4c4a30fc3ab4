#include "ScratchDatabase.h"

#include "TestBackend.h"

#include <QCoreApplication>
#include <QUuid>

namespace {

// The test cluster's address with another database named: in URI form the path names it, in
// keyword form the last "dbname" wins.
QByteArray addressOf(const QByteArray &database)
{
    const QByteArray base = TestBackend::databaseUrl();
    if (base.startsWith("postgres")) {
        const int query = base.indexOf('?');
        const QByteArray head = query < 0 ? base : base.left(query);
        const QByteArray tail = query < 0 ? QByteArray() : base.mid(query);
        return head.left(head.lastIndexOf('/') + 1) + database + tail;
    }
    return base + " dbname=" + database;
}

} // namespace

ScratchDatabase::ScratchDatabase(const QByteArray &tag)
    : m_name("zentu_schema_" + tag + '_' + QUuid::createUuid().toString(QUuid::Id128).left(12).toUtf8())
{
    TestBackend::admin()->exec("CREATE DATABASE " + m_name);
    m_connection = std::make_unique<PgConnection>(addressOf(m_name));
    m_connection->exec("SET client_min_messages = warning");
}

ScratchDatabase::~ScratchDatabase()
{
    m_connection.reset();
    try {
        TestBackend::admin()->exec("DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
    } catch (const std::exception &) {
        // A database left behind goes with the throw-away cluster.
    }
}

QString ScratchDatabase::sqlDir()
{
    return QStringLiteral(ZENTU_SOURCE_DIR "/backend/sql");
}
