/*
 * Parses the query text of a REST request into RestSelectItem, RestCondition, RestField and
 * RestOrderTerm values, without consulting the catalogue. The functions at the end are the entry
 * points: select(), filter() and logic() run checkNesting() first and then hand the text to
 * SelectReader, parseComparison() or parseGroup(). FieldReader is shared by select lists, order
 * terms and tree items; it advances a position owned by its caller, who decides whether what
 * follows is allowed. splitTopLevel() and names() leave quotes in their pieces, and unquoteWhole()
 * removes them afterwards. Refusals are thrown as ApiErrors, so no half-built result is returned.
 */
#include "RestGrammar.h"

#include "RestErrors.h"
#include "RestLimits.h"

#include <QRegularExpression>
#include <QSet>

namespace {

using RestLimits::kMaxListItems;
using RestLimits::kMaxNesting;

// Matched case-sensitively against the text before the first "." or "(", once parseComparison()
// has stripped "not.". An operator added here without a branch there has its value passed on as
// plain text, and one whose name contains "fts" may take an argument in parentheses.
const QSet<QString> kOperators = {
    "eq", "neq", "gt", "gte", "lt", "lte", "like", "ilike", "match", "imatch", "in", "is",
    "isdistinct", "cs", "cd", "ov", "fts", "plfts", "phfts", "wfts",
};

// These choose between two refusals: "amount.sum()" is answered as a disabled aggregate,
// "amount.foo()" as a syntax error.
const QSet<QString> kAggregates = {"count", "sum", "avg", "min", "max"};

// Reads a double-quoted text starting at `pos` (on the opening quote); a backslash escapes
// the next character. Answers the text and leaves `pos` after the closing quote.
QString readQuoted(const QString &text, qsizetype &pos, const QString &what)
{
    QString out;
    ++pos;
    while (pos < text.size()) {
        const QChar c = text.at(pos);
        // A lone backslash at the very end is taken as text; the loop then runs out and the text
        // is refused as unterminated.
        if (c == '\\' && pos + 1 < text.size()) {
            out += text.at(pos + 1);
            pos += 2;
        } else if (c == '"') {
            ++pos;
            return out;
        } else {
            out += c;
            ++pos;
        }
    }
    throw RestErrors::parse(what, QStringLiteral("unterminated quoted text"));
}

// Splits at commas that are outside parentheses and double quotes.
QStringList splitTopLevel(const QString &text, const QString &what)
{
    // The pieces keep their quotes and backslashes, so the caller can still tell a quoted comma
    // from a separator: x,"b,c",(d,e) gives x, "b,c" and (d,e). Empty text gives one empty piece.
    QStringList parts;
    int depth = 0;
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Skips the escaped character, so that \" does not end the quoted text.
            if (c == '\\')
                ++i;
            else if (c == '"')
                quoted = false;
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            // The final balance alone would not do: once parseGroup() has stripped the outer
            // parentheses of (a)(b), the rest is a)(b, which ends at depth 0 but passes through
            // -1.
            if (--depth < 0)
                throw RestErrors::parse(what, QStringLiteral("unexpected \")\""));
        } else if (c == ',' && depth == 0) {
            parts << text.mid(start, i - start);
            start = i + 1;
            if (parts.size() > kMaxListItems)
                throw RestErrors::tooManyItems(what, kMaxListItems);
        }
    }
    if (quoted)
        throw RestErrors::parse(what, QStringLiteral("unterminated quoted text"));
    if (depth != 0)
        throw RestErrors::parse(what, QStringLiteral("unbalanced parentheses"));
    parts << text.mid(start);
    return parts;
}

QString unquoteWhole(const QString &text, const QString &what)
{
    // Text that does not open with a quote is returned unchanged, even with quotes further in.
    // Text that does must end at its closing quote, so "a"b is refused.
    if (!text.startsWith('"'))
        return text;
    qsizetype pos = 0;
    const QString inner = readQuoted(text, pos, what);
    if (pos != text.size())
        throw RestErrors::parse(what, QStringLiteral("unexpected text after a quoted value"));
    return inner;
}

