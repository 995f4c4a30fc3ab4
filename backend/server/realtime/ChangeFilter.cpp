#include "ChangeFilter.h"

#include <QJsonValue>
#include <QRegularExpression>
#include <QUuid>

std::optional<ChangeFilter> ChangeFilter::parse(const QString &text, QString *problem)
{
    if (text.isEmpty())
        return ChangeFilter{};
    static const QRegularExpression pattern(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]{0,62})=([a-z]+)\\.(.*)$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        *problem = QStringLiteral("malformed filter \"%1\": expected column=eq.value").arg(text);
        return std::nullopt;
    }
    if (match.captured(2) != QLatin1String("eq")) {
        *problem = QStringLiteral("filter operator \"%1\" is not supported: use eq").arg(match.captured(2));
        return std::nullopt;
    }
    if (match.captured(3).size() > 1024) {
        *problem = QStringLiteral("filter value too long");
        return std::nullopt;
    }
    return ChangeFilter{match.captured(1), match.captured(3)};
}

bool ChangeFilter::matches(const QJsonObject &row) const
{
    if (column.isEmpty())
        return true;
    const QJsonValue cell = row.value(column);
    switch (cell.type()) {
    case QJsonValue::String: {
        const QString text = cell.toString();
        if (text == value)
            return true;
        // Ids may come in either letter case.
        const QUuid left = QUuid::fromString(text);
        return !left.isNull() && left == QUuid::fromString(value);
    }
    case QJsonValue::Double: {
        bool ok = false;
        const double wanted = value.toDouble(&ok);
        return ok && wanted == cell.toDouble();
    }
    case QJsonValue::Bool:
        return value == (cell.toBool() ? QLatin1String("true") : QLatin1String("false"));
    default:
        return false;
    }
}
