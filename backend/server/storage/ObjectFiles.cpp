/*
 * Turns a bucket and object id into a checked file path and does the disk work on such paths.
 * Callers ask pathFor() first and hand its result to the other methods, which make no containment
 * check of their own. An empty path is its refusal; read(), placeCopy() and discard() test for it
 * before touching a file. Nothing here knows about database rows, so callers keep rows and files
 * in step.
 */
#include "ObjectFiles.h"

#include "ObjectName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <unistd.h>

ObjectFiles::ObjectFiles(QString storageDir) : m_root(std::move(storageDir)) {}

QString ObjectFiles::pathFor(const QString &bucket, const QString &objectId, bool create) const
{
    const QUuid id = QUuid::fromString(objectId);
    if (!ObjectName::isValidBucket(bucket) || id.isNull())
        return {};
    const QString idText = id.toString(QUuid::WithoutBraces);
    const QString bucketDir = QDir(m_root).filePath(bucket);
    const QString shardDir = QDir(bucketDir).filePath(idText.left(2));
    if (create && !QDir().mkpath(shardDir))
        return {};

    // Resolve links and dots on both sides before comparing.
    const QString bucketReal = QFileInfo(bucketDir).canonicalFilePath();
    const QString shardReal = QFileInfo(shardDir).canonicalFilePath();
    // A folder that does not exist has an empty canonical path, so a lookup without `create` in a
    // missing shard ends here.
    if (bucketReal.isEmpty() || shardReal.isEmpty())
        return {};
    // The added slash keeps sibling buckets apart: /data/ab/3f does not begin with /data/a/.
    if (!shardReal.startsWith(bucketReal + u'/'))
        return {};
    const QString path = QDir(shardReal).filePath(idText);
    const QFileInfo file(path);
    if (file.exists() && (file.isSymLink() || !file.isFile()))
        return {};
    return path;
}

bool ObjectFiles::write(const QString &path, const QByteArray &bytes, QString *error) const
{
    // Bytes go to a temporary file that commit() renames into place; leaving early, also after a
    // short write, drops it and keeps the old file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

std::optional<QByteArray> ObjectFiles::read(const QString &path) const
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool ObjectFiles::placeCopy(const QString &source, const QString &target) const
{
    if (source.isEmpty() || target.isEmpty() || QFileInfo::exists(target))
        return false;
    // Both names now share one file on disk, so its bytes must be replaced through write(), not
    // altered in place.
    if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    const std::optional<QByteArray> bytes = read(source);
    return bytes && write(target, *bytes, nullptr);
}

void ObjectFiles::discard(const QString &path) const
{
    if (!path.isEmpty())
        QFile::remove(path);
}