QStringList parseList(const QString &text, const QString &what)
{
    if (!text.startsWith('(') || !text.endsWith(')') || text.size() < 2)
        throw RestErrors::parse(what, QStringLiteral("a list must be written (a,b,c)"));
    const QString inner = text.mid(1, text.size() - 2);
    QStringList values;
    // Without this return splitTopLevel() would turn "()" into one empty value. "(,)" does give
    // two empty values.
    if (inner.isEmpty())
        return values;
    // Trimming comes before unquoting, so spaces around an item go while spaces inside its quotes
    // stay.
    for (const QString &item : splitTopLevel(inner, what))
        values << unquoteWhole(item.trimmed(), what);
    return values;
}

// A leading minus is allowed: "-1" is an index, "1a" and "-" are not.
bool isIndex(const QString &key)
{
    static const QRegularExpression digits(QStringLiteral("^-?[0-9]+$"));
    return digits.match(key).hasMatch();
}

// A field: a name, then "->key" / "->>key" steps. `stops` end the field where the grammar
// around it continues (select lists stop at ",()!:" and "::").
class FieldReader {
public:
    FieldReader(const QString &text, qsizetype &pos, const QString &what, const QString &stops)
        : m_text(text), m_pos(pos), m_what(what), m_stops(stops) {}

    RestField read()
    {
        RestField field;
        field.column = name(QStringLiteral("a column name"));
        // at("->") is also true for "->>", so the loop takes both and asText tells them apart. In
        // data->items->0->>name the column is data, and the steps are items, 0 as an index, and
        // name as text.
        while (at("->")) {
            if (field.path.size() >= RestLimits::kMaxPathSteps)
                throw RestErrors::parse(m_what, QStringLiteral("a JSON path longer than %1 steps").arg(RestLimits::kMaxPathSteps));
            RestPathStep step;
            step.asText = at("->>");
            m_pos += step.asText ? 3 : 2;
            // Must be noted before name() moves past the quotes: ->0 is an index, while ->"0" is a
            // key that happens to be a digit.
            const bool quoted = m_pos < m_text.size() && m_text.at(m_pos) == '"';
            step.key = name(QStringLiteral("a JSON key"));
            step.isIndex = !quoted && isIndex(step.key);
            field.path << step;
        }
        return field;
    }

private:
    bool at(const char *token) const { return QStringView(m_text).mid(m_pos).startsWith(QLatin1String(token)); }

    QString name(const QString &expected)
    {
        if (m_pos < m_text.size() && m_text.at(m_pos) == '"')
            return readQuoted(m_text, m_pos, m_what);
        const qsizetype start = m_pos;
        // The test is for the whole arrow, so a lone "-" stays in the name. A quote inside a bare
        // name ends it too; the caller then meets a character it does not accept and refuses the
        // text.
        while (m_pos < m_text.size() && !m_stops.contains(m_text.at(m_pos)) && !at("->") && m_text.at(m_pos) != '"')
            ++m_pos;
        const QString text = m_text.mid(start, m_pos - start).trimmed();
        if (text.isEmpty())
            throw RestErrors::parse(m_what, QStringLiteral("expected %1 at position %2").arg(expected).arg(m_pos + 1));
        return text;
    }

    // Text, position and label belong to the caller and must outlive the reader. On return m_pos
    // stands just after the field, which is how the caller knows where to go on.
    const QString &m_text;
    qsizetype &m_pos;
    const QString &m_what;
    QString m_stops;
};

// The select list reader: items separated by commas, embedded lists in parentheses.
class SelectReader {
public:
    // The label in error messages is cut to 200 characters, while the positions they report count
    // from the start of the full text.
    explicit SelectReader(const QString &text) : m_text(text), m_what(QStringLiteral("select (%1)").arg(text.left(200))) {}

