#pragma once

#include "RestRequest.h"

#include <QString>
#include <QStringList>

// The query grammar of the REST interface: select lists, filters, logic trees, order, JSON
// paths. Each reader first checks the text against RestLimits and refuses what exceeds them
// before it reads anything; readers recurse only through parentheses, so never deeper than
// the nesting limit. Malformed text is ApiError "PGRST100".
namespace RestGrammar {

// Refuses text whose parentheses (outside double quotes) nest deeper than the limit.
void checkNesting(const QString &text, const QString &what);

QList<RestSelectItem> select(const QString &text);
// "col", "col->key->>key", "\"odd name\"".
RestField field(const QString &text, const QString &what);
// One "field=[not.]op.value" filter.
RestCondition filter(const RestField &field, const QString &value);
// "or=(...)" / "and=(...)", negated for "not.or" / "not.and".
RestCondition logic(bool isOr, bool negated, const QString &value);
QList<RestOrderTerm> order(const QString &text);
// A comma-separated list of names, each optionally double-quoted ("columns", "on_conflict").
QStringList names(const QString &text, const QString &what);

} // namespace RestGrammar
