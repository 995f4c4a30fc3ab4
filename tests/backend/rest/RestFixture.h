#pragma once

#include "TestBackend.h"
#include "TestHttp.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUrlQuery>

// Fixture tables and functions made once per test run through the admin connection, with
// a random suffix so runs and binaries never meet. Every table enables row-level security.
//
//   shop_<s>        public catalogue: 30 rows (id 1..30), readable by everyone
//   shop_parts_<s>  rows per shop item (foreign key item_id), readable by everyone
//   notes_<s>       each row owned by owner_id = auth.uid(); only the owner sees or changes it;
//                   "status" defaults to 'open'
//   note_lines_<s>  child rows of notes, owned the same way
//   links_<s>       two foreign keys to shop_<s>: embedding it needs a hint
//   odd_<s>, odd_child_<s>  column names like the statements' own aliases and with quotes
struct RestWorld {
    QString suffix;
    QString shop, parts, notes, lines, links, odd, oddChild;
    QString userA, userB;
    QByteArray tokenA, tokenB;

    QString fn(const QString &name) const { return name + "_" + suffix; }
    static const RestWorld &get();
};

// "/rest/v1/<table>?k=v&..." with values encoded as the hosted backend's client encodes them.
QString restPath(const QString &table, const QList<QPair<QString, QString>> &query = {});

QJsonArray jsonArray(const TestReply &reply);
QJsonObject jsonObject(const TestReply &reply);
// The ids of an answer's rows, in order.
QList<int> ids(const TestReply &reply);