    QList<RestSelectItem> readAll()
    {
        QList<RestSelectItem> items = readItems(0);
        if (m_pos != m_text.size())
            fail(QStringLiteral("unexpected \"%1\"").arg(m_text.at(m_pos)));
        return items;
    }

private:
    [[noreturn]] void fail(const QString &details) const
    {
        throw RestErrors::parse(m_what, details + QStringLiteral(" at position %1").arg(m_pos + 1));
    }
    bool at(const char *token) const { return QStringView(m_text).mid(m_pos).startsWith(QLatin1String(token)); }
    void skipSpaces()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }

    QList<RestSelectItem> readItems(int depth)
    {
        // Depth 0 is the select list itself; each embedded list adds one.
        if (depth > kMaxNesting)
            throw RestErrors::nestedTooDeep(m_what, kMaxNesting);
        QList<RestSelectItem> items;
        skipSpaces();
        if (depth > 0 && at(")"))
            return items; // "rel()": no columns of the relation
        // After an item comes a comma or the end of the list, so a trailing comma as in "a," fails
        // in readItem() for want of a name. On ")" the position stays put, for readEmbedded() to
        // consume. The item limit holds for each list separately, not for the whole tree.
        for (;;) {
            if (items.size() >= kMaxListItems)
                throw RestErrors::tooManyItems(m_what, kMaxListItems);
            items << readItem(depth);
            skipSpaces();
            if (m_pos >= m_text.size() || (depth > 0 && at(")")))
                return items;
            if (!at(","))
                fail(QStringLiteral("expected \",\""));
            ++m_pos;
        }
    }

    RestField readField()
    {
        skipSpaces();
        // The "." stop leaves "col.sum()" for readItem() to recognise, and the ":" stop serves
        // both the alias and the "::" cast. A quoted name may contain any of the stops.
        RestField field = FieldReader(m_text, m_pos, m_what, QStringLiteral(",()!:.")).read();
        skipSpaces();
        return field;
    }

    // Reads casts and aggregate names. It takes no quotes, so a cast consists of letters, digits
    // and underscores, and whatever follows is left for readItems() to judge.
    QString readWord()
    {
        skipSpaces();
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && (m_text.at(m_pos).isLetterOrNumber() || m_text.at(m_pos) == '_'))
            ++m_pos;
        if (m_pos == start)
            fail(QStringLiteral("expected a name"));
        return m_text.mid(start, m_pos - start);
    }

    // "!hint", "!inner", "!left" after a relation name.
    void readMarks(RestSelectItem &item)
    {
        // Marks may come in any order. "left" changes nothing, and of several hints the last is
        // kept: orders!fk_a!inner(id) sets the hint fk_a and inner.
        while (at("!")) {
            ++m_pos;
            const QString mark = readField().column;
            if (mark == QLatin1String("inner"))
                item.inner = true;
            else if (mark != QLatin1String("left"))
                item.hint = mark;
        }
    }

    void readEmbedded(RestSelectItem &item, int depth)
    {
        if (!at("("))
            fail(QStringLiteral("expected \"(\" after a relation"));
        ++m_pos;
        item.kind = RestSelectItem::Kind::Embed;
        // readItems() comes back with the position on ")" or at the end of the text; the check
        // below refuses the latter.
        item.children = readItems(depth + 1);
        if (!at(")"))
            fail(QStringLiteral("expected \")\""));
        ++m_pos;
    }

    RestSelectItem readItem(int depth)
    {
        RestSelectItem item;
        skipSpaces();
        if (at("*")) {
            ++m_pos;
            item.kind = RestSelectItem::Kind::Star;
            return item;
        }
        // Has to come before readField(), where "." is a stop and the name would come out empty.
        // For the same reason an alias in front of a spread is refused.
        if (at("...")) {
            m_pos += 3;
            item.spread = true;
            item.relation = readField().column;
            readMarks(item);
            readEmbedded(item, depth);
            return item;
        }
        RestField field = readField();
        // The first name turns out to be an alias and the real field follows: total:amount::text
        // gives the alias total, the column amount and the cast text. Excluding "::" keeps
        // amount::text from being read as an alias.
        if (at(":") && !at("::")) {
            ++m_pos;
            if (field.hasPath())
                fail(QStringLiteral("an alias cannot have a JSON path"));
            item.alias = field.column;
            field = readField();
        }
        if (at("(") || at("!")) {
            if (field.hasPath())
                fail(QStringLiteral("a relation cannot have a JSON path"));
            item.relation = field.column;
            readMarks(item);
            // Checked before readEmbedded(), which would accept "count()" as a relation with no
            // columns.
            if (item.relation == QLatin1String("count") && at("()"))
                throw RestErrors::aggregatesDisabled();
            readEmbedded(item, depth);
            skipSpaces();
            if (at("::"))
                fail(QStringLiteral("an embedded relation cannot be cast"));
            return item;
        }
        if (at(".")) {
            // "col.sum()": an aggregate; only the plain row count is served.
            ++m_pos;
            const QString function = readWord();
            if (kAggregates.contains(function) && at("()"))
                throw RestErrors::aggregatesDisabled();
            fail(QStringLiteral("unexpected \".%1\"").arg(function));
        }
        item.kind = RestSelectItem::Kind::Column;
        item.field = field;
        if (at("::")) {
            m_pos += 2;
            item.cast = readWord();
            skipSpaces();
        }
        // An alias makes no difference, so n:count is a count too, while count::text and count->a
        // stay columns.
        if (!field.hasPath() && field.column == QLatin1String("count") && item.cast.isEmpty())
            item.kind = RestSelectItem::Kind::Count; // the planner keeps it a column where one is named so
        return item;
    }

    const QString &m_text;
    QString m_what;
    qsizetype m_pos = 0;
};

