/*
 * Reads the relations, foreign keys and functions of schema "public" from PostgreSQL's catalogue
 * into memory and answers lookups by name. load() first stores the fingerprint as the version,
 * then runs one query for each of the three kinds; list-valued cells arrive as JSON arrays and are
 * unpacked by jsonArray() and names(). functionFrom() turns a catalogue row into a function, or
 * refuses one that cannot be called by name or whose result has no usable shape. Lookups return
 * pointers into the schema's own containers, so a caller must keep the schema alive and unchanged
 * while using them.
 */
#include "RestSchema.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Columns with their defaults; the primary key; every unique key that holds for all rows
// (no predicate, no expression), which tells one-to-one relationships from one-to-many.
const char *kTablesSql = R"SQL(
SELECT c.relname,
       (SELECT json_agg(json_build_array(a.attname, format_type(a.atttypid, a.atttypmod),
                                         coalesce(pg_get_expr(d.adbin, d.adrelid), ''),
                                         a.attidentity <> '', a.attgenerated <> '') ORDER BY a.attnum)
          FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum
         WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped),
       (SELECT json_agg(a.attname ORDER BY array_position(i.indkey::int2[], a.attnum))
          FROM pg_index i JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = ANY (i.indkey::int2[])
         WHERE i.indrelid = c.oid AND i.indisprimary),
       (SELECT json_agg((SELECT json_agg(a.attname) FROM pg_attribute a
                          WHERE a.attrelid = c.oid AND a.attnum = ANY (i.indkey::int2[])))
          FROM pg_index i
         WHERE i.indrelid = c.oid AND i.indisunique AND i.indpred IS NULL AND i.indexprs IS NULL)
  FROM pg_class c
 WHERE c.relnamespace = 'public'::regnamespace AND c.relkind IN ('r', 'v', 'm', 'f', 'p')
)SQL";

// conkey and confkey list the two sides of a key in matching order, and WITH ORDINALITY keeps that
// order in both arrays. Joins pair the columns by position, so for a key (a, b) referencing (x, y)
// a must stay with x. Keys that cross into another schema are left out.
const char *kForeignKeysSql = R"SQL(
SELECT k.conname, c.relname, r.relname,
       (SELECT json_agg(a.attname ORDER BY u.ord) FROM unnest(k.conkey) WITH ORDINALITY u(num, ord)
          JOIN pg_attribute a ON a.attrelid = k.conrelid AND a.attnum = u.num),
       (SELECT json_agg(a.attname ORDER BY u.ord) FROM unnest(k.confkey) WITH ORDINALITY u(num, ord)
          JOIN pg_attribute a ON a.attrelid = k.confrelid AND a.attnum = u.num)
  FROM pg_constraint k
  JOIN pg_class c ON c.oid = k.conrelid
  JOIN pg_class r ON r.oid = k.confrelid
 WHERE k.contype = 'f' AND c.relnamespace = 'public'::regnamespace AND r.relnamespace = 'public'::regnamespace
)SQL";

// Input arguments are those of mode in, inout or variadic; the last pronargdefaults of them
// have defaults. A composite result names its columns by its type or by its out arguments.
const char *kFunctionsSql = R"SQL(
SELECT p.proname, p.proretset, p.provolatile = 'v', p.pronargdefaults, t.typtype, t.typname,
       coalesce((SELECT json_agg(json_build_array(coalesce(p.proargnames[u.ord], ''), format_type(u.type, NULL),
                                                  coalesce(p.proargmodes[u.ord], 'i')) ORDER BY u.ord)
                   FROM unnest(coalesce(p.proallargtypes, p.proargtypes::oid[])) WITH ORDINALITY u(type, ord)),
                '[]'),
       (SELECT json_agg(a.attname ORDER BY a.attnum) FROM pg_attribute a
         WHERE t.typrelid <> 0 AND a.attrelid = t.typrelid AND a.attnum > 0 AND NOT a.attisdropped),
       p.oid, p.xmin,
       t.typnamespace = 'public'::regnamespace
         AND EXISTS (SELECT 1 FROM pg_class r WHERE r.oid = t.typrelid AND r.relkind IN ('r', 'v', 'm', 'f', 'p'))
  FROM pg_proc p
  JOIN pg_type t ON t.oid = p.prorettype
 WHERE p.pronamespace = 'public'::regnamespace AND p.prokind = 'f'
)SQL";

