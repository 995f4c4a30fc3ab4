#pragma once

#include "RestSchema.h"

#include <QElapsedTimer>
#include <QMutex>
#include <memory>

// The shared picture of the catalogue. Tables and functions created while the server runs
// must be seen at once: a name the picture lacks, or a database error about a missing
// object, makes the caller ask refreshIfChanged(), which compares the catalogue's fingerprint
// and reloads when it moved. Other changes (a dropped or redefined object) are caught by a
// fingerprint check at most a second old.
class RestSchemaCache {
public:
    std::shared_ptr<const RestSchema> current(PgConnection &connection);
    // Answers true when there is a newer picture than `used`, loading one if the catalogue moved.
    bool refreshIfChanged(PgConnection &connection, const RestSchema &used);

private:
    std::shared_ptr<const RestSchema> reload(PgConnection &connection);

    QMutex m_mutex;
    std::shared_ptr<const RestSchema> m_schema;
    QElapsedTimer m_lastCheck;
};
