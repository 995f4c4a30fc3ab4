/*
 * Writes the SQL text for a request's select list, embedded relations, filters, order and paging.
 * selectList() calls embed() for a related table, and embed() calls selectList() again for the
 * children, so nesting in the request becomes nested subqueries, each under an alias of its own.
 * Column names are checked against the source and quoted, and filter values go through bind(). A
 * level's settings are found by its path, and selectList() records the paths it visits, so
 * checkEveryLevelUsed() is meaningful only after the whole select list has been built.
 */
#include "RestSelectBuilder.h"

#include "RestErrors.h"

#include <QHash>

namespace {

// The operator in a request only picks an entry here; the SQL operator text comes from this table
// and not from the request.
const QHash<QString, QString> kComparisons = {
    {"eq", "="},     {"neq", "<>"},     {"gt", ">"},      {"gte", ">="},    {"lt", "<"},
    {"lte", "<="},   {"like", "LIKE"},  {"ilike", "ILIKE"}, {"match", "~"}, {"imatch", "~*"},
    {"isdistinct", "IS DISTINCT FROM"}, {"cs", "@>"},     {"cd", "<@"},     {"ov", "&&"},
};

const QHash<QString, QString> kTextSearch = {
    {"fts", "to_tsquery"}, {"plfts", "plainto_tsquery"}, {"phfts", "phraseto_tsquery"}, {"wfts", "websearch_to_tsquery"},
};

const QHash<QString, QString> kIs = {
    {"null", "IS NULL"}, {"not_null", "IS NOT NULL"}, {"true", "IS TRUE"}, {"false", "IS FALSE"}, {"unknown", "IS UNKNOWN"},
};

// The key points into the schema's own list of foreign keys.
struct Relationship {
    const RestForeignKey *key;
    bool toOne;   // the parent holds the key: one related row (or none)
};

} // namespace

RestSelectBuilder::RestSelectBuilder(const RestRequest &request, const RestSchema &schema, RestSql &sql)
    : m_request(request), m_schema(schema), m_sql(sql)
{
}

const RestLevel *RestSelectBuilder::level(const QStringList &path) const
{
    return m_request.level(path);
}

// A name the source does not have raises an error here, before any SQL is sent. The alias is
// written unquoted, so it must be a generated one and not request text.
QString RestSelectBuilder::column(const RestSource &source, const QString &alias, const QString &name) const
{
    if (!source.columns.contains(name))
        throw RestErrors::unknownColumn(source.name, name);
    return alias + QLatin1Char('.') + RestSql::ident(name);
}

QString RestSelectBuilder::selectList(const RestSource &source, const QString &alias,
                                      const QList<RestSelectItem> &items, const QStringList &path,
                                      QStringList *parentConditions)
{
    // Recorded even when the level adds no columns, so that filters on an embed written as "rel()"
    // still count as used.
    m_usedPaths.insert(path.join(QLatin1Char('.')));
    QStringList parts;
    for (const RestSelectItem &item : items) {
        switch (item.kind) {
        case RestSelectItem::Kind::Star:
            parts << alias + QStringLiteral(".*");
            break;
        case RestSelectItem::Kind::Column: {
            QString expression = column(source, alias, item.name);
            if (!item.cast.isEmpty()) {
                const std::optional<QString> type = RestSql::castType(item.cast);
                if (!type)
                    throw ApiError(400, "42704", QStringLiteral("type \"%1\" is not supported in a cast").arg(item.cast));
                expression = QStringLiteral("CAST(%1 AS %2)").arg(expression, *type);
            }
            parts << expression + QStringLiteral(" AS ") + RestSql::ident(item.outputName());
            break;
        }
        case RestSelectItem::Kind::Embed:
            // An embed that only filters gives empty text; adding it would leave a stray comma in
            // the list.
            if (QString embedded = embed(source, alias, item, path, parentConditions); !embedded.isEmpty())
                parts << embedded;
            break;
        }
    }
    return parts.join(QStringLiteral(", "));
}

// For "lines:items(...)" filters under "lines" win, and those under "items" serve only when there
// are none under "lines". With neither, the alias path is kept, so deeper levels are looked up
// beneath it.
QStringList RestSelectBuilder::childPath(const QStringList &parentPath, const RestSelectItem &item) const
{
    // Filters may name an embedded relation by its alias or by its own name.
    QStringList byAlias = parentPath;
    byAlias << item.outputName();
    if (item.alias.isEmpty() || level(byAlias))
        return byAlias;
    QStringList byName = parentPath;
    byName << item.name;
    return level(byName) ? byName : byAlias;
}