// "[not.]op[(argument)].value" applied to `field`. Values inside logic trees may be quoted.
RestCondition parseComparison(const RestField &field, QString text, bool inTree)
{
    const QString what = QStringLiteral("filter (%1)").arg(text.left(200));
    RestCondition condition;
    condition.field = field;
    // One "not." is taken; a second would be read as the operator and refused as unknown.
    if (text.startsWith(QLatin1String("not."))) {
        condition.negated = true;
        text = text.mid(4);
    }
    qsizetype pos = 0;
    // The operator ends at the first "." or "(". Later dots belong to the value: eq.1.5 gives the
    // operator eq and the value 1.5.
    while (pos < text.size() && text.at(pos) != '.' && text.at(pos) != '(')
        ++pos;
    condition.op = text.left(pos);
    if (!kOperators.contains(condition.op))
        throw RestErrors::parse(what, QStringLiteral("unknown operator \"%1\"").arg(condition.op.left(40)));
    if (pos < text.size() && text.at(pos) == '(') {
        // wfts(english).cat gives the operator wfts, the argument english and the value cat.
        // Testing for "fts" covers fts, plfts, phfts and wfts.
        const qsizetype close = text.indexOf(')', pos);
        if (close < 0 || !condition.op.contains(QLatin1String("fts")))
            throw RestErrors::parse(what, QStringLiteral("only text search operators take an argument"));
        condition.opArgument = text.mid(pos + 1, close - pos - 1);
        pos = close + 1;
    }
    if (pos >= text.size() || text.at(pos) != '.')
        throw RestErrors::parse(what, QStringLiteral("expected \".\" and a value after the operator"));
    QString value = text.mid(pos + 1);

    // parseList() unquotes each item itself, so this returns before the unquoting below and fills
    // values instead of value.
    if (condition.op == QLatin1String("in")) {
        condition.values = parseList(value, what);
        return condition;
    }
    if (condition.op == QLatin1String("is")) {
        // Lowered before the lookup, so is.NULL and is.null give the same condition.
        const QString lowered = value.toLower();
        static const QSet<QString> allowed = {"null", "not_null", "true", "false", "unknown"};
        if (!allowed.contains(lowered))
            throw RestErrors::parse(what, QStringLiteral("\"is\" takes null, not_null, true, false or unknown"));
        condition.value = lowered;
        return condition;
    }
    // In a tree, commas and parentheses delimit the items, so a value holding them is written in
    // quotes, which come off here. In a plain filter the quotes are part of the value.
    if (inTree)
        value = unquoteWhole(value, what);
    // Done after unquoting, so a star inside quotes is replaced as well: like.a*b looks for a%b.
    // match and imatch keep their stars.
    if (condition.op == QLatin1String("like") || condition.op == QLatin1String("ilike"))
        value.replace('*', '%');
    condition.value = value;
    return condition;
}

