#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

class BackendClient;

// File storage under "/storage/v1".
class StorageClient {
public:
    explicit StorageClient(BackendClient *backend) : m_backend(backend) {}

    // Uploads `bytes` as object `name` of `bucket`; `upsert` replaces an existing object.
    // Answers the service's reply ({"Key": "bucket/name", ...}). Failures throw BackendError.
    QCoro::Task<QJsonObject> upload(const QString &bucket, const QString &name, const QByteArray &bytes,
                                    const QString &contentType, bool upsert = false,
                                    const QString &cacheControl = QStringLiteral("3600"));
    // Removes objects; answers the removed objects' rows.
    QCoro::Task<QJsonArray> remove(const QString &bucket, const QStringList &names);
    // The public address of an object (no request is made).
    QString publicUrl(const QString &bucket, const QString &name) const;

    // Path segments percent-encoded, "/" kept.
    static QString encodeObjectPath(const QString &name);

private:
    BackendClient *m_backend;
};