QString RestSelectBuilder::embed(const RestSource &parent, const QString &parentAlias, const RestSelectItem &item,
                                 const QStringList &parentPath, QStringList *parentConditions)
{
    const RestTable *target = m_schema.table(item.name);
    // A parent that is not backed by a table, as a source may be, has no foreign keys to follow.
    if (!parent.table || !target)
        throw RestErrors::noRelationship(parent.name, item.name);

    QList<Relationship> found;
    for (const RestForeignKey &key : m_schema.foreignKeys()) {
        // A hint is the key's name or, for a one-column key, the column at either end; a key of
        // several columns can only be hinted by name. When a table references itself, the
        // referenced column is not accepted as a hint.
        const bool matchesHint = item.hint.isEmpty() || key.name == item.hint
                                 || (key.columns.size() == 1 && key.columns.first() == item.hint)
                                 || (key.refColumns.size() == 1 && key.refColumns.first() == item.hint
                                     && key.table != key.refTable);
        if (!matchesHint)
            continue;
        // The side that holds the key sees one row; the referenced side sees many.
        if (key.table == parent.table->name && key.refTable == target->name)
            found.append({&key, true});
        if (key.refTable == parent.table->name && key.table == target->name)
            found.append({&key, false});
    }
    if (found.isEmpty())
        throw RestErrors::noRelationship(parent.name, item.name);
    if (found.size() > 1) {
        QStringList choices;
        for (const Relationship &relationship : found)
            choices << QStringLiteral("%1!%2").arg(item.name, relationship.key->name);
        throw RestErrors::ambiguousRelationship(parent.name, item.name, choices);
    }
    const Relationship relationship = found.first();

    const RestSource child{target->name, target->columnNames(), target};
    const QStringList path = childPath(parentPath, item);
    // Ties child rows to the current parent row, one equality for each column of the key. If
    // items.order_id references orders.id, embedding items in orders gives child.order_id =
    // parent.id, and embedding orders in items gives child.id = parent.order_id. It takes the
    // child alias as an argument because an inner embed needs the same join under a second alias.
    auto joinFor = [&](const QString &alias) {
        QStringList pairs;
        const RestForeignKey &key = *relationship.key;
        for (int i = 0; i < key.columns.size(); ++i) {
            const QString &parentColumn = relationship.toOne ? key.columns.at(i) : key.refColumns.at(i);
            const QString &childColumn = relationship.toOne ? key.refColumns.at(i) : key.columns.at(i);
            pairs << QStringLiteral("%1.%2 = %3.%4")
                         .arg(alias, RestSql::ident(childColumn), parentAlias, RestSql::ident(parentColumn));
        }
        return pairs;
    };

    const QString alias = m_sql.alias("t");
    const QString rows = m_sql.alias("_e");
    QStringList childConditions = joinFor(alias);
    // Must run before the FROM text is built: nested inner embeds append their EXISTS tests to
    // childConditions, and where() takes a copy of that list.
    const QString list = selectList(child, alias, item.children, path, &childConditions);
    const QString from = QStringLiteral("FROM %1 AS %2 WHERE %3")
                             .arg(RestSql::qualified(target->name), alias, where(child, alias, path, childConditions));
    QString sqlText;
    if (item.children.isEmpty()) {
        // "rel()" adds nothing to the answer: it is there to filter the parents.
    } else if (relationship.toOne) {
        // Without a matching row the subquery yields NULL, so the answer holds null for the
        // relation. Passing all the texts in one arg() call replaces the markers in a single pass,
        // so a "%1" inside a quoted name is left alone.
        sqlText = QStringLiteral("(SELECT row_to_json(%1.*) FROM (SELECT %2 %3 LIMIT 1) AS %1)").arg(rows, list, from);
    } else {
        // Order and paging sit in the inner SELECT so that they act on rows before json_agg folds
        // them into one value. json_agg over no rows is NULL, which coalesce turns into an empty
        // array.
        sqlText = QStringLiteral("(SELECT coalesce(json_agg(%1.*), '[]') FROM (SELECT %2 %3%4%5) AS %1)")
                      .arg(rows, list, from, orderBy(child, alias, path), paging(path));
    }
    // The subquery in the select list cannot remove a parent row, so the test for a match goes
    // into the parent's WHERE. where() runs a second time, under the new alias, so that the
    // embed's own filters decide what counts as a match.
    if (item.inner) {
        const QString existsAlias = m_sql.alias("t");
        parentConditions->append(QStringLiteral("EXISTS (SELECT 1 FROM %1 AS %2 WHERE %3)")
                                     .arg(RestSql::qualified(target->name), existsAlias,
                                          where(child, existsAlias, path, joinFor(existsAlias))));
    }
    return sqlText.isEmpty() ? sqlText : sqlText + QStringLiteral(" AS ") + RestSql::ident(item.outputName());
}