// Declared ahead because groups and their items call each other: parseGroup() reads items through
// parseTreeItem(), which comes back here for a nested group.
RestCondition parseGroup(bool isOr, bool negated, const QString &value, int depth);

// One item of a logic tree: a nested group or "field.op.value".
RestCondition parseTreeItem(const QString &item, int depth)
{
    // "not." is stripped from this view alone; item stays whole for the plain condition further
    // down.
    QStringView rest(item);
    bool negated = false;
    if (rest.startsWith(QLatin1String("not."))) {
        negated = true;
        rest = rest.mid(4);
    }
    for (const char *word : {"or(", "and("}) {
        // Taking one character less than the word keeps its "(", which parseGroup() expects:
        // not.or(a.eq.1,b.eq.2) passes on (a.eq.1,b.eq.2) with isOr and negated set.
        if (rest.startsWith(QLatin1String(word)) && rest.endsWith(')'))
            return parseGroup(word[0] == 'o', negated, rest.mid(qstrlen(word) - 1).toString(), depth + 1);
    }
    const QString what = QStringLiteral("logic tree item (%1)").arg(item.left(200));
    qsizetype pos = 0;
    // Reads from the whole item, so a plain condition is negated after its column, as in
    // a.not.eq.1. In not.a.eq.1 the column would be "not" and the operator "a", which is refused.
    const RestField field = FieldReader(item, pos, what, QStringLiteral(".,()")).read();
    if (pos >= item.size() || item.at(pos) != '.')
        throw RestErrors::parse(what, QStringLiteral("expected column.operator.value"));
    return parseComparison(field, item.mid(pos + 1), true);
}

RestCondition parseGroup(bool isOr, bool negated, const QString &value, int depth)
{
    const QString what = QStringLiteral("logic tree (%1)").arg(value.left(200));
    if (depth > kMaxNesting)
        throw RestErrors::nestedTooDeep(what, kMaxNesting);
    // Three characters are the least a group can have, so "()" is refused as a group without
    // conditions.
    if (!value.startsWith('(') || !value.endsWith(')') || value.size() < 3)
        throw RestErrors::parse(what, QStringLiteral("expected \"(\" and a list of conditions"));
    RestCondition condition;
    condition.kind = isOr ? RestCondition::Kind::Or : RestCondition::Kind::And;
    condition.negated = negated;
    for (const QString &item : splitTopLevel(value.mid(1, value.size() - 2), what)) {
        if (item.trimmed().isEmpty())
            throw RestErrors::parse(what, QStringLiteral("empty condition"));
        condition.children << parseTreeItem(item.trimmed(), depth);
    }
    return condition;
}

} // namespace

namespace RestGrammar {

// A single pass without recursion, run before the readers that do recurse. Balance and closing
// quotes are not judged here, since a plain filter value may well hold a lone ")".
void checkNesting(const QString &text, const QString &what)
{
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '(' && ++depth > kMaxNesting) {
            throw RestErrors::nestedTooDeep(what, kMaxNesting);
        } else if (c == ')') {
            --depth;
        }
    }
}

