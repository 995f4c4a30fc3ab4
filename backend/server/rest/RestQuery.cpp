/*
 * Turns a RestPlan into one SQL statement with bound parameters, plus the statement that sets
 * role, claims and timeout. build() picks the read, mutate or call path by the plan's kind. Each
 * path makes one Writer, which renders levels, filters, order and paging as text while its `sql`
 * member gathers the bound values; finish() then packs both. Row-producing statements share one
 * layout: total count, row count, body, and a guard column when a single object is wanted. Related
 * levels recurse through level(), related(), embed() and exists(), each correlated to its parent's
 * alias.
 */
#include "RestQuery.h"

#include "RestErrors.h"
#include "RestSql.h"

#include <QHash>

namespace {

// Alias of the top level in reads, writes and calls alike, so a filter or embed rendered against
// it fits whichever FROM, UPDATE or DELETE it is placed in.
const QString kTop = QStringLiteral("t0");

// Operators that take one bound value on the right. An operator missing here looks up as an empty
// string and would leave broken SQL, so condition() handles "in", "is" and text search before it
// falls back to this table.
const QHash<QString, QString> kComparisons = {
    {"eq", "="},     {"neq", "<>"},     {"gt", ">"},      {"gte", ">="},    {"lt", "<"},
    {"lte", "<="},   {"like", "LIKE"},  {"ilike", "ILIKE"}, {"match", "~"}, {"imatch", "~*"},
    {"isdistinct", "IS DISTINCT FROM"}, {"cs", "@>"},     {"cd", "<@"},     {"ov", "&&"},
};

// Text search operators by the PostgreSQL function that parses the query. The keys also steer
// condition(): an operator found here is written with `@@`.
const QHash<QString, QString> kTextSearch = {
    {"fts", "to_tsquery"}, {"plfts", "plainto_tsquery"}, {"phfts", "phraseto_tsquery"}, {"wfts", "websearch_to_tsquery"},
};

// Whole predicates, chosen by the filter's value rather than its operator. IS takes keywords and
// not a parameter, so the text comes from this table and the value itself never enters the SQL.
const QHash<QString, QString> kIs = {
    {"null", "IS NULL"}, {"not_null", "IS NOT NULL"}, {"true", "IS TRUE"}, {"false", "IS FALSE"}, {"unknown", "IS UNKNOWN"},
};

// Joins the parts, or gives `none` when there are none. Callers pass "true" for conditions, which
// keeps a WHERE clause valid without any.
QString joinOr(const QStringList &parts, const QString &separator, const QString &none)
{
    return parts.isEmpty() ? none : parts.join(separator);
}

// A field name as a CSV header cell.
QString csvCell(const QString &text)
{
    // Only a comma, a quote or a line break forces quoting; inner quotes are doubled, so a"b
    // becomes "a""b".
    if (!text.contains(',') && !text.contains('"') && !text.contains('\n') && !text.contains('\r'))
        return text;
    QString quoted = text;
    quoted.replace('"', QLatin1String("\"\""));
    return '"' + quoted + '"';
}

// Renders the pieces of one statement. Rendering has a side effect: it binds values, so pieces
// rendered by one Writer belong in the same statement, together with the parameters of that
// Writer.
class Writer {
public:
    // Holds the bound values and hands out aliases. A placeholder's text refers to its own value,
    // so the order in which pieces are rendered need not match their order in the statement, and
    // one rendered piece may appear twice.
    RestSql sql;

    // A column, or a value inside it when the reference has a path. Path a then b, the last as
    // text, on column c of t0 gives to_jsonb(t0.c)->key::text->>key::text, with both keys bound.
    QString expression(const QString &alias, const RestColumnRef &column)
    {
        QString text = alias + '.' + RestSql::ident(column.column);
        if (column.path.isEmpty())
            return text;
        // The conversion lets one arrow syntax serve json, jsonb, composite and array columns.
        text = QStringLiteral("to_jsonb(%1)").arg(text);
        for (const RestPathStep &step : column.path) {
            // `->` exists for both int and text keys, so the cast picks array index or object key.
            // It binds tighter than the arrow and so applies to the key alone.
            const QString key = step.isIndex ? sql.bind(step.key) + QStringLiteral("::int") : sql.bind(step.key) + QStringLiteral("::text");
            text += (step.asText ? QStringLiteral("->>") : QStringLiteral("->")) + key;
        }
        return text;
    }

