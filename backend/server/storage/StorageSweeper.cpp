#include "StorageSweeper.h"

#include "Database.h"
#include "ObjectFiles.h"

#include <QDebug>
#include <QFile>
#include <QPointer>

namespace {

// The listed files whose rows are really gone (an id is never used again), oldest first;
// locked so that two servers sharing the database never work on the same entries. Servers
// sharing a database may keep their files apart: an entry whose file this server does not
// hold waits for the server that does, and is dropped once it has waited long enough.
const QByteArray kListed = R"SQL(
SELECT r.object_id::text, r.bucket_id, r.removed_at < now() - interval '10 minutes'
  FROM storage.removed_files r
 WHERE NOT EXISTS (SELECT 1 FROM storage.objects o WHERE o.id = r.object_id)
 ORDER BY r.removed_at
 LIMIT $1
   FOR UPDATE OF r SKIP LOCKED)SQL";

int sweepWith(PgConnection &connection, const QString &storageDir)
{
    const ObjectFiles files(storageDir);
    return connection.transaction([&] {
        const PgResult listed = connection.exec(kListed, {QByteArray::number(StorageSweeper::kBatch)});
        QStringList done;
        for (int row = 0; row < listed.rows(); ++row) {
            const QString path = files.pathFor(listed.text(row, 1), listed.text(row, 0), false);
            const bool held = !path.isEmpty() && QFile::exists(path);
            if (held && !QFile::remove(path)) {
                qWarning() << "storage: cannot remove the file of a deleted object" << path;
                continue;
            }
            if (held || listed.value(row, 2) == "t")
                done << listed.text(row, 0);
        }
        if (!done.isEmpty())
            connection.exec("DELETE FROM storage.removed_files WHERE object_id = ANY ($1::uuid[])",
                            {("{" + done.join(',') + "}").toUtf8()});
        return int(done.size());
    });
}

} // namespace

StorageSweeper::StorageSweeper(Database &database, QString storageDir, QObject *parent)
    : QObject(parent), m_database(database), m_storageDir(std::move(storageDir))
{
    connect(&m_timer, &QTimer::timeout, this, &StorageSweeper::sweep);
    m_timer.start(kIntervalMs);
    sweep();
}

int StorageSweeper::sweepOnce(Database &database, const QString &storageDir)
{
    int count = 0;
    database.runNow([&](PgConnection &connection) {
        count = sweepWith(connection, storageDir);
        return HttpResponse::empty(204);
    });
    return count;
}

void StorageSweeper::sweep()
{
    if (m_running)
        return;
    m_running = true;
    QPointer<StorageSweeper> self(this);
    const QString storageDir = m_storageDir;
    m_database
        .run([storageDir](PgConnection &connection) {
            sweepWith(connection, storageDir);
            return HttpResponse::empty(204);
        })
        .then(continuationContext(), [self](HttpResponse response) {
            if (!self)
                return;
            self->m_running = false;
            if (response.status >= 400)
                qWarning() << "storage: the files of deleted objects could not be swept:" << response.body.left(300);
        });
}
