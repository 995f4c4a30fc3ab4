#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class Database;

// Removes the files of object rows deleted without the storage interface (a business or an
// account deleted with everything of it): the database leaves their ids in
// storage.removed_files, and this takes them off the disk, then off the list, every few
// seconds. A file that cannot be removed stays listed and is tried again; an entry whose file
// is not on this server's disk is left for the server that holds it, for ten minutes.
class StorageSweeper : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 2000;
    static constexpr int kBatch = 500;

    StorageSweeper(Database &database, QString storageDir, QObject *parent = nullptr);

    // Sweeps once on the calling thread; answers how many listed files were dealt with.
    static int sweepOnce(Database &database, const QString &storageDir);

private:
    void sweep();

    Database &m_database;
    QString m_storageDir;
    QTimer m_timer;
    bool m_running = false;
};