    // Bounded by the logic trees' nesting, which the grammar limits.
    QString condition(const QString &alias, const RestFilter &filter)
    {
        // A comparison, or an AND/OR group rendered by calling itself on each child. A group needs
        // at least one child, as "()" is not a condition.
        QString text;
        if (filter.kind != RestFilter::Kind::Compare) {
            QStringList parts;
            for (const RestFilter &child : filter.children)
                parts << condition(alias, child);
            // The parentheses keep an OR group whole when where() joins it to others with AND: a =
            // 1 AND (b = 2 OR c = 3).
            text = '(' + parts.join(filter.kind == RestFilter::Kind::Or ? QStringLiteral(" OR ") : QStringLiteral(" AND ")) + ')';
        } else {
            const QString left = expression(alias, filter.column);
            const QString &op = filter.op;
            if (op == QLatin1String("in")) {
                QStringList placeholders;
                for (const QString &value : filter.values)
                    placeholders << sql.bind(value);
                // SQL has no empty IN list, so no values means no match. Negated, that becomes NOT
                // (false), which matches each row.
                text = placeholders.isEmpty() ? QStringLiteral("false")
                                              : QStringLiteral("%1 IN (%2)").arg(left, placeholders.join(QStringLiteral(", ")));
            } else if (op == QLatin1String("is")) {
                text = left + ' ' + kIs.value(filter.value);
            } else if (kTextSearch.contains(op)) {
                // With an argument, the configuration comes first and needs the regconfig cast to
                // select the two-argument form; without one, the server's default configuration
                // applies. "plfts" with argument english gives column @@
                // plainto_tsquery(config::regconfig, query).
                const QString query = filter.opArgument.isEmpty()
                                          ? sql.bind(filter.value)
                                          : sql.bind(filter.opArgument) + QStringLiteral("::regconfig, ") + sql.bind(filter.value);
                text = QStringLiteral("%1 @@ %2(%3)").arg(left, kTextSearch.value(op), query);
            } else {
                text = QStringLiteral("%1 %2 %3").arg(left, kComparisons.value(op), sql.bind(filter.value));
            }
        }
        // Negation wraps the finished text, so it covers a whole group too. A null comparison
        // stays null under NOT, so such a row is still left out.
        return filter.negated ? QStringLiteral("NOT (%1)").arg(text) : text;
    }

    // Joins `extra`, which holds join or inner conditions already rendered, and the filters with
    // AND. `extra` is taken by value and extended here. With neither, the result is "true", so
    // callers can write WHERE unconditionally.
    QString where(const QString &alias, const QList<RestFilter> &filters, QStringList extra)
    {
        for (const RestFilter &filter : filters)
            extra << condition(alias, filter);
        return joinOr(extra, QStringLiteral(" AND "), QStringLiteral("true"));
    }

