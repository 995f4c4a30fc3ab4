/*
 * Checks a parsed request against the schema and turns it into a plan, throwing at the first name
 * or combination it cannot accept. RestPlanner::plan() hands the request to read(), write() or
 * call(), and each of these sets up one LevelPlanner. That walks the select list recursively, ties
 * each embedded relation to its parent through one foreign key, and attaches the conditions, order
 * and paging stored under the same path. It also notes the paths it visits, so
 * checkEveryLevelUsed() must come after the last levels.plan() call. Values are passed on without
 * being interpreted.
 */
#include "RestPlanner.h"

#include "RestErrors.h"
#include "RestGrammar.h"
#include "RestSql.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

// Plans the levels of a select list: the rows of one source and, through foreign keys, the
// related rows of each embedded relation. Recursion follows the select list, whose nesting
// the grammar bounds.
class LevelPlanner {
public:
    // Both arguments are held by reference and must outlive the planner; call() passes a local
    // copy of the request for that reason.
    LevelPlanner(const RestRequest &request, const RestSchema &schema) : m_request(request), m_schema(schema) {}

    // `table` is null for rows that no table describes (a function's).
    RestReadPlan plan(const QString &source, const QStringList &columns, const RestTable *table,
                      const QList<RestSelectItem> &items, const QStringList &path, bool withFilters)
    {
        // Noted whether or not the request holds a level for this path. checkEveryLevelUsed()
        // joins paths with the same dot, so the two texts compare equal.
        m_usedPaths.insert(path.join(QLatin1Char('.')));
        RestReadPlan plan;
        plan.source = source;
        // Has to be set before the outputs are planned, because output() checks column names
        // against it.
        plan.columns = columns;
        for (const RestSelectItem &item : items)
            plan.outputs << output(plan, table, item, path);
        // The test waits until all outputs are known, since the count may stand before or after
        // the embedded relation in the list.
        if (plan.counts()) {
            for (const RestOutput &entry : plan.outputs)
                if (entry.kind == RestOutput::Kind::Embed || entry.kind == RestOutput::Kind::Spread)
                    throw RestErrors::countBesideEmbed();
        }
        // Null when the request says nothing about this path; the plan then keeps no filters, no
        // order, no limit and offset 0.
        if (const RestLevel *level = m_request.level(path)) {
            // False for the rows a write returns: their conditions already chose the rows to
            // change. Applied again, a PATCH on status=eq.open that sets status to "closed" would
            // hide the rows it had just written. Order and paging are taken either way.
            if (withFilters)
                for (const RestCondition &condition : level->conditions)
                    plan.filters << filter(plan, condition);
            for (const RestOrderTerm &term : level->order)
                plan.order << RestOrder{reference(plan, term.field), term.descending, term.nullsFirst};
            plan.limit = level->limit;
            plan.offset = level->offset;
        }
        return plan;
    }

    // Builds a filter tree of the same shape as the condition tree. A group carries only its kind,
    // its negation and its children, and the columns inside it resolve against the same plan, so a
    // group cannot reach into an embedded relation.
    RestFilter filter(const RestReadPlan &plan, const RestCondition &condition) const
    {
        RestFilter filter;
        filter.negated = condition.negated;
        if (condition.kind != RestCondition::Kind::Compare) {
            filter.kind = condition.kind == RestCondition::Kind::Or ? RestFilter::Kind::Or : RestFilter::Kind::And;
            // The local variable hides the method of the same name, hence the explicit "this".
            for (const RestCondition &child : condition.children)
                filter.children << this->filter(plan, child);
            return filter;
        }
        filter.column = reference(plan, condition.field);
        filter.op = condition.op;
        filter.opArgument = condition.opArgument;
        filter.value = condition.value;
        filter.values = condition.values;
        return filter;
    }