QList<RestSelectItem> select(const QString &text)
{
    // A blank select means every column, as "*" does.
    if (text.trimmed().isEmpty()) {
        RestSelectItem star;
        star.kind = RestSelectItem::Kind::Star;
        return {star};
    }
    checkNesting(text, QStringLiteral("select"));
    return SelectReader(text).readAll();
}

RestField field(const QString &text, const QString &what)
{
    // With no stops, all text up to an arrow or a quote belongs to the name, dots and commas
    // included. A caller that gives those a meaning splits at them first, as order() does.
    qsizetype pos = 0;
    RestField field = FieldReader(text, pos, what, QString()).read();
    if (pos != text.size())
        throw RestErrors::parse(what, QStringLiteral("unexpected text after the column"));
    return field;
}

RestCondition filter(const RestField &field, const QString &value)
{
    checkNesting(value, QStringLiteral("filter"));
    return parseComparison(field, value, false);
}

RestCondition logic(bool isOr, bool negated, const QString &value)
{
    checkNesting(value, QStringLiteral("logic tree"));
    // The outermost parentheses are level 1, the same count that checkNesting() keeps.
    return parseGroup(isOr, negated, value, 1);
}

QList<RestOrderTerm> order(const QString &text)
{
    const QString what = QStringLiteral("order (%1)").arg(text.left(200));
    QList<RestOrderTerm> terms;
    const QStringList parts = text.split(',');
    if (parts.size() > kMaxListItems)
        throw RestErrors::tooManyItems(what, kMaxListItems);
    for (const QString &part : parts) {
        // a->>b.desc.nullslast becomes the field text a->>b and the words desc and nullslast. An
        // empty part, as in "a,,b", leaves no field text and is refused below.
        QStringList words = part.trimmed().split('.');
        const QString fieldText = words.takeFirst().trimmed();
        // Parentheses have to be caught here, because field() would take them as part of the name.
        if (fieldText.isEmpty() || fieldText.contains('(') || fieldText.contains(')'))
            throw RestErrors::parse(what, QStringLiteral("expected a column name"));
        RestOrderTerm term;
        term.field = field(fieldText, what);
        bool directionSeen = false;
        for (const QString &word : words) {
            // The direction may stand before or after the nulls word, so a.nullsfirst.desc is as
            // good as a.desc.nullsfirst, but a second direction is refused.
            if (!directionSeen && (word == QLatin1String("asc") || word == QLatin1String("desc"))) {
                term.descending = word == QLatin1String("desc");
                directionSeen = true;
            } else if (!term.nullsFirst && word == QLatin1String("nullsfirst")) {
                term.nullsFirst = true;
            } else if (!term.nullsFirst && word == QLatin1String("nullslast")) {
                term.nullsFirst = false;
            } else {
                throw RestErrors::parse(what, QStringLiteral("unexpected \"%1\"").arg(word.left(40)));
            }
        }
        terms << term;
    }
    return terms;
}

QStringList names(const QString &text, const QString &what)
{
    // Commas outside double quotes separate the names; anything else is part of a name, which
    // the catalogue then knows or not.
    QStringList list;
    // Collects the name with its quotes, which unquoteWhole() needs in order to see that it was
    // quoted.
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == ',' && !quoted) {
            list << unquoteWhole(current.trimmed(), what);
            current.clear();
            if (list.size() > kMaxListItems)
                throw RestErrors::tooManyItems(what, kMaxListItems);
            continue;
        }
        current += c;
        // Copies the backslash together with the next character, so that \" does not end the
        // quotes here; unquoteWhole() resolves the escape later.
        if (quoted && c == '\\' && i + 1 < text.size())
            current += text.at(++i);
        else if (c == '"')
            quoted = !quoted;
    }
    // The last name has no comma after it. Empty text therefore gives a list of one empty name,
    // and a name that opens with a quote but does not close it is refused.
    list << unquoteWhole(current.trimmed(), what);
    return list;
}

} // namespace RestGrammar