    // Starts with a space and is empty when there is no order, so callers append it as it is.
    QString orderBy(const QString &alias, const QList<RestOrder> &order)
    {
        QStringList terms;
        for (const RestOrder &term : order) {
            QString text = expression(alias, term.column) + (term.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
            // The outer test asks whether a null placement was given, the inner one which. Left
            // out, PostgreSQL puts nulls last for ASC and first for DESC.
            if (term.nullsFirst)
                text += *term.nullsFirst ? QStringLiteral(" NULLS FIRST") : QStringLiteral(" NULLS LAST");
            terms << text;
        }
        return terms.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
    }

    // Limit 10 and offset 20 give " LIMIT n::bigint OFFSET m::bigint" with "10" and "20" bound as
    // text. A limit of 0 is still written and returns no rows, unlike an absent limit; an offset
    // of 0 changes nothing and is dropped.
    QString paging(const RestReadPlan &plan)
    {
        QString text;
        if (plan.limit)
            text += QStringLiteral(" LIMIT ") + sql.bind(QString::number(*plan.limit)) + QStringLiteral("::bigint");
        if (plan.offset > 0)
            text += QStringLiteral(" OFFSET ") + sql.bind(QString::number(plan.offset)) + QStringLiteral("::bigint");
        return text;
    }

    // A level that counts must group by the plain columns it also outputs. The keys are the bare
    // expressions, without the cast or output name that level() adds.
    QString groupBy(const QString &alias, const RestReadPlan &plan)
    {
        if (!plan.counts())
            return {};
        QStringList keys;
        for (const RestOutput &entry : plan.outputs) {
            if (entry.kind == RestOutput::Kind::Column)
                keys << expression(alias, entry.column);
            else if (entry.kind == RestOutput::Kind::AllColumns)
                for (const QString &column : plan.columns)
                    keys << alias + '.' + RestSql::ident(column);
        }
        // Without keys there is no GROUP BY: a lone count(*) then gives one row, even over an
        // empty table.
        return keys.isEmpty() ? QString() : QStringLiteral(" GROUP BY ") + keys.join(QStringLiteral(", "));
    }

    // The join of a related level (at `alias`) to its parent's row (at `parentAlias`).
    QStringList joinConditions(const RestReadPlan &child, const QString &alias, const QString &parentAlias)
    {
        // One equality per column pair, so composite keys work. The pair (id, author_id) gives
        // child.author_id = parent.id. The child must have its relationship set, which the top
        // level of a read does not use.
        QStringList pairs;
        for (const auto &[parentColumn, childColumn] : child.relationship->columns)
            pairs << QStringLiteral("%1.%2 = %3.%4")
                         .arg(alias, RestSql::ident(childColumn), parentAlias, RestSql::ident(parentColumn));
        return pairs;
    }

    // The parts of a level: its select list, the lateral joins of its spread relations, and
    // the conditions its "!inner" relations put on its rows.
    struct Level {
        // Comma-separated select list. It is empty when the outputs contribute nothing, for
        // example a lone "rel()".
        QString list;
        // Each join starts with a space, so the text can follow the FROM alias directly.
        QString joins;
        QStringList innerConditions;
    };

    // Renders the outputs in plan order, which becomes the column order of the answer. Embeds
    // become subqueries in the select list, while spreads become joins whose columns are listed
    // beside the level's own.
    Level level(const RestReadPlan &plan, const QString &alias)
    {
        Level parts;
        QStringList list;
        for (const RestOutput &entry : plan.outputs) {
            switch (entry.kind) {
            case RestOutput::Kind::AllColumns:
                list << alias + QStringLiteral(".*");
                break;
            case RestOutput::Kind::Column: {
                QString text = expression(alias, entry.column);
                if (!entry.castType.isEmpty())
                    text = QStringLiteral("CAST(%1 AS %2)").arg(text, entry.castType);
                list << text + QStringLiteral(" AS ") + RestSql::ident(entry.name);
                break;
            }
            case RestOutput::Kind::Count:
                list << QStringLiteral("count(*) AS ") + RestSql::ident(entry.name);
                break;
            case RestOutput::Kind::Embed:
                if (QString text = embed(*entry.embedded, alias); !text.isEmpty())
                    list << text + QStringLiteral(" AS ") + RestSql::ident(entry.name);
                break;
            case RestOutput::Kind::Spread: {
                const QString rows = sql.alias("_s");
                // LEFT JOIN ... ON true keeps the parent when nothing is related, with nulls in
                // the spread columns. The `true` passed to related() caps it at one row, so a
                // spread cannot multiply parents.
                parts.joins += QStringLiteral(" LEFT JOIN LATERAL (%1) AS %2 ON true").arg(related(*entry.embedded, alias, true), rows);
                list << rows + QStringLiteral(".*");
                break;
            }
            }
            // Runs even for an embed that listed nothing, which is how an empty "rel()" marked
            // inner still filters the parents.
            if ((entry.kind == RestOutput::Kind::Embed || entry.kind == RestOutput::Kind::Spread) && entry.embedded->inner)
                parts.innerConditions << exists(*entry.embedded, alias);
        }
        parts.list = list.join(QStringLiteral(", "));
        return parts;
    }

    // The related rows of `child` for the parent row at `parentAlias`, as a SELECT.
    QString related(const RestReadPlan &child, const QString &parentAlias, bool single)
    {
        // Nested levels sit inside their parents' scope, so each takes its own alias from `sql`;
        // reusing the parent's would hide the parent's row from the join condition.
        const QString alias = sql.alias("t");
        const Level parts = level(child, alias);
        QStringList conditions = joinConditions(child, alias, parentAlias);
        conditions << parts.innerConditions;
        // With `single`, order and paging give way to LIMIT 1. An empty select list becomes "1",
        // so the rows still exist for whoever reads them.
        return QStringLiteral("SELECT %1 FROM %2 AS %3%4 WHERE %5%6%7%8")
            .arg(parts.list.isEmpty() ? QStringLiteral("1") : parts.list, RestSql::qualified(child.source), alias, parts.joins,
                 where(alias, child.filters, conditions), groupBy(alias, child),
                 single ? QString() : orderBy(alias, child.order), single ? QStringLiteral(" LIMIT 1") : paging(child));
    }

    // A correlated scalar subquery for one output column. To-one gives an object, or null without
    // a related row; its one-row cap matters because a scalar subquery returning two rows is an
    // error. To-many gives an array, where coalesce turns the null that json_agg yields over no
    // rows into [].
    QString embed(const RestReadPlan &child, const QString &parentAlias)
    {
        if (child.outputs.isEmpty())
            return {}; // "rel()" adds nothing to the answer: it is there to filter the parents
        const QString rows = sql.alias("_e");
        if (child.relationship->toOne)
            return QStringLiteral("(SELECT row_to_json(%1.*) FROM (%2) AS %1)").arg(rows, related(child, parentAlias, true));
        return QStringLiteral("(SELECT coalesce(json_agg(%1.*), '[]') FROM (%2) AS %1)").arg(rows, related(child, parentAlias, false));
    }

    // True when at least one related row passes the child's filters. The child's outputs, order
    // and paging play no part, so a limit on the embedded list does not change which parents are
    // kept.
    QString exists(const RestReadPlan &child, const QString &parentAlias)
    {
        const QString alias = sql.alias("t");
        return QStringLiteral("EXISTS (SELECT 1 FROM %1 AS %2 WHERE %3)")
            .arg(RestSql::qualified(child.source), alias, where(alias, child.filters, joinConditions(child, alias, parentAlias)));
    }

    // The body of an answer over the rows of subquery `_r`.
    QString body(const RestPlan &plan, const RestReadPlan &rows, bool scalarValues)
    {
        // A typed null holds the body's place, so the result has the same columns with or without
        // a body.
        if (plan.head)
            return QStringLiteral("NULL::json");
        // `_r.*` passes the whole row as one value, which json_agg writes as an object; `_v` is
        // the bare value of a scalar-returning function.
        const QString value = scalarValues ? QStringLiteral("_r._v") : QStringLiteral("_r.*");
        // The line's outer parentheses are cut by position: "(1,abc)" has length 7, so substr from
        // 2 for 5 gives "1,abc". Over no rows string_agg is null, and so is the text joined to it,
        // so coalesce leaves just the header.
        if (plan.media == RestMedia::Csv) {
            QStringList header;
            for (const QString &name : scalarValues ? QStringList{rows.source} : rows.outputNames())
                header << csvCell(name);
            // A row's text form without its parentheses is its CSV line.
            return QStringLiteral("%1 || coalesce(chr(10) || string_agg(substr(_l._line, 2, length(_l._line) - 2), chr(10)), '')")
                .arg(sql.bind(header.join(',')) + QStringLiteral("::text"));
        }
        // Takes the first array element, so the body is an object rather than a one-element array.
        // The guard column checks that there was exactly one row.
        if (plan.objectBody)
            return QStringLiteral("json_agg(%1)->0").arg(value);
        return QStringLiteral("coalesce(json_agg(%1), '[]')").arg(value);
    }

    // FROM clause additions that a CSV body reads.
    static QString csvLine(const RestPlan &plan)
    {
        // Must agree with body(), which reads `_l` in just this case. The lateral subquery yields
        // one line per row of `_r`, so the count(*) beside it is unaffected.
        return plan.media == RestMedia::Csv && !plan.head ? QStringLiteral(", LATERAL (SELECT ROW(_r.*)::text AS _line) AS _l")
                                                          : QString();
    }

    // ", <guard>" raising the single-object refusal when the rows counted are not one.
    QString guard(const RestPlan &plan, const QString &rowCount)
    {
        // The leading comma makes the guard an optional last column; when no single object is
        // asked for, the text is empty and the column is absent.
        if (!plan.objectBody)
            return {};
        const RestErrors::SqlRefusal refusal = RestErrors::singleObjectInSql();
        // `rowCount` is SQL text, not a number: it is used both in the test and as the argument
        // that format() puts into the details.
        return QStringLiteral(", CASE WHEN %1 <> 1 THEN zentu_rest.refuse(%2, %3::int, %4, format(%5, %1)) END")
            .arg(rowCount, sql.bind(refusal.code), sql.bind(QString::number(refusal.status)), sql.bind(refusal.message),
                 sql.bind(refusal.detailsFormat));
    }
};

// Reads the parameters from the Writer, so all pieces must be rendered before this call. `answer`
// tells the reader of the result how to take it; Rows is the default.
RestStatement finish(Writer &writer, const QString &text, RestStatement::Answer answer = RestStatement::Answer::Rows)
{
    RestStatement statement;
    statement.sql = text.toUtf8();
    statement.params = writer.sql.params();
    statement.answer = answer;
    return statement;
}

// Selects the page as subquery `_r` and aggregates it outside, so count(*) and the body cover the
// same rows.
RestStatement read(const RestPlan &plan)
{
    Writer w;
    const RestReadPlan &rows = plan.read;
    const Writer::Level parts = w.level(rows, kTop);
    const QString where = w.where(kTop, rows.filters, parts.innerConditions);
    const QString source = RestSql::qualified(rows.source);
    // Repeats the filters, placeholders included, in a subquery without order or paging. With 57
    // matching rows, limit 10 and offset 50, the total is 57 and the row count 7. The spread joins
    // can be left out, as they neither add nor remove rows.
    const QString total = plan.countExact ? QStringLiteral("(SELECT count(*) FROM %1 AS %2 WHERE %3)").arg(source, kTop, where)
                                          : QStringLiteral("NULL::bigint");
    const QString inner = QStringLiteral("SELECT %1 FROM %2 AS %3%4 WHERE %5%6%7%8")
                              .arg(parts.list, source, kTop, parts.joins, where, w.groupBy(kTop, rows), w.orderBy(kTop, rows.order),
                                   w.paging(rows));
    const QString body = w.body(plan, rows, false);
    const QString guard = w.guard(plan, QStringLiteral("count(*)"));
    return finish(w, QStringLiteral("SELECT %1, count(*), %2%3 FROM (%4) AS _r%5").arg(total, body, guard, inner, Writer::csvLine(plan)));
}

// A comma-separated list of quoted names, each with `prefix` in front, for column lists and
// conflict targets.
QString identList(const QStringList &names, const QString &prefix = {})
{
    QStringList quoted;
    for (const QString &name : names)
        quoted << prefix + RestSql::ident(name);
    return quoted.join(QStringLiteral(", "));
}

// Builds the INSERT without RETURNING, which mutate() adds. With no columns it inserts a single
// row of defaults and uses neither payload nor conflict rule.
QString insertStatement(Writer &w, const RestMutatePlan &mutate, const QString &target)
{
    if (mutate.columns.isEmpty())
        return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(target);
    const QString table = RestSql::qualified(mutate.table);
    // Both forms below read an array, so a single object is wrapped: {"a":1} becomes [{"a":1}].
    const QByteArray rows = mutate.payloadIsArray ? mutate.payload : '[' + mutate.payload + ']';
    QString statement;
    if (mutate.missingDefault) {
        // A key a row lacks takes the column's default; a key given as null stays null.
        QStringList values;
        // `defaults` must list the same columns in the same order as `columns`, since values and
        // names are matched by position. For {"a":null} with columns a and b, b defaulting to 0,
        // the row becomes null, 0. The fallback is an SQL expression and goes into the text, not
        // into a parameter.
        for (const auto &[column, fallback] : mutate.defaults)
            values << QStringLiteral("CASE WHEN _j.value ? %1 THEN _p.%2 ELSE %3 END")
                          .arg(w.sql.bind(column) + QStringLiteral("::text"), RestSql::ident(column),
                               fallback.isEmpty() ? QStringLiteral("NULL") : fallback);
        // jsonb is used because the key test `?` does not exist for json. `_j` is the raw object
        // for that test, `_p` the same object converted to the table's column types.
        statement = QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM jsonb_array_elements(%4::jsonb) AS _j "
                                   "CROSS JOIN LATERAL jsonb_populate_record(NULL::%5, _j.value) AS _p")
                        .arg(target, identList(mutate.columns), values.join(QStringLiteral(", ")), w.sql.bind(rows), table);
    } else {
        // Here a key that a row lacks becomes null, not the column's default, because the column
        // is named in the INSERT.
        statement = QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM json_populate_recordset(NULL::%3, %4::json)")
                        .arg(target, identList(mutate.columns), table, w.sql.bind(rows));
    }
    // PostgreSQL allows a missing conflict target only with DO NOTHING, so a plan with updates
    // must name its columns. Rows skipped by DO NOTHING are not returned, so mutate() does not
    // count them.
    if (mutate.conflict) {
        const QString columns = mutate.conflict->columns.isEmpty() ? QString() : " (" + identList(mutate.conflict->columns) + ')';
        if (mutate.conflict->updates.isEmpty()) {
            statement += QStringLiteral(" ON CONFLICT%1 DO NOTHING").arg(columns);
        } else {
            QStringList sets;
            // EXCLUDED is the row that was proposed for insertion, so the existing row takes the
            // incoming values.
            for (const QString &name : mutate.conflict->updates)
                sets << QStringLiteral("%1 = EXCLUDED.%1").arg(RestSql::ident(name));
            statement += QStringLiteral(" ON CONFLICT%1 DO UPDATE SET %2").arg(columns, sets.join(QStringLiteral(", ")));
        }
    }
    return statement;
}

// Runs the write as the CTE `_m` and answers from what it returns, so write, count and body are
// one statement.
RestStatement mutate(const RestPlan &plan)
{
    Writer w;
    const RestMutatePlan &mutate = plan.mutate;
    // Answers without touching the table, in the usual column layout. When a single object is
    // wanted, the guard sees 0 rows and so takes its refusal branch.
    if (mutate.nothingToWrite)
        return finish(w, QStringLiteral("SELECT 0::bigint, 0::bigint, %1%2").arg(
                             mutate.representation && !plan.objectBody ? QStringLiteral("'[]'::json") : QStringLiteral("NULL::json"),
                             w.guard(plan, QStringLiteral("0"))));

    // The alias lets filters rendered for t0 work unchanged in UPDATE and DELETE, and RETURNING
    // name the row.
    const QString target = RestSql::qualified(mutate.table) + QStringLiteral(" AS ") + kTop;
    QString statement;
    switch (mutate.kind) {
    case RestMutatePlan::Kind::Insert:
        statement = insertStatement(w, mutate, target);
        break;
    // The payload is one object, converted to the table's types as the single row `_b`, and only
    // the planned columns are set from it. SET needs at least one column. Without filters the
    // condition is "true" and the whole table is updated.
    case RestMutatePlan::Kind::Update: {
        QStringList sets;
        for (const QString &name : mutate.columns)
            sets << QStringLiteral("%1 = _b.%1").arg(RestSql::ident(name));
        statement = QStringLiteral("UPDATE %1 SET %2 FROM (SELECT * FROM json_populate_record(NULL::%3, %4::json)) AS _b WHERE %5")
                        .arg(target, sets.join(QStringLiteral(", ")), RestSql::qualified(mutate.table),
                             w.sql.bind(mutate.payload), w.where(kTop, mutate.filters, {}));
        break;
    }
    case RestMutatePlan::Kind::Delete:
        // As with an update, no filters means each row of the table.
        statement = QStringLiteral("DELETE FROM %1 WHERE %2").arg(target, w.where(kTop, mutate.filters, {}));
        break;
    }

    if (!mutate.representation) {
        // "RETURNING 1" reads no column, so the rows need not be readable to be counted.
        return finish(w, QStringLiteral("WITH _m AS (%1 RETURNING 1) SELECT count(*), count(*), NULL::json%2 FROM _m")
                             .arg(statement, w.guard(plan, QStringLiteral("count(*)"))));
    }
    // The written rows are read back as t0, so embeds and spreads correlate to them. RETURNING
    // takes all columns because a join may need one that is not output. Inner conditions narrow
    // the answer and its count, not the write. Related tables are seen as they were before the
    // statement.
    const Writer::Level parts = w.level(mutate.returned, kTop);
    const QString body = w.body(plan, mutate.returned, false);
    const QString guard = w.guard(plan, QStringLiteral("count(*)"));
    return finish(w, QStringLiteral("WITH _m AS (%1 RETURNING %2.*) SELECT count(*), count(*), %3%4 FROM "
                                    "(SELECT %5 FROM _m AS %2%6 WHERE %7) AS _r%8")
                         .arg(statement, kTop, body, guard, parts.list, parts.joins,
                              joinOr(parts.innerConditions, QStringLiteral(" AND "), QStringLiteral("true")), Writer::csvLine(plan)));
}

// Builds the call itself; call() wraps it with the check. The result kind decides the shape: void
// and scalar calls return early, set-returning ones go on to filters and paging.
RestStatement unguardedCall(const RestPlan &plan)
{
    Writer w;
    const RestCallPlan &call = plan.call;
    QString from;
    QStringList passed;
    if (!call.arguments.isEmpty()) {
        QStringList definitions;
        // Arguments a and b of type int give json_to_record(json) AS _a(a int, b int) and the call
        // f(a => _a.a, b => _a.b). Passing by name makes order irrelevant and leaves omitted
        // arguments to the function's defaults. The type is written into the text as it stands.
        for (const auto &[name, type] : call.arguments) {
            definitions << RestSql::ident(name) + ' ' + type;
            passed << QStringLiteral("%1 => _a.%1").arg(RestSql::ident(name));
        }
        // Bound before anything else: the statement's first parameter.
        from = QStringLiteral("json_to_record(%1::json) AS _a(%2)").arg(w.sql.bind(call.argumentsJson), definitions.join(", "));
    }
    const QString callText = QStringLiteral("%1(%2)").arg(RestSql::qualified(call.function), passed.join(QStringLiteral(", ")));
    const QString fromClause = from.isEmpty() ? QString() : QStringLiteral(" FROM ") + from;

    switch (call.result) {
    case RestCallPlan::Result::Void:
        // Reading `_v` in the WHERE clause makes the result of the call needed; count(*) alone
        // would not use it.
        return finish(w, QStringLiteral("SELECT NULL::bigint, count(*), NULL::json FROM (SELECT (%1)::text AS _v%2) AS _c WHERE _c._v IS NOT NULL")
                             .arg(callText, fromClause), RestStatement::Answer::Nothing);
    case RestCallPlan::Result::Scalar:
        // One value, so the row count is fixed at 1. A null result stays an SQL null, as to_json
        // does not turn it into JSON null.
        return finish(w, QStringLiteral("SELECT NULL::bigint, 1::bigint, to_json(%1)%2").arg(callText, fromClause),
                      RestStatement::Answer::Value);
    case RestCallPlan::Result::ScalarRows:
    case RestCallPlan::Result::Rows:
        break;
    }

    // Rows: filters, order and paging apply to what the function returns.
    const bool scalarValues = call.result == RestCallPlan::Result::ScalarRows;
    const RestReadPlan &rows = call.rows;
    // A function returning plain values has one column, named here after the function so that
    // filters and the select list can refer to it.
    const QString named = scalarValues ? QStringLiteral("%1(%2)").arg(kTop, RestSql::ident(call.function)) : kTop;
    // LATERAL lets the function read its arguments from `_a`, which stands before it in FROM.
    const QString callFrom = from.isEmpty() ? QStringLiteral("%1 AS %2").arg(callText, named)
                                            : QStringLiteral("%1 CROSS JOIN LATERAL %2 AS %3").arg(from, callText, named);
    const QString where = w.where(kTop, rows.filters, {});
    Writer::Level parts;
    if (scalarValues)
        parts.list = QStringLiteral("%1.%2 AS _v").arg(kTop, RestSql::ident(call.function));
    else
        parts = w.level(rows, kTop);
    const QString order = w.orderBy(kTop, rows.order);
    const QString paging = w.paging(rows);
    // `_all` holds the filtered rows before paging, so 57 rows with limit 10 give a total of 57
    // and a count of 10.
    const QString total = plan.countExact ? QStringLiteral("(SELECT count(*) FROM _all)") : QStringLiteral("NULL::bigint");
    const QString body = w.body(plan, rows, scalarValues);
    const QString guard = w.guard(plan, QStringLiteral("count(*)"));
    // Order and paging belong here rather than in `_all`, whose row order is not guaranteed to
    // whoever reads it.
    const QString inner = QStringLiteral("SELECT %1 FROM _all AS %2%3 WHERE %4")
                              .arg(parts.list, kTop, parts.joins,
                                   joinOr(parts.innerConditions, QStringLiteral(" AND "), QStringLiteral("true")))
                          + w.groupBy(kTop, rows) + order + paging;
    // MATERIALIZED has the function evaluated once, even when both the total and the page read
    // `_all`.
    return finish(w, QStringLiteral("WITH _all AS MATERIALIZED (SELECT %1.* FROM %2 WHERE %3) SELECT %4, count(*), %5%6 FROM (%7) AS _r%8")
                         .arg(kTop, callFrom, where, total, body, guard, inner, Writer::csvLine(plan)));
}

// The call runs only while the function is the one it was planned against: the check is
// answered when PostgreSQL plans the statement (its arguments are written into the text), and
// a prepared statement is planned again whenever the function changes. A function redefined
// since the plan is refused before the call runs, and the request is planned afresh.
RestStatement call(const RestPlan &plan)
{
    RestStatement statement = unguardedCall(plan);
    // Zero-based position of the JSON arguments in the parameters, or -1 without arguments. It
    // relies on unguardedCall() binding them first.
    statement.argumentsParam = plan.call.arguments.isEmpty() ? -1 : 0;
    const RestErrors::SqlRefusal refusal = RestErrors::functionRedefinedInSql(plan.call.function);
    QList<PgParam> params = statement.params;
    // Continues the numbering of the inner statement: after three parameters the next is $4. Each
    // value is appended before its number is read, so the pair matches whatever order the calls
    // below run in.
    auto bind = [&params](const QString &value) {
        params.append(value.toUtf8());
        return QStringLiteral("$%1").arg(params.size());
    };
    const QString guard = QStringLiteral("CASE WHEN zentu_rest.function_unchanged(%1::oid, %2) THEN true "
                                         "ELSE zentu_rest.refuse(%3, %4::int, %5, %6) END")
                              .arg(RestSql::literal(QString::fromLatin1(plan.call.oid)), RestSql::literal(QString::fromLatin1(plan.call.version)), bind(refusal.code),
                                   bind(QString::number(refusal.status)), bind(refusal.message), bind(refusal.detailsFormat));
    // SELECT * passes the inner columns through unchanged, so the result reads the same as without
    // the check. The guard's parameters come after the inner ones, which keep their numbers.
    statement.sql = "SELECT * FROM (" + statement.sql + ") AS _checked WHERE " + guard.toUtf8();
    statement.params = params;
    return statement;
}

} // namespace

// Expects a plan whose part for its kind is filled in; the other parts are not read.
RestStatement RestQuery::build(const RestPlan &plan)
{
    switch (plan.kind) {
    case RestPlan::Kind::Read:
        return read(plan);
    case RestPlan::Kind::Mutate:
        return mutate(plan);
    case RestPlan::Kind::Call:
        break;
    }
    return call(plan);
}

// The `true` in set_config limits each setting to the current transaction, so this must run in the
// same transaction as the statement it prepares for; outside one, the settings end with it.
RestStatement RestQuery::preamble(const QByteArray &role, const QByteArray &claimsJson, int timeoutMs)
{
    // The same two texts every time: only the values change.
    static const QByteArray settings = "SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true)";
    static const QByteArray settingsAndTimeout = settings + ", set_config('statement_timeout', $3, true)";
    RestStatement statement;
    statement.params = {role, claimsJson};
    statement.sql = settings;
    // Zero or less leaves the timeout setting as it is. A bare number is taken as milliseconds, so
    // 5000 means five seconds. It is appended third to match $3.
    if (timeoutMs > 0) {
        statement.params.append(QByteArray::number(timeoutMs));
        statement.sql = settingsAndTimeout;
    }
    return statement;
}