    // Refuses filters, order or paging for a relation that the select list does not embed.
    void checkEveryLevelUsed() const
    {
        // Without this, a filter such as actors.age=gt.30 would be dropped silently when "actors"
        // is not selected, and the answer would hold more rows than asked for. The top level has
        // an empty path and is exempt.
        for (const RestLevel &candidate : m_request.levels)
            if (!candidate.path.isEmpty() && !m_usedPaths.contains(candidate.path.join(QLatin1Char('.'))))
                throw RestErrors::notEmbedded(candidate.path.join('.'), candidate.path.last());
    }

private:
    // Columns in outputs, filters and order all pass through here, which keeps names the source
    // does not have out of the plan. The JSON path is copied as it is, since the schema cannot
    // tell what a value contains.
    RestColumnRef reference(const RestReadPlan &plan, const RestField &field) const
    {
        if (!plan.columns.contains(field.column))
            throw RestErrors::unknownColumn(plan.source, field.column);
        return RestColumnRef{field.column, field.path};
    }

    RestOutput output(const RestReadPlan &plan, const RestTable *table, const RestSelectItem &item,
                      const QStringList &path)
    {
        RestOutput entry;
        // The limit below counts UTF-8 bytes, not characters: 32 two-byte letters make 64 bytes
        // and are refused. Embedded relations are held to it as well.
        entry.name = item.outputName();
        // The key becomes a quoted identifier, which the database would cut at 63 bytes.
        if (entry.name.toUtf8().size() > 63)
            throw RestErrors::parse(QStringLiteral("select"), QStringLiteral("the key \"%1\" is longer than 63 bytes").arg(entry.name.left(80)));
        switch (item.kind) {
        // Kept as a single entry; outputNames() later expands it from the plan's columns.
        case RestSelectItem::Kind::Star:
            entry.kind = RestOutput::Kind::AllColumns;
            return entry;
        case RestSelectItem::Kind::Count:
            // "count" names the row count unless the rows have a column of that name.
            if (!plan.columns.contains(QStringLiteral("count"))) {
                entry.kind = RestOutput::Kind::Count;
                return entry;
            }
            // A real column named "count" is read like any other, cast included.
            [[fallthrough]];
        case RestSelectItem::Kind::Column:
            entry.kind = RestOutput::Kind::Column;
            entry.column = reference(plan, item.field);
            // The plan carries the type that castType() returns, not the request's own spelling,
            // and a cast it does not know is refused.
            if (!item.cast.isEmpty()) {
                const std::optional<QString> type = RestSql::castType(item.cast);
                if (!type)
                    throw RestErrors::unsupportedCast(item.cast);
                entry.castType = *type;
            }
            return entry;
        case RestSelectItem::Kind::Embed:
            // embed() builds its own entry, so the one above has served only for the key length
            // check.
            break;
        }
        return embed(plan, table, item, path);
    }

    // A candidate key and its direction. If films.director_id refers to people.id, embedding
    // people in films gives parentHoldsKey true, and embedding films in people gives false.
    struct Found {
        const RestForeignKey *key;
        bool parentHoldsKey;
    };

