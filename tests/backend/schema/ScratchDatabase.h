#pragma once

#include "PgConnection.h"

#include <QByteArray>
#include <memory>

// A database of its own on the test cluster, dropped when this goes. Its connection has full
// rights.
class ScratchDatabase {
public:
    explicit ScratchDatabase(const QByteArray &tag);
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase &) = delete;
    ScratchDatabase &operator=(const ScratchDatabase &) = delete;

    PgConnection &connection() { return *m_connection; }
    // The same folder of migrations and domain files the backend applies.
    static QString sqlDir();

private:
    QByteArray m_name;
    std::unique_ptr<PgConnection> m_connection;
};
