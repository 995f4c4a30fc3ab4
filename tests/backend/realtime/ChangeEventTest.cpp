// A change is shaped once for each set of columns and rows its subscribers may see, and each
// subscriber gets the shape made for what it may see, however many shapes one change takes.
#include "realtime/ChangeEvent.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

TEST(ChangeEvent, EachSubscriberGetsTheShapeOfWhatItMaySeeAmongManyShapes)
{
    QJsonArray columns;
    QJsonObject record, oldRecord;
    QStringList names;
    for (int i = 0; i < 12; ++i) {
        const QString name = QStringLiteral("c%1").arg(i);
        names << name;
        columns.append(QJsonObject{{"name", name}, {"type", "int4"}});
        record.insert(name, i);
        oldRecord.insert(name, 100 + i);
    }
    record.insert("id", 7);
    oldRecord.insert("id", 7);
    columns.prepend(QJsonObject{{"name", "id"}, {"type", "int4"}});
    const ChangeEvent change(QJsonObject{{"schema", "public"}, {"table", "t"}, {"type", "UPDATE"},
                                         {"commit_timestamp", "2026-12-16T00:00:00Z"}, {"columns", columns},
                                         {"primary_keys", QJsonArray{"id"}}, {"record", record},
                                         {"old_record", oldRecord}});

    // Twelve column sets, each with both rows, then with the old row shown by its key alone:
    // more shapes than the few looked up in turn. Asked twice, in a different order.
    for (int round = 0; round < 2; ++round)
        for (int n = 12; n >= 1; --n)
            for (const bool oldVisible : {true, false}) {
                const int count = round == 0 ? n : 13 - n;
                const QStringList shown = QStringList{"id"} + names.mid(0, count);
                const QJsonObject data = QJsonDocument::fromJson(change.data(true, oldVisible, shown)).object();
                SCOPED_TRACE(QStringLiteral("round %1, %2 columns, old row %3").arg(round).arg(count).arg(oldVisible).toStdString());
                EXPECT_EQ(data.value("columns").toArray().size(), count + 1);
                const QJsonObject newRow = data.value("record").toObject();
                const QJsonObject oldRow = data.value("old_record").toObject();
                EXPECT_EQ(newRow.size(), count + 1);
                EXPECT_EQ(newRow.value(names.at(count - 1)).toInt(), count - 1);
                EXPECT_FALSE(newRow.contains(names.value(count)));
                if (oldVisible)
                    EXPECT_EQ(oldRow.value(names.at(count - 1)).toInt(), 100 + count - 1);
                else
                    EXPECT_EQ(oldRow, (QJsonObject{{"id", 7}}));
            }
}
