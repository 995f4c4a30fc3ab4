/*
 * Turns one row of a log message into a JSON object keyed by column name, and marks the reader
 * failed on a negative count or an unknown column marker.
 */
#include "PgOutputReader.h"

QJsonObject PgOutputReader::tuple(const QStringList &columns, const QJsonObject &previous)
{
    QJsonObject row;
    const int count = i16();
    if (count < 0)
        m_ok = false;
    for (int i = 0; i < count && ok(); ++i) {
        const QString name = i < columns.size() ? columns.at(i) : QString();
        switch (u8()) {
        case 'n':
            row.insert(name, QJsonValue::Null);
            break;
        case 'u':
            if (previous.contains(name))
                row.insert(name, previous.value(name));
            break;
        case 't':
            row.insert(name, text(i32()));
            break;
        default:   // nothing else is sent in text form: the rest of the message cannot be read
            m_ok = false;
            return {};
        }
    }
    // Values beyond the known columns are read under an empty name, which keeps the position
    // right.
    row.remove(QString());
    return row;
}