// Every DDL statement writes new catalogue rows, so counts and sums of the rows' xmin move
// with any change of the relations, columns, keys and functions of "public".
const char *kFingerprintSql = R"SQL(
SELECT (SELECT count(*) || '.' || coalesce(sum(c.xmin::text::bigint), 0) || '.' || coalesce(sum(x.n), 0)
               || '.' || coalesce(sum(x.s), 0)
          FROM pg_class c,
               LATERAL (SELECT count(*) AS n, sum(a.xmin::text::bigint) AS s
                          FROM pg_attribute a WHERE a.attrelid = c.oid AND a.attnum > 0) x
         WHERE c.relnamespace = 'public'::regnamespace AND c.relkind IN ('r', 'v', 'm', 'f', 'p'))
    || ':' || (SELECT count(*) || '.' || coalesce(sum(xmin::text::bigint), 0) FROM pg_proc
                WHERE pronamespace = 'public'::regnamespace)
    || ':' || (SELECT count(*) || '.' || coalesce(sum(xmin::text::bigint), 0) FROM pg_constraint
                WHERE connamespace = 'public'::regnamespace)
)SQL";

// json_agg over no rows gives NULL, as for a table without a primary key, so NULL reads as an
// empty list.
QJsonArray jsonArray(const PgResult &result, int row, int column)
{
    return result.isNull(row, column) ? QJsonArray() : QJsonDocument::fromJson(result.value(row, column)).array();
}

QStringList names(const QJsonArray &array)
{
    QStringList list;
    for (const QJsonValue &value : array)
        list << value.toString();
    return list;
}

// Builds a function from one row of kFunctionsSql, reading cells by position: a change to that
// query's column order must be made here too. Gives nullopt when the function cannot be offered.
std::optional<RestFunction> functionFrom(const PgResult &rows, int row)
{
    RestFunction function;
    function.name = rows.text(row, 0);
    function.oid = rows.value(row, 8);
    function.version = rows.value(row, 9);
    function.returnsSet = rows.value(row, 1) == "t";
    function.isVolatile = rows.value(row, 2) == "t";
    const int defaults = rows.value(row, 3).toInt();
    const QByteArray typeKind = rows.value(row, 4);
    const QString typeName = rows.text(row, 5);
    QStringList outArguments;
    for (const QJsonValue &value : jsonArray(rows, row, 6)) {
        const QJsonArray argument = value.toArray();
        const QString mode = argument.at(2).toString();
        const QString name = argument.at(0).toString();
        if (mode == QLatin1String("i") || mode == QLatin1String("b") || mode == QLatin1String("v")) {
            if (name.isEmpty())
                return std::nullopt; // unnamed inputs cannot be called by name
            function.arguments.append({name, argument.at(1).toString(), false});
        }
        // Out and table arguments name result columns; an inout argument ("b") is both an input
        // and a result column, so it lands in both lists.
        if (mode == QLatin1String("o") || mode == QLatin1String("b") || mode == QLatin1String("t"))
            outArguments << name;
    }
    // PostgreSQL lets only trailing inputs have defaults, so a count is enough to mark them: with
    // 3 inputs and 1 default the loop starts at index 2 and marks just the last one.
    for (int i = qMax(0, int(function.arguments.size()) - defaults); i < function.arguments.size(); ++i)
        function.arguments[i].hasDefault = true;

    // The order of these tests matters: void and record are pseudo-types too (kind "p"), so they
    // must be recognised before the branch that refuses that kind.
    if (typeName == QLatin1String("void")) {
        function.returns = RestFunction::Returns::Void;
    } else if (typeKind == "c") {
        function.returns = RestFunction::Returns::Composite;
        function.outColumns = names(jsonArray(rows, row, 7));
        // Column 10 is true only when the row type belongs to a table or view of "public". A
        // standalone composite type still gets outColumns but no resultTable, so nothing can be
        // embedded in its rows.
        if (rows.value(row, 10) == "t")
            function.resultTable = typeName;
    } else if (typeName == QLatin1String("record") && !outArguments.isEmpty() && !outArguments.contains(QString())) {
        // A record has a known shape only when every out argument is named; a single unnamed one
        // sends the function to the refusal below. A function with one out argument returns that
        // argument's own type, so it stays a scalar.
        function.returns = RestFunction::Returns::Composite;
        function.outColumns = outArguments;
    } else if (typeKind == "p") {
        return std::nullopt; // trigger functions, bare records and other pseudo-types
    }
    return function;
}

} // namespace

