#pragma once

#include "RestRequest.h"
#include "RestSchema.h"
#include "RestSql.h"

#include <QSet>
#include <QString>
#include <QStringList>

// Rows being read at one level: a table (or view), or the rows a function returns.
struct RestSource {
    QString name;
    QStringList columns;
    const RestTable *table = nullptr;   // set for tables: embedding needs their foreign keys
};

// Builds the parts of a statement that read rows: the select list with embedded relations,
// the conditions, the order and the paging of each level. Every name is looked up in the
// catalogue picture first; unknown names throw the interface's errors.
class RestSelectBuilder {
public:
    RestSelectBuilder(const RestRequest &request, const RestSchema &schema, RestSql &sql);

    // The select list for `items` over `source` aliased `alias`. Conditions that the parent
    // rows must meet for "!inner" embeds are appended to `parentConditions`.
    QString selectList(const RestSource &source, const QString &alias, const QList<RestSelectItem> &items,
                       const QStringList &path, QStringList *parentConditions);
    // The conditions of the level at `path` and `extra`, joined by AND ("true" when none).
    QString where(const RestSource &source, const QString &alias, const QStringList &path, QStringList extra);
    // " ORDER BY ..." or empty.
    QString orderBy(const RestSource &source, const QString &alias, const QStringList &path);
    // " LIMIT $n OFFSET $m" or empty.
    QString paging(const QStringList &path);
    // Refuses filters, order or paging for a relation that the select list does not embed.
    void checkEveryLevelUsed() const;

private:
    QString column(const RestSource &source, const QString &alias, const QString &name) const;
    QString condition(const RestSource &source, const QString &alias, const RestCondition &condition);
    QString embed(const RestSource &parent, const QString &parentAlias, const RestSelectItem &item,
                  const QStringList &parentPath, QStringList *parentConditions);
    const RestLevel *level(const QStringList &path) const;
    QStringList childPath(const QStringList &parentPath, const RestSelectItem &item) const;

    const RestRequest &m_request;
    const RestSchema &m_schema;
    RestSql &m_sql;
    QSet<QString> m_usedPaths;
};
