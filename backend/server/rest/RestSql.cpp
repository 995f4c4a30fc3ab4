/*
 * Turns names, texts and values into pieces of SQL for a statement under construction. The static
 * helpers keep no state and only produce text. Binding appends to the parameter list and answers
 * the placeholder for that position, so the finished text and the list must come from the same
 * object, and the list must keep its order.
 */
#include "RestSql.h"

#include <QHash>

QString RestSql::ident(const QString &name)
{
    QString quoted = name;
    // Doubling keeps an embedded quote inside the identifier: a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString RestSql::qualified(const QString &name)
{
    return QStringLiteral("\"public\".") + ident(name);
}

QString RestSql::literal(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

std::optional<QString> RestSql::castType(const QString &name)
{
    static const QHash<QString, QString> types = {
        {"text", "text"},         {"varchar", "varchar"},       {"int", "integer"},      {"int2", "smallint"},
        {"int4", "integer"},      {"int8", "bigint"},           {"integer", "integer"},  {"smallint", "smallint"},
        {"bigint", "bigint"},     {"numeric", "numeric"},       {"float4", "real"},      {"float8", "double precision"},
        {"real", "real"},         {"bool", "boolean"},          {"boolean", "boolean"},  {"date", "date"},
        {"time", "time"},         {"timestamp", "timestamp"},   {"timestamptz", "timestamptz"},
        {"uuid", "uuid"},         {"json", "json"},             {"jsonb", "jsonb"},
    };
    const auto found = types.constFind(name.trimmed().toLower());
    if (found == types.constEnd())
        return std::nullopt;
    return found.value();
}

QString RestSql::bind(const PgParam &value)
{
    m_params.append(value);
    return QLatin1Char('$') + QString::number(m_params.size());
}

QString RestSql::alias(const char *prefix)
{
    // One counter serves all prefixes, so t1 is followed by _e2 and no number repeats.
    return QLatin1String(prefix) + QString::number(++m_aliases);
}
