#pragma once

#include "RestSchema.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>

class QThread;
class RestSchemaLoader;

// The shared picture of the catalogue, read on a thread of its own so that no request waits
// on the catalogue's queries. Tables and functions created while the server runs must be seen
// at once: a name the picture lacks, or a database error about a missing object, makes the
// request ask refresh(), which compares the catalogue's fingerprint and reloads when it moved,
// then retries. Other changes are caught by a background check at most a second old.
class RestSchemaCache {
public:
    explicit RestSchemaCache(QByteArray conninfo);
    ~RestSchemaCache();

    // The picture in use; null until the first load.
    std::shared_ptr<const RestSchema> current() const;
    // Calls `done(newer)` on `context`'s thread once the picture is at least as new as the
    // catalogue: `newer` is true when a picture other than `used` (null: none) is now current.
    void refresh(std::shared_ptr<const RestSchema> used, QObject *context, std::function<void(bool newer)> done);
    // Checks the fingerprint in the background when the last check is over a second old.
    void checkInBackground();

private:
    friend class RestSchemaLoader;
    void store(std::shared_ptr<const RestSchema> schema);

    mutable QMutex m_mutex;
    std::shared_ptr<const RestSchema> m_schema;
    QElapsedTimer m_lastCheck;
    std::atomic<bool> m_checking{false};
    QThread *m_thread = nullptr;
    RestSchemaLoader *m_loader = nullptr;
};
