#pragma once

#include "PgConnection.h"

#include <QList>
#include <QString>
#include <optional>

// A statement under construction: catalogue names are quoted here, values become $n parameters.
class RestSql {
public:
    // A catalogue name as a quoted SQL identifier.
    static QString ident(const QString &name);
    // "public"."name"
    static QString qualified(const QString &name);
    // A text of the catalogue's own (never a request's) as an SQL string literal.
    static QString literal(const QString &text);
    // The SQL type for a cast a request asks for ("col::text"), from a fixed list.
    static std::optional<QString> castType(const QString &name);

    // Adds a parameter and answers its placeholder.
    QString bind(const PgParam &value);
    QString bind(const QString &value) { return bind(PgParam(value.toUtf8())); }
    QString bind(const QByteArray &value) { return bind(PgParam(value)); }
    // A fresh alias with the given prefix ("t1", "_e2", ...).
    QString alias(const char *prefix);

    const QList<PgParam> &params() const { return m_params; }

private:
    QList<PgParam> m_params;
    int m_aliases = 0;
};
