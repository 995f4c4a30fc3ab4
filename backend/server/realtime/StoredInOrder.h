#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <deque>
#include <memory>

class Database;

// Hands on the messages heard on a NOTIFY channel in the order they were heard, though some must
// first be read from the database: one too large for a notification arrives as the id of a
// stored row (under `idKey`), which `readSql` answers with the message's text for $1.
class StoredInOrder : public QObject {
    Q_OBJECT
public:
    StoredInOrder(Database &database, QString idKey, QByteArray readSql, QString what, QObject *parent = nullptr);

    void add(const QJsonObject &message);
    // Hands on what is ready at the head of the line; called after a batch of add() too.
    void flush();

Q_SIGNALS:
    void ready(const QJsonObject &message);

private:
    struct Pending {
        bool ready = false;
        QJsonObject message;
    };

    Database &m_database;
    QString m_idKey;
    QByteArray m_readSql;
    QString m_what;
    std::deque<std::shared_ptr<Pending>> m_line;
};
