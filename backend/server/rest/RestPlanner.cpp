#include "RestPlanner.h"

#include "RestErrors.h"
#include "RestParser.h"
#include "RestSelectBuilder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kTop = QStringLiteral("t0");

QString bodyExpression(const RestRequest &request, bool object)
{
    if (request.head)
        return QStringLiteral("NULL::json");
    // "_r.*" is the whole row even when a column is itself named "_r".
    return object ? QStringLiteral("json_agg(_r.*)->0") : QStringLiteral("coalesce(json_agg(_r.*), '[]')");
}

QString identList(const QStringList &names, const QString &prefix = {})
{
    QStringList quoted;
    for (const QString &name : names)
        quoted << prefix + RestSql::ident(name);
    return quoted.join(QStringLiteral(", "));
}

QJsonDocument parseBody(const RestRequest &request)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(request.body.value_or(QByteArray()), &error);
    if (error.error != QJsonParseError::NoError || document.isNull())
        throw RestErrors::badBody(QStringLiteral("Empty or invalid json"));
    return document;
}

void checkColumns(const RestTable &table, const QStringList &columns)
{
    for (const QString &name : columns)
        if (!table.column(name))
            throw RestErrors::unknownPayloadColumn(table.name, name);
}

bool wantsRepresentation(const RestRequest &request)
{
    return request.prefer.returning == RestPreferences::Return::Representation;
}

// A write with nothing to write: answered as if no row matched.
RestPlan noRows(const RestRequest &request)
{
    RestPlan plan;
    plan.objectBody = request.singleObject;
    if (wantsRepresentation(request)) {
        plan.sql = "SELECT 0::bigint, 0::bigint, '[]'::json";
    } else {
        plan.sql = "SELECT 1 WHERE false";
        plan.answer = RestPlan::Answer::Affected;
    }
    return plan;
}

} // namespace

RestPlan RestPlanner::plan(const RestRequest &request, const RestSchema &schema)
{
    if (request.action == RestRequest::Action::Call)
        return call(request, schema);
    const RestTable *table = schema.table(request.target);
    if (!table)
        throw RestErrors::unknownTable(request.target);
    if (request.action == RestRequest::Action::Read)
        return read(request, schema, *table);
    return write(request, schema, *table);
}

RestPlan RestPlanner::read(const RestRequest &request, const RestSchema &schema, const RestTable &table)
{
    RestSql sql;
    RestSelectBuilder builder(request, schema, sql);
    const RestSource source{table.name, table.columnNames(), &table};
    QStringList inner;
    const QString list = builder.selectList(source, kTop, request.select, {}, &inner);
    const QString where = builder.where(source, kTop, {}, inner);
    const QString order = builder.orderBy(source, kTop, {});
    const QString paging = builder.paging({});
    builder.checkEveryLevelUsed();

    const QString from = QStringLiteral("FROM %1 AS %2 WHERE %3").arg(RestSql::qualified(table.name), kTop, where);
    const QString total = request.prefer.countExact ? QStringLiteral("(SELECT count(*) %1)").arg(from)
                                                    : QStringLiteral("NULL::bigint");
    RestPlan plan;
    plan.sql = QStringLiteral("SELECT %1, count(*), %2 FROM (SELECT %3 %4%5%6) AS _r")
                   .arg(total, bodyExpression(request, request.singleObject), list, from, order, paging)
                   .toUtf8();
    plan.params = sql.params();
    plan.objectBody = request.singleObject;
    plan.offset = request.top().offset;
    return plan;
}