    // Looks for foreign keys between the two tables in either direction and goes on only when
    // exactly one is left; the related level is then planned by calling plan() again.
    RestOutput embed(const RestReadPlan &parent, const RestTable *parentTable, const RestSelectItem &item,
                     const QStringList &parentPath)
    {
        const RestTable *target = m_schema.table(item.relation);
        // A function whose rows belong to no known table has no parentTable, and without one there
        // are no foreign keys to follow.
        if (!parentTable || !target)
            throw RestErrors::noRelationship(parent.source, item.relation);

        QList<Found> found;
        for (const RestForeignKey &key : m_schema.foreignKeys()) {
            // A hint may be the constraint's name, the key's only column or, between two different
            // tables, the only column it refers to. A key of several columns can be picked by its
            // constraint name alone.
            const bool matchesHint = item.hint.isEmpty() || key.name == item.hint
                                     || (key.columns.size() == 1 && key.columns.first() == item.hint)
                                     || (key.refColumns.size() == 1 && key.refColumns.first() == item.hint
                                         && key.table != key.refTable);
            if (!matchesHint)
                continue;
            if (key.table == parentTable->name && key.refTable == target->name)
                found.append({&key, true});
            if (key.refTable == parentTable->name && key.table == target->name)
                found.append({&key, false});
        }
        if (found.isEmpty())
            throw RestErrors::noRelationship(parent.source, item.relation);
        // If films has both a director and a writer key to people, "people" alone is ambiguous.
        // The choices are listed as relation!constraint, and that constraint name is a hint the
        // loop above accepts.
        if (found.size() > 1) {
            QStringList choices;
            for (const Found &candidate : found)
                choices << QStringLiteral("%1!%2").arg(item.relation, candidate.key->name);
            throw RestErrors::ambiguousRelationship(parent.source, item.relation, choices);
        }
        const RestForeignKey &key = *found.first().key;
        const bool parentHoldsKey = found.first().parentHoldsKey;

        RestRelationship relationship;
        relationship.constraint = key.name;
        // Many-to-one, or one-to-one where the related rows' key columns are unique.
        relationship.toOne = parentHoldsKey || target->isUnique(key.columns);
        // Pairs run from parent to related table whichever side holds the key. With
        // films.director_id referring to people.id, films as parent gives (director_id, id) and
        // people as parent gives (id, director_id). A composite key adds one pair per column.
        for (int i = 0; i < key.columns.size(); ++i)
            relationship.columns.append(parentHoldsKey ? qMakePair(key.columns.at(i), key.refColumns.at(i))
                                                       : qMakePair(key.refColumns.at(i), key.columns.at(i)));
        // A spread puts the related row's entries beside the parent's own, which works only if
        // there is at most one such row.
        if (item.spread && !relationship.toOne)
            throw RestErrors::spreadNeedsToOne(parent.source, item.relation);

        // The child gets the related table's columns and its own path, so its filters and order
        // are checked against that table. Its filters are switched on even below a write's
        // returned rows, where those of the top level are not.
        auto child = std::make_shared<RestReadPlan>(
            plan(target->name, target->columnNames(), target, item.children, childPath(parentPath, item), true));
        // plan() knows nothing of the parent, so the link is added here, before the child is
        // shared as const.
        child->relationship = relationship;
        child->inner = item.inner;

        RestOutput entry;
        entry.kind = item.spread ? RestOutput::Kind::Spread : RestOutput::Kind::Embed;
        entry.name = item.outputName();
        entry.embedded = std::move(child);
        return entry;
    }

    // With "boss:people(...)" and people.age=gt.30, no level is stored under "boss", so the path
    // falls back to "people" and the filter is found. If both names have a level the alias wins,
    // and the other is refused as unused unless another entry takes it.
    QStringList childPath(const QStringList &parentPath, const RestSelectItem &item) const
    {
        // Filters may name an embedded relation by its alias or by its own name.
        QStringList byAlias = parentPath;
        byAlias << item.outputName();
        if (item.alias.isEmpty() || m_request.level(byAlias))
            return byAlias;
        QStringList byName = parentPath;
        byName << item.relation;
        return m_request.level(byName) ? byName : byAlias;
    }

    const RestRequest &m_request;
    const RestSchema &m_schema;
    // Grows over all plan() calls on one planner, nested ones included, and is never cleared.
    QSet<QString> m_usedPaths;
};

// Also used for the names in on_conflict, which must be columns of the table just as the payload's
// keys must.
void checkPayloadColumns(const RestTable &table, const QStringList &columns)
{
    for (const QString &name : columns)
        if (!table.column(name))
            throw RestErrors::unknownPayloadColumn(table.name, name);
}

bool wantsRepresentation(const RestRequest &request)
{
    return request.prefer.returning == RestPreferences::Return::Representation;
}