// Gives one boolean expression, recursing into groups, whose parentheses keep an OR from mixing
// with the ANDs that where() puts around it.
QString RestSelectBuilder::condition(const RestSource &source, const QString &alias, const RestCondition &condition)
{
    QString text;
    if (condition.kind != RestCondition::Kind::Compare) {
        QStringList parts;
        for (const RestCondition &child : condition.children)
            parts << this->condition(source, alias, child);
        text = QLatin1Char('(')
               + parts.join(condition.kind == RestCondition::Kind::Or ? QStringLiteral(" OR ") : QStringLiteral(" AND "))
               + QLatin1Char(')');
    } else {
        const QString left = column(source, alias, condition.column);
        const QString &op = condition.op;
        if (op == QLatin1String("in")) {
            QStringList placeholders;
            for (const QString &value : condition.values)
                placeholders << m_sql.bind(value);
            // "IN ()" is a syntax error in PostgreSQL, so an empty list becomes false: it matches
            // no row, and negated it matches every row.
            text = placeholders.isEmpty() ? QStringLiteral("false")
                                          : QStringLiteral("%1 IN (%2)").arg(left, placeholders.join(QStringLiteral(", ")));
        } else if (op == QLatin1String("is")) {
            // IS takes a keyword and not a parameter, so the value selects fixed text from kIs.
            text = left + QLatin1Char(' ') + kIs.value(condition.value);
        } else if (kTextSearch.contains(op)) {
            const QString query = condition.opArgument.isEmpty()
                                      ? m_sql.bind(condition.value)
                                      : m_sql.bind(condition.opArgument) + QStringLiteral("::regconfig, ")
                                            + m_sql.bind(condition.value);
            text = QStringLiteral("%1 @@ %2(%3)").arg(left, kTextSearch.value(op), query);
        } else {
            text = QStringLiteral("%1 %2 %3").arg(left, kComparisons.value(op), m_sql.bind(condition.value));
        }
    }
    // A comparison with NULL stays NULL under NOT, so a negated "eq" also leaves out rows whose
    // column is NULL.
    return condition.negated ? QStringLiteral("NOT (%1)").arg(text) : text;
}

// Joins the caller's conditions and the level's filters with AND. With neither it gives "true",
// which keeps the text valid after WHERE.
QString RestSelectBuilder::where(const RestSource &source, const QString &alias, const QStringList &path,
                                 QStringList extra)
{
    if (const RestLevel *found = level(path))
        for (const RestCondition &item : found->conditions)
            extra << condition(source, alias, item);
    return extra.isEmpty() ? QStringLiteral("true") : extra.join(QStringLiteral(" AND "));
}

QString RestSelectBuilder::orderBy(const RestSource &source, const QString &alias, const QStringList &path)
{
    const RestLevel *found = level(path);
    if (!found || found->order.isEmpty())
        return {};
    QStringList terms;
    for (const RestOrderTerm &term : found->order) {
        QString text = column(source, alias, term.column) + (term.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
        // When the request does not say, PostgreSQL's default holds: NULLs last for ascending
        // order, first for descending.
        if (term.nullsFirst)
            text += *term.nullsFirst ? QStringLiteral(" NULLS FIRST") : QStringLiteral(" NULLS LAST");
        terms << text;
    }
    return QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
}

QString RestSelectBuilder::paging(const QStringList &path)
{
    const RestLevel *found = level(path);
    if (!found)
        return {};
    QString text;
    // Tests whether a limit was given and not its value, so a limit of 0 is still written and
    // returns no rows. An offset of 0 changes nothing and is left out.
    if (found->limit)
        text += QStringLiteral(" LIMIT ") + m_sql.bind(QString::number(*found->limit)) + QStringLiteral("::bigint");
    if (found->offset > 0)
        text += QStringLiteral(" OFFSET ") + m_sql.bind(QString::number(found->offset)) + QStringLiteral("::bigint");
    return text;
}

// Rejects filters, order or paging for a relation that was not selected: "items.qty=gt.5" without
// items in the select would otherwise have no effect and go unnoticed. The top level has an empty
// path and is exempt.
void RestSelectBuilder::checkEveryLevelUsed() const
{
    for (const RestLevel &candidate : m_request.levels) {
        if (candidate.path.isEmpty() || m_usedPaths.contains(candidate.path.join(QLatin1Char('.'))))
            continue;
        throw ApiError(400, "PGRST108",
                       QStringLiteral("'%1' is not an embedded resource in this request").arg(candidate.path.join('.')),
                       {}, QStringLiteral("Verify that '%1' is included in the 'select' query parameter.")
                               .arg(candidate.path.last()));
    }
}