RestPlan RestPlanner::write(const RestRequest &request, const RestSchema &schema, const RestTable &table)
{
    // A limit the statement would not honour must not widen an update or a delete to every match.
    if ((request.action == RestRequest::Action::Update || request.action == RestRequest::Action::Delete)
        && (request.top().limit || request.top().offset > 0))
        throw ApiError(400, "PGRST100", QStringLiteral("limit and offset are not supported on PATCH and DELETE"),
                       {}, QStringLiteral("Narrow the rows with filters, for example on the primary key."));
    RestSql sql;
    RestSelectBuilder builder(request, schema, sql);
    const RestSource source{table.name, table.columnNames(), &table};
    const QString target = RestSql::qualified(table.name) + QStringLiteral(" AS ") + kTop;
    QString statement;

    if (request.action == RestRequest::Action::Insert || request.action == RestRequest::Action::Upsert) {
        const QJsonDocument document = parseBody(request);
        QJsonArray rows;
        if (document.isObject())
            rows.append(document.object());
        else
            rows = document.array();
        QStringList columns = request.columns;
        for (const QJsonValue &row : rows) {
            if (!row.isObject())
                throw RestErrors::badBody(QStringLiteral("All object keys must match"));
            if (request.columns.isEmpty())
                for (const QString &key : row.toObject().keys())
                    if (!columns.contains(key))
                        columns << key;
        }
        checkColumns(table, columns);
        if (rows.isEmpty())
            return noRows(request);
        if (columns.isEmpty()) {
            if (rows.size() != 1)
                throw RestErrors::badBody(QStringLiteral("All object keys must match"));
            statement = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(target);
        } else {
            const QByteArray payload = document.isObject() ? '[' + *request.body + ']' : *request.body;
            statement = QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM json_populate_recordset(NULL::%3, %4::json)")
                            .arg(target, identList(columns), RestSql::qualified(table.name), sql.bind(payload));
        }
        if (request.action == RestRequest::Action::Upsert) {
            QStringList conflict = request.onConflict.isEmpty() ? table.primaryKey : request.onConflict;
            checkColumns(table, conflict);
            const QString targetColumns = conflict.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(identList(conflict));
            QStringList updates;
            for (const QString &name : columns)
                if (!conflict.contains(name))
                    updates << QStringLiteral("%1 = EXCLUDED.%1").arg(RestSql::ident(name));
            if (request.prefer.resolution == RestPreferences::Resolution::MergeDuplicates && !updates.isEmpty()) {
                if (conflict.isEmpty())
                    throw ApiError(400, "PGRST100",
                                   QStringLiteral("An upsert on '%1' needs on_conflict: the table has no primary key")
                                       .arg(table.name));
                statement += QStringLiteral(" ON CONFLICT%1 DO UPDATE SET %2").arg(targetColumns, updates.join(", "));
            } else {
                statement += QStringLiteral(" ON CONFLICT%1 DO NOTHING").arg(targetColumns);
            }
        }
    } else if (request.action == RestRequest::Action::Update) {
        const QJsonDocument document = parseBody(request);
        if (!document.isObject())
            throw RestErrors::badBody(QStringLiteral("A PATCH body must be one JSON object"));
        const QStringList columns = document.object().keys();
        checkColumns(table, columns);
        const QString where = builder.where(source, kTop, {}, {});
        if (columns.isEmpty()) {
            return noRows(request);
        }
        QStringList sets;
        for (const QString &name : columns)
            sets << QStringLiteral("%1 = _b.%1").arg(RestSql::ident(name));
        statement = QStringLiteral("UPDATE %1 SET %2 FROM (SELECT * FROM json_populate_record(NULL::%3, %4::json)) AS _b WHERE %5")
                        .arg(target, sets.join(", "), RestSql::qualified(table.name), sql.bind(*request.body), where);
    } else {
        statement = QStringLiteral("DELETE FROM %1 WHERE %2").arg(target, builder.where(source, kTop, {}, {}));
    }

    RestPlan plan;
    plan.objectBody = request.singleObject;
    if (!wantsRepresentation(request)) {
        builder.checkEveryLevelUsed();
        plan.sql = statement.toUtf8();
        plan.params = sql.params();
        plan.answer = RestPlan::Answer::Affected;
        return plan;
    }
    QStringList inner;
    const QString list = builder.selectList(source, kTop, request.select, {}, &inner);
    builder.checkEveryLevelUsed();
    plan.sql = QStringLiteral("WITH _m AS (%1 RETURNING %2.*) SELECT count(*), count(*), %3 FROM (SELECT %4 FROM _m AS %2 WHERE %5) AS _r")
                   .arg(statement, kTop, bodyExpression(request, request.singleObject), list,
                        inner.isEmpty() ? QStringLiteral("true") : inner.join(QStringLiteral(" AND ")))
                   .toUtf8();
    plan.params = sql.params();
    return plan;
}