const RestColumn *RestTable::column(const QString &name) const
{
    for (const RestColumn &candidate : columns)
        if (candidate.name == name)
            return &candidate;
    return nullptr;
}

// Enough that some unique key lies wholly within the given columns: with a key (id), both (id) and
// (id, name) qualify, while a key (a, b) is not met by (a) alone. An empty key is ruled out first,
// as it would otherwise count as covered by anything.
bool RestTable::isUnique(const QStringList &columns) const
{
    for (const QStringList &key : uniqueKeys) {
        bool covered = !key.isEmpty();
        for (const QString &name : key)
            covered &= columns.contains(name);
        if (covered)
            return true;
    }
    return false;
}

QStringList RestTable::columnNames() const
{
    QStringList list;
    for (const RestColumn &column : columns)
        list << column.name;
    return list;
}

const RestFunction::Argument *RestFunction::argument(const QString &name) const
{
    for (const Argument &candidate : arguments)
        if (candidate.name == name)
            return &candidate;
    return nullptr;
}

QByteArray RestSchema::fingerprint(PgConnection &connection)
{
    return connection.exec(kFingerprintSql).value(0, 0);
}

RestSchema RestSchema::load(PgConnection &connection)
{
    RestSchema schema;
    // The summary is read first: a change racing with the load makes the next check reload again.
    schema.m_version = fingerprint(connection);

    const PgResult tables = connection.exec(kTablesSql);
    for (int row = 0; row < tables.rows(); ++row) {
        RestTable table;
        table.name = tables.text(row, 0);
        for (const QJsonValue &value : jsonArray(tables, row, 1)) {
            const QJsonArray column = value.toArray();
            table.columns.append({column.at(0).toString(), column.at(1).toString(), column.at(2).toString(),
                                  column.at(3).toBool(), column.at(4).toBool()});
        }
        table.primaryKey = names(jsonArray(tables, row, 2));
        for (const QJsonValue &key : jsonArray(tables, row, 3))
            table.uniqueKeys << names(key.toArray());
        schema.addTable(std::move(table));
    }

    // Result columns are name, table, referenced table, columns, referenced columns, while the
    // struct wants each table next to its columns, hence the order 0, 1, 3, 2, 4.
    const PgResult keys = connection.exec(kForeignKeysSql);
    for (int row = 0; row < keys.rows(); ++row)
        schema.addForeignKey({keys.text(row, 0), keys.text(row, 1), names(jsonArray(keys, row, 3)), keys.text(row, 2),
                              names(jsonArray(keys, row, 4))});

    const PgResult functions = connection.exec(kFunctionsSql);
    for (int row = 0; row < functions.rows(); ++row)
        if (std::optional<RestFunction> function = functionFrom(functions, row))
            schema.addFunction(std::move(*function));
    return schema;
}

const RestTable *RestSchema::table(const QString &name) const
{
    const auto found = m_tables.constFind(name);
    return found == m_tables.constEnd() ? nullptr : &found.value();
}

// Overloads share a name, so there may be several, or an empty list when the name is unknown.
// QMultiHash keeps entries of equal key next to each other, which lets the loop stop at the first
// different key.
QList<const RestFunction *> RestSchema::functions(const QString &name) const
{
    QList<const RestFunction *> list;
    for (auto it = m_functions.constFind(name); it != m_functions.constEnd() && it.key() == name; ++it)
        list << &it.value();
    return list;
}