// The default a missing key takes under "missing=default": the catalogue's expression, the
// next number of an identity column, else NULL.
QString defaultFor(const RestTable &table, const RestColumn &column)
{
    if (!column.defaultExpression.isEmpty())
        return column.defaultExpression;
    // PostgreSQL parses the first argument of pg_get_serial_sequence() as an identifier but takes
    // the second literally, so only the table name goes through qualified(). Passing both to one
    // arg() call keeps a "%2" inside a name from being replaced.
    if (column.identity)
        return QStringLiteral("nextval(pg_get_serial_sequence(%1, %2))")
            .arg(RestSql::literal(RestSql::qualified(table.name)), RestSql::literal(column.name));
    return {};
}

} // namespace

// Looks at this level's own outputs, not at those of embedded levels.
bool RestReadPlan::counts() const
{
    for (const RestOutput &entry : outputs)
        if (entry.kind == RestOutput::Kind::Count)
            return true;
    return false;
}

// For a table with columns id and title, "*" followed by a spread with the single key name gives
// id, title, name. Keys that occur twice are listed twice.
QStringList RestReadPlan::outputNames() const
{
    QStringList names;
    for (const RestOutput &entry : outputs) {
        if (entry.kind == RestOutput::Kind::AllColumns)
            names << columns;
        else if (entry.kind == RestOutput::Kind::Spread)
            names << entry.embedded->outputNames();
        else
            names << entry.name;
    }
    return names;
}

qint64 RestPlan::offset() const
{
    switch (kind) {
    case Kind::Read:
        return read.offset;
    case Kind::Call:
        return call.rows.offset;
    case Kind::Mutate:
        break;
    }
    return 0;
}

// Calls branch off first because their target names a function and must not be looked up as a
// table. What is left after reads is insert, upsert, update or delete.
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
    LevelPlanner levels(request, schema);
    RestPlan plan;
    plan.kind = RestPlan::Kind::Read;
    plan.action = request.action;
    plan.media = request.media;
    plan.head = request.head;
    plan.countExact = request.prefer.countExact;
    plan.objectBody = request.singleObject();
    plan.read = levels.plan(table.name, table.columnNames(), &table, request.select, {}, true);
    levels.checkEveryLevelUsed();
    return plan;
}

