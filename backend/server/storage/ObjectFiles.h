#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Where object bytes live: <storage dir>/<bucket>/<first two id characters>/<object id>.
// Paths are built only from a checked bucket id and the row's uuid, then canonicalised and
// checked to lie inside the bucket's folder, so no request text can reach beyond it.
class ObjectFiles {
public:
    explicit ObjectFiles(QString storageDir);

    // The object's file, or empty when the bucket or id is malformed or the path would leave
    // the bucket's folder. `create` makes the folders on the way.
    QString pathFor(const QString &bucket, const QString &objectId, bool create) const;

    // Replaces the file atomically (a reader sees the old bytes or the new, never a part).
    bool write(const QString &path, const QByteArray &bytes, QString *error) const;
    std::optional<QByteArray> read(const QString &path) const;

    // Puts a second name on the file at `source` (a copy where the file system cannot link);
    // the source stays. False when `target` exists or nothing could be placed.
    bool placeCopy(const QString &source, const QString &target) const;
    // Removes a file placed for a change that did not happen; an empty path does nothing.
    void discard(const QString &path) const;

private:
    QString m_root;
};