RestPlan RestPlanner::call(const RestRequest &request, const RestSchema &schema)
{
    const QList<const RestFunction *> overloads = schema.functions(request.target);
    const bool byGet = !request.body.has_value();

    // The named arguments: a POST body's keys, or the query parameters naming a parameter.
    QJsonObject arguments;
    QList<QPair<QString, QString>> filters;
    QByteArray argumentsJson;
    if (byGet) {
        for (const auto &[key, value] : request.arguments) {
            bool isParameter = false;
            for (const RestFunction *function : overloads)
                isParameter |= function->argument(key) != nullptr;
            if (isParameter)
                arguments.insert(key, value);
            else
                filters.append({key, value});
        }
        argumentsJson = QJsonDocument(arguments).toJson(QJsonDocument::Compact);
    } else {
        const QJsonDocument document = parseBody(request);
        if (!document.isObject())
            throw RestErrors::badBody(QStringLiteral("The arguments of a function call must be one JSON object"));
        arguments = document.object();
        argumentsJson = *request.body;
    }
    const QStringList names = arguments.keys();

    QList<const RestFunction *> matches;
    for (const RestFunction *function : overloads) {
        bool fits = true;
        for (const QString &name : names)
            fits &= function->argument(name) != nullptr;
        for (const RestFunction::Argument &argument : function->arguments)
            fits &= argument.hasDefault || names.contains(argument.name);
        if (fits)
            matches << function;
    }
    if (matches.size() > 1) {
        // Prefer the overload that takes exactly the arguments given.
        QList<const RestFunction *> exact;
        for (const RestFunction *function : matches)
            if (function->arguments.size() == names.size())
                exact << function;
        if (exact.size() != 1)
            throw ApiError(300, "PGRST203",
                           QStringLiteral("Could not choose the best candidate function between overloads of public.%1")
                               .arg(request.target));
        matches = exact;
    }
    if (matches.isEmpty())
        throw RestErrors::unknownFunction(request.target, names);
    const RestFunction &function = *matches.first();
    if (byGet && function.isVolatile)
        throw RestErrors::methodNotAllowed(
            QStringLiteral("Function public.%1 changes data: call it with POST").arg(function.name));

    // Filters left over from a GET call apply to the function's rows.
    RestRequest effective = request;
    for (const auto &[key, value] : filters)
        effective.top().conditions << RestParser::parseFilter(key, value);

    RestSql sql;
    QString from;
    QStringList passed;
    if (!names.isEmpty()) {
        QStringList definitions;
        for (const RestFunction::Argument &argument : function.arguments) {
            if (!names.contains(argument.name))
                continue;
            definitions << RestSql::ident(argument.name) + QLatin1Char(' ') + argument.type;
            passed << QStringLiteral("%1 => _a.%1").arg(RestSql::ident(argument.name));
        }
        from = QStringLiteral("json_to_record(%1::json) AS _a(%2)").arg(sql.bind(argumentsJson), definitions.join(", "));
    }
    const QString callText = QStringLiteral("%1(%2)").arg(RestSql::qualified(function.name), passed.join(", "));
    const QString fromClause = from.isEmpty() ? QString() : QStringLiteral(" FROM ") + from;

    RestPlan plan;
    plan.functionOid = function.oid;
    plan.functionVersion = function.version;
    if (function.returns == RestFunction::Returns::Void) {
        plan.answer = RestPlan::Answer::Nothing;
        plan.sql = QStringLiteral("SELECT NULL::bigint, count(*), NULL::json FROM (SELECT (%1)::text AS _v%2) AS _c WHERE _c._v IS NOT NULL")
                       .arg(callText, fromClause)
                       .toUtf8();
    } else if (function.returns == RestFunction::Returns::Scalar && !function.returnsSet) {
        plan.answer = RestPlan::Answer::Value;
        plan.sql = QStringLiteral("SELECT NULL::bigint, 1::bigint, to_json(%1)%2").arg(callText, fromClause).toUtf8();
    } else {
        // Rows: filters, order and paging apply to what the function returns.
        const bool scalarRows = function.returns == RestFunction::Returns::Scalar;
        const RestSource source{function.name, function.outColumns,
                                function.resultTable.isEmpty() ? nullptr : schema.table(function.resultTable)};
        RestSelectBuilder builder(effective, schema, sql);
        const QString callFrom = from.isEmpty() ? QStringLiteral("%1 AS %2").arg(callText, kTop)
                                                : QStringLiteral("%1 CROSS JOIN LATERAL %2 AS %3").arg(from, callText, kTop);
        const QString where = builder.where(source, kTop, {}, {});
        QString list = QStringLiteral("%1.%1 AS _v").arg(kTop);
        QStringList inner;   // "!inner" embeds narrow the rows answered
        if (!scalarRows)
            list = builder.selectList(source, kTop, effective.select, {}, &inner);
        const QString order = builder.orderBy(source, kTop, {});
        const QString paging = builder.paging({});
        builder.checkEveryLevelUsed();
        const bool object = !function.returnsSet || effective.singleObject;
        QString body = bodyExpression(effective, object);
        if (scalarRows)
            body = effective.head ? QStringLiteral("NULL::json")
                                  : object ? QStringLiteral("json_agg(_r._v)->0") : QStringLiteral("coalesce(json_agg(_r._v), '[]')");
        plan.sql = QStringLiteral("WITH _all AS MATERIALIZED (SELECT %1.* FROM %2 WHERE %3) "
                                  "SELECT %4, count(*), %5 FROM (SELECT %6 FROM _all AS %1 WHERE %7%8%9) AS _r")
                       .arg(kTop, callFrom, where,
                            effective.prefer.countExact ? QStringLiteral("(SELECT count(*) FROM _all)") : QStringLiteral("NULL::bigint"),
                            body, list, inner.isEmpty() ? QStringLiteral("true") : inner.join(QStringLiteral(" AND ")),
                            order, paging)
                       .toUtf8();
        plan.objectBody = object;
        plan.offset = effective.top().offset;
    }
    plan.params = sql.params();
    return plan;
}