RestPlan RestPlanner::write(const RestRequest &request, const RestSchema &schema, const RestTable &table)
{
    using Action = RestRequest::Action;
    // limit=0 counts as a limit and is refused too, while offset=0 means the same as none and
    // passes. Inserts are not held to this.
    const bool filtered = request.action == Action::Update || request.action == Action::Delete;
    // A limit the statement would not honour must not widen an update or a delete to every match.
    if (filtered && (request.top().limit || request.top().offset > 0))
        throw RestErrors::limitedWrite();

    RestPlan plan;
    plan.kind = RestPlan::Kind::Mutate;
    plan.action = request.action;
    plan.media = request.media;
    plan.countExact = request.prefer.countExact;
    plan.objectBody = request.singleObject();
    RestMutatePlan &mutate = plan.mutate;
    mutate.table = table.name;
    mutate.representation = wantsRepresentation(request);
    LevelPlanner levels(request, schema);

    if (request.action == Action::Insert || request.action == Action::Upsert) {
        mutate.kind = RestMutatePlan::Kind::Insert;
        // Read without a check: insert and upsert come from POST and update from PATCH, and
        // RestParser::parse() sets a payload for both methods.
        const RestPayload &payload = *request.payload;
        mutate.payload = payload.json;
        mutate.payloadIsArray = payload.isArray;
        // A columns parameter replaces the payload's keys: with the body {"a":1,"b":2} and
        // columns=a, only "a" is written.
        mutate.columns = request.columns.isEmpty() ? payload.keys : request.columns;
        checkPayloadColumns(table, mutate.columns);
        mutate.nothingToWrite = payload.rows == 0;
        // A single {} goes on with no columns, but [{},{}] has two rows without a key and is
        // refused.
        if (mutate.columns.isEmpty() && payload.rows > 1)
            throw RestErrors::badBody(QStringLiteral("All object keys must match"));
        mutate.missingDefault = request.prefer.missingDefault && !payload.keysUniform;
        // One pair per written column, even where the default is empty. The lookup cannot be null
        // because checkPayloadColumns() has already accepted the same names.
        if (mutate.missingDefault)
            for (const QString &name : mutate.columns)
                mutate.defaults.append({name, defaultFor(table, *table.column(name))});
        if (request.action == Action::Upsert) {
            RestMutatePlan::Conflict conflict;
            conflict.columns = request.onConflict.isEmpty() ? table.primaryKey : request.onConflict;
            checkPayloadColumns(table, conflict.columns);
            // Written columns outside the conflict target are the ones to update: id, name and age
            // with the target id leave name and age. If only id is written the list stays empty,
            // which means DO NOTHING, as it does for ignore-duplicates.
            if (request.prefer.resolution == RestPreferences::Resolution::MergeDuplicates) {
                for (const QString &name : mutate.columns)
                    if (!conflict.columns.contains(name))
                        conflict.updates << name;
                // PostgreSQL needs a conflict target for DO UPDATE but not for DO NOTHING, so a
                // table without a primary key fails only when there is something to update.
                if (!conflict.updates.isEmpty() && conflict.columns.isEmpty())
                    throw RestErrors::upsertNeedsConflictTarget(table.name);
            }
            mutate.conflict = conflict;
        }
    } else if (request.action == Action::Update) {
        mutate.kind = RestMutatePlan::Kind::Update;
        const RestPayload &payload = *request.payload;
        // An update applies one set of values to all rows that match, so an array has no meaning
        // here, not even one with a single element.
        if (payload.isArray)
            throw RestErrors::badBody(QStringLiteral("A PATCH body must be one JSON object"));
        mutate.payload = payload.json;
        mutate.columns = payload.keys;
        checkPayloadColumns(table, mutate.columns);
        mutate.nothingToWrite = mutate.columns.isEmpty();
    } else {
        mutate.kind = RestMutatePlan::Kind::Delete;
    }

    if (filtered) {
        // Planned without outputs, only to resolve the conditions against the table; nothing but
        // the filters is kept.
        const RestReadPlan target = levels.plan(table.name, table.columnNames(), &table, {}, {}, true);
        // An empty PATCH may lack a filter because no statement will run. A delete never sets
        // nothingToWrite, so a bare DELETE is refused.
        mutate.filters = target.filters;
        // As the hosted interface: a write to every visible row is a mistake until it says so.
        if (mutate.filters.isEmpty() && !mutate.nothingToWrite)
            throw RestErrors::writeWithoutFilter(request.action == Action::Update);
    }
    // The written rows as answered: the select list over them, its embedded levels filtered.
    const QList<RestSelectItem> shown = mutate.representation ? request.select : QList<RestSelectItem>{};
    // When no representation is wanted the select list is empty, so no relation counts as embedded
    // and the check below refuses conditions on one.
    mutate.returned = levels.plan(table.name, table.columnNames(), &table, shown, {}, false);
    levels.checkEveryLevelUsed();
    return plan;
}

