/*
 * Builds the map of summary figures in two ways: from one reply object, strictly, or by adding up
 * document rows, leniently.
 */
#include "PartyReplies.h"

namespace PartyReplies {

QMap<QString, double> summary(const QJsonValue &reply, const QList<QPair<QString, QString>> &keys)
{
    if (!reply.isObject())
        throw TypeError(QStringLiteral("The party summary answered no object"));
    QMap<QString, double> out;
    for (const auto &[name, column] : keys) {
        const QJsonValue value = reply.toObject().value(column);
        // A missing figure counts as 0, but a number sent as text, such as "12.5", throws.
        if (value.isNull() || value.isUndefined())
            out.insert(name, 0.0);
        else if (value.isDouble())
            out.insert(name, value.toDouble());
        else
            throw TypeError(QStringLiteral("\"%1\" must be a number").arg(column));
    }
    return out;
}

QMap<QString, double> sums(const QJsonValue &rows, const QList<QPair<QString, QString>> &keys)
{
    QMap<QString, double> out;
    for (const auto &[name, column] : keys) {
        double total = 0;
        // Values that are not numbers add 0. Amounts of 100 and 50.5 give 150.5; without rows,
        // each name is still present with 0.
        for (const QJsonValue &row : rows.toArray())
            total += row.toObject().value(column).toDouble(0.0);
        out.insert(name, total);
    }
    return out;
}

} // namespace PartyReplies