// The names of the arguments choose the overload, the overload says whether GET is allowed, and
// its return type decides how the rows are planned.
RestPlan RestPlanner::call(const RestRequest &request, const RestSchema &schema)
{
    // An unknown function gives an empty list, finds no match and ends in unknownFunction().
    const QList<const RestFunction *> overloads = schema.functions(request.target);
    const bool byGet = !request.payload.has_value();

    // The named arguments: a POST body's keys, or the query parameters naming a parameter.
    QStringList names;
    QList<QPair<QString, QString>> filters;
    QByteArray argumentsJson;
    if (byGet) {
        QJsonObject arguments;
        // A key is an argument if any overload has such a parameter, otherwise a filter. For f(a),
        // "a=1&b=eq.2" gives {"a":"1"} and a filter on b. Values stay JSON strings, and a repeated
        // argument keeps its last value.
        for (const auto &[key, value] : request.arguments) {
            bool isParameter = false;
            for (const RestFunction *function : overloads)
                isParameter |= function->argument(key) != nullptr;
            if (isParameter)
                arguments.insert(key, value);
            else
                filters.append({key, value});
        }
        names = arguments.keys();
        argumentsJson = QJsonDocument(arguments).toJson(QJsonDocument::Compact);
    } else {
        if (request.payload->isArray)
            throw RestErrors::badBody(QStringLiteral("The arguments of a function call must be one JSON object"));
        names = request.payload->keys;
        argumentsJson = request.payload->json;
    }

    // An overload fits when it knows each name given and each parameter without a default is
    // given. For f(a, b with a default), [a] fits, [b] lacks a, and [a, c] has an unknown name.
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
        // Equal size is enough, since a match already knows all the names. For [a], f(a) wins over
        // f(a, b with a default); with f(a, b) and f(a, c), both last parameters having defaults,
        // neither is exact and the call is ambiguous.
        for (const RestFunction *function : matches)
            if (function->arguments.size() == names.size())
                exact << function;
        if (exact.size() != 1)
            throw RestErrors::ambiguousFunction(request.target);
        matches = exact;
    }
    if (matches.isEmpty())
        throw RestErrors::unknownFunction(request.target, names);
    const RestFunction &function = *matches.first();
    // Checked only now because overloads of one name can differ in volatility. HEAD is covered
    // too, as it also carries no payload.
    if (byGet && function.isVolatile)
        throw RestErrors::changesDataByGet(function.name);

    // Filters left over from a GET call apply to the function's rows.
    RestRequest effective = request;
    // The parser kept these pairs as raw text, so they go through the grammar only here. For a
    // POST the list is empty.
    for (const auto &[key, value] : filters) {
        const QString what = QStringLiteral("filter (%1)").arg(key.left(200));
        effective.top().conditions << RestGrammar::filter(RestGrammar::field(key, what), value);
    }

    RestPlan plan;
    plan.kind = RestPlan::Kind::Call;
    plan.action = request.action;
    plan.media = request.media;
    plan.head = request.head;
    plan.countExact = request.prefer.countExact;
    RestCallPlan &call = plan.call;
    call.function = function.name;
    call.oid = function.oid;
    call.version = function.version;
    call.argumentsJson = argumentsJson;
    call.returnsSet = function.returnsSet;
    // Listed in the order the function declares them, not the order sent. Those left out have a
    // default, or the overload would not have matched.
    for (const RestFunction::Argument &argument : function.arguments)
        if (names.contains(argument.name))
            call.arguments.append({argument.name, argument.type});

    LevelPlanner levels(effective, schema);
    if (function.returns == RestFunction::Returns::Void) {
        call.result = RestCallPlan::Result::Void;
    } else if (function.returns == RestFunction::Returns::Scalar && !function.returnsSet) {
        call.result = RestCallPlan::Result::Scalar;
    } else if (function.returns == RestFunction::Returns::Scalar) {
        // A set of values: filters, order and paging apply, on the values themselves.
        call.result = RestCallPlan::Result::ScalarRows;
        // A set of plain values has one column, named after the function, so a filter on the
        // values of f is written f=gt.3. The select list is not used here.
        call.rows = levels.plan(function.name, {function.name}, nullptr, {}, {}, true);
    } else {
        call.result = RestCallPlan::Result::Rows;
        // May be null, in which case the columns still come from outColumns but embedding a
        // relation is refused.
        const RestTable *resultTable = function.resultTable.isEmpty() ? nullptr : schema.table(function.resultTable);
        call.rows = levels.plan(function.name, function.outColumns, resultTable, effective.select, {}, true);
    }
    levels.checkEveryLevelUsed();
    // A function that returns one composite row and not a set answers with an object even if the
    // client did not ask for one.
    plan.objectBody = request.singleObject()
                      || ((call.result == RestCallPlan::Result::Rows || call.result == RestCallPlan::Result::ScalarRows)
                          && !function.returnsSet);
    return plan;
}
