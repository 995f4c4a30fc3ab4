#include "RestParser.h"

#include "RestErrors.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace {

const QSet<QString> kOperators = {
    "eq", "neq", "gt", "gte", "lt", "lte", "like", "ilike", "match", "imatch", "in", "is",
    "isdistinct", "cs", "cd", "ov", "fts", "plfts", "phfts", "wfts",
};

// Reads a double-quoted text starting at `pos` (on the opening quote); a backslash escapes
// the next character. Answers the text and leaves `pos` after the closing quote.
QString readQuoted(const QString &text, int &pos, const QString &what)
{
    QString out;
    ++pos;
    while (pos < text.size()) {
        const QChar c = text.at(pos);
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
    QStringList parts;
    int depth = 0;
    bool quoted = false;
    QString current;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            current += c;
            if (c == '\\' && i + 1 < text.size())
                current += text.at(++i);
            else if (c == '"')
                quoted = false;
            continue;
        }
        if (c == '"')
            quoted = true;
        else if (c == '(')
            ++depth;
        else if (c == ')' && --depth < 0)
            throw RestErrors::parse(what, QStringLiteral("unexpected \")\""));
        if (c == ',' && depth == 0) {
            parts << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (quoted)
        throw RestErrors::parse(what, QStringLiteral("unterminated quoted text"));
    if (depth != 0)
        throw RestErrors::parse(what, QStringLiteral("unbalanced parentheses"));
    parts << current;
    return parts;
}

QString unquoteWhole(const QString &text, const QString &what)
{
    if (!text.startsWith('"'))
        return text;
    int pos = 0;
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
    if (inner.isEmpty())
        return values;
    for (const QString &item : splitTopLevel(inner, what))
        values << unquoteWhole(item.trimmed(), what);
    return values;
}

qint64 parseCount(const QString &text, const QString &what)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < 0)
        throw RestErrors::parse(what + QStringLiteral(" (") + text + QStringLiteral(")"),
                                QStringLiteral("expected a non-negative integer"));
    return value;
}

// The select list reader: items separated by commas, embedded lists in parentheses.
class SelectReader {
public:
    explicit SelectReader(const QString &text) : m_text(text) {}

    QList<RestSelectItem> readAll()
    {
        QList<RestSelectItem> items = readItems(false);
        if (m_pos != m_text.size())
            fail(QStringLiteral("unexpected \"%1\"").arg(m_text.at(m_pos)));
        return items;
    }

private:
    [[noreturn]] void fail(const QString &details) const
    {
        throw RestErrors::parse(QStringLiteral("select (%1)").arg(m_text),
                                details + QStringLiteral(" at position %1").arg(m_pos + 1));
    }
    bool at(const char *token) const { return m_text.mid(m_pos).startsWith(QLatin1String(token)); }
    void skipSpaces()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }

    QList<RestSelectItem> readItems(bool nested)
    {
        QList<RestSelectItem> items;
        skipSpaces();
        if (nested && at(")"))
            return items; // "rel()": no columns of the relation
        for (;;) {
            items << readItem();
            skipSpaces();
            if (m_pos >= m_text.size() || (nested && at(")")))
                return items;
            if (!at(","))
                fail(QStringLiteral("expected \",\""));
            ++m_pos;
        }
    }

    QString readName()
    {
        skipSpaces();
        if (at("\"")) {
            const QString name = readQuoted(m_text, m_pos, QStringLiteral("select (%1)").arg(m_text));
            skipSpaces();
            return name;
        }
        const int start = m_pos;
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos);
            if (c == ',' || c == '(' || c == ')' || c == ':' || c == '!' || c == '"' || at("->"))
                break;
            ++m_pos;
        }
        const QString name = m_text.mid(start, m_pos - start).trimmed();
        if (name.isEmpty())
            fail(QStringLiteral("expected a name"));
        if (name.startsWith(QLatin1String("...")))
            fail(QStringLiteral("spread relations are not supported"));
        return name;
    }

    RestSelectItem readItem()
    {
        RestSelectItem item;
        skipSpaces();
        if (at("*")) {
            ++m_pos;
            item.kind = RestSelectItem::Kind::Star;
            return item;
        }
        item.name = readName();
        if (at(":") && !at("::")) {
            ++m_pos;
            item.alias = item.name;
            item.name = readName();
        }
        if (at("->"))
            fail(QStringLiteral("JSON paths are not supported"));
        if (at("::")) {
            m_pos += 2;
            item.cast = readName();
        }
        bool embedMarks = false;
        while (at("!")) {
            ++m_pos;
            const QString mark = readName();
            embedMarks = true;
            if (mark == QLatin1String("inner"))
                item.inner = true;
            else if (mark != QLatin1String("left"))
                item.hint = mark;
        }
        skipSpaces();
        if (at("(")) {
            if (!item.cast.isEmpty())
                fail(QStringLiteral("an embedded relation cannot be cast"));
            ++m_pos;
            item.kind = RestSelectItem::Kind::Embed;
            item.children = readItems(true);
            if (!at(")"))
                fail(QStringLiteral("expected \")\""));
            ++m_pos;
        } else if (embedMarks) {
            fail(QStringLiteral("expected \"(\" after a relationship hint"));
        }
        return item;
    }

    const QString &m_text;
    int m_pos = 0;
};

// "[not.]op[(argument)].value" applied to `column`. Values inside logic trees may be quoted.
RestCondition parseComparison(const QString &column, QString text, bool inTree)
{
    const QString what = QStringLiteral("filter (%1)").arg(text);
    RestCondition condition;
    condition.column = column;
    if (text.startsWith(QLatin1String("not."))) {
        condition.negated = true;
        text = text.mid(4);
    }
    int pos = 0;
    while (pos < text.size() && text.at(pos) != '.' && text.at(pos) != '(')
        ++pos;
    condition.op = text.left(pos);
    if (!kOperators.contains(condition.op))
        throw RestErrors::parse(what, QStringLiteral("unknown operator \"%1\"").arg(condition.op));
    if (pos < text.size() && text.at(pos) == '(') {
        const int close = text.indexOf(')', pos);
        if (close < 0 || !condition.op.contains(QLatin1String("fts")))
            throw RestErrors::parse(what, QStringLiteral("only text search operators take an argument"));
        condition.opArgument = text.mid(pos + 1, close - pos - 1);
        pos = close + 1;
    }
    if (pos >= text.size() || text.at(pos) != '.')
        throw RestErrors::parse(what, QStringLiteral("expected \".\" and a value after the operator"));
    QString value = text.mid(pos + 1);

    if (condition.op == QLatin1String("in")) {
        condition.values = parseList(value, what);
        return condition;
    }
    if (condition.op == QLatin1String("is")) {
        const QString lowered = value.toLower();
        static const QSet<QString> allowed = {"null", "not_null", "true", "false", "unknown"};
        if (!allowed.contains(lowered))
            throw RestErrors::parse(what, QStringLiteral("\"is\" takes null, not_null, true, false or unknown"));
        condition.value = lowered;
        return condition;
    }
    if (inTree)
        value = unquoteWhole(value, what);
    if (condition.op == QLatin1String("like") || condition.op == QLatin1String("ilike"))
        value.replace('*', '%');
    condition.value = value;
    return condition;
}

RestCondition parseTreeItem(const QString &item)
{
    static const QRegularExpression group(QStringLiteral("^(not\\.)?(and|or)\\((.*)\\)$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = group.match(item);
    if (match.hasMatch())
        return RestParser::parseLogic(match.captured(2) == QLatin1String("or"), !match.captured(1).isEmpty(),
                                      QLatin1Char('(') + match.captured(3) + QLatin1Char(')'));
    const int dot = item.indexOf('.');
    if (dot <= 0)
        throw RestErrors::parse(QStringLiteral("logic tree item (%1)").arg(item),
                                QStringLiteral("expected column.operator.value"));
    return parseComparison(item.left(dot).trimmed(), item.mid(dot + 1), true);
}

} // namespace

QList<QPair<QString, QString>> RestParser::decodeQuery(const QByteArray &rawQuery)
{
    QList<QPair<QString, QString>> items;
    for (QByteArray part : rawQuery.split('&')) {
        if (part.isEmpty())
            continue;
        part.replace('+', ' ');
        const int equals = part.indexOf('=');
        const QByteArray key = equals < 0 ? part : part.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : part.mid(equals + 1);
        items.append({QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return items;
}

QList<RestSelectItem> RestParser::parseSelect(const QString &text)
{
    if (text.trimmed().isEmpty())
        return {RestSelectItem{RestSelectItem::Kind::Star, {}, {}, {}, {}, false, {}}};
    return SelectReader(text).readAll();
}

RestCondition RestParser::parseFilter(const QString &column, const QString &value)
{
    return parseComparison(column, value, false);
}

RestCondition RestParser::parseLogic(bool isOr, bool negated, const QString &value)
{
    const QString what = QStringLiteral("logic tree (%1)").arg(value);
    if (!value.startsWith('(') || !value.endsWith(')') || value.size() < 3)
        throw RestErrors::parse(what, QStringLiteral("expected \"(\" and a list of conditions"));
    RestCondition condition;
    condition.kind = isOr ? RestCondition::Kind::Or : RestCondition::Kind::And;
    condition.negated = negated;
    for (const QString &item : splitTopLevel(value.mid(1, value.size() - 2), what)) {
        if (item.trimmed().isEmpty())
            throw RestErrors::parse(what, QStringLiteral("empty condition"));
        condition.children << parseTreeItem(item.trimmed());
    }
    return condition;
}

QList<RestOrderTerm> RestParser::parseOrder(const QString &text)
{
    QList<RestOrderTerm> terms;
    for (const QString &part : text.split(',')) {
        const QString what = QStringLiteral("order (%1)").arg(text);
        QStringList words = part.trimmed().split('.');
        RestOrderTerm term;
        term.column = words.takeFirst().trimmed();
        if (term.column.isEmpty() || term.column.contains('(') || term.column.contains("->"))
            throw RestErrors::parse(what, QStringLiteral("expected a column name"));
        bool directionSeen = false;
        for (const QString &word : words) {
            if (!directionSeen && (word == QLatin1String("asc") || word == QLatin1String("desc"))) {
                term.descending = word == QLatin1String("desc");
                directionSeen = true;
            } else if (!term.nullsFirst && word == QLatin1String("nullsfirst")) {
                term.nullsFirst = true;
            } else if (!term.nullsFirst && word == QLatin1String("nullslast")) {
                term.nullsFirst = false;
            } else {
                throw RestErrors::parse(what, QStringLiteral("unexpected \"%1\"").arg(word));
            }
        }
        terms << term;
    }
    return terms;
}

RestPreferences RestParser::parsePreferences(const QList<QByteArray> &preferHeaders)
{
    RestPreferences prefer;
    for (const QByteArray &header : preferHeaders) {
        for (const QByteArray &raw : header.split(',')) {
            const QByteArray item = raw.trimmed();
            if (item == "return=representation")
                prefer.returning = RestPreferences::Return::Representation;
            else if (item == "return=minimal")
                prefer.returning = RestPreferences::Return::Minimal;
            else if (item == "return=headers-only")
                prefer.returning = RestPreferences::Return::HeadersOnly;
            else if (item == "count=exact" || item == "count=planned" || item == "count=estimated")
                prefer.countExact = true;
            else if (item == "resolution=merge-duplicates")
                prefer.resolution = RestPreferences::Resolution::MergeDuplicates;
            else if (item == "resolution=ignore-duplicates")
                prefer.resolution = RestPreferences::Resolution::IgnoreDuplicates;
            else if (item == "missing=default")
                prefer.missingDefault = true;
        }
    }
    return prefer;
}

bool RestParser::isReservedKey(const QString &key)
{
    static const QSet<QString> reserved = {"select", "order", "limit", "offset", "columns", "on_conflict", "apikey",
                                           "or", "and", "not.or", "not.and"};
    return reserved.contains(key);
}

RestRequest RestParser::parse(const HttpRequest &http)
{
    RestRequest request;
    request.levels.append(RestLevel{});

    QString sub = http.subPath;
    while (sub.startsWith('/'))
        sub.remove(0, 1);
    while (sub.endsWith('/'))
        sub.chop(1);
    const bool call = sub.startsWith(QLatin1String("rpc/"));
    request.target = call ? sub.mid(4) : sub;

    const QByteArray &method = http.method;
    request.head = method == "HEAD";
    if (call) {
        if (method != "GET" && method != "HEAD" && method != "POST")
            throw RestErrors::methodNotAllowed(QStringLiteral("For functions, only GET and POST verbs are allowed"));
        request.action = RestRequest::Action::Call;
    } else if (method == "GET" || method == "HEAD") {
        request.action = RestRequest::Action::Read;
    } else if (method == "POST") {
        request.action = RestRequest::Action::Insert;
    } else if (method == "PATCH") {
        request.action = RestRequest::Action::Update;
    } else if (method == "DELETE") {
        request.action = RestRequest::Action::Delete;
    } else {
        throw RestErrors::methodNotAllowed(QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromUtf8(method)));
    }
    const bool callByGet = call && method != "POST";

    auto levelFor = [&request](const QStringList &path) -> RestLevel & {
        for (RestLevel &level : request.levels)
            if (level.path == path)
                return level;
        request.levels.append(RestLevel{path, {}, {}, {}, 0});
        return request.levels.last();
    };

    for (const auto &[key, value] : decodeQuery(http.rawQuery)) {
        if (key == QLatin1String("select")) {
            request.select = parseSelect(value);
            request.selectGiven = true;
            continue;
        }
        if (key == QLatin1String("columns") || key == QLatin1String("on_conflict")) {
            QStringList names;
            for (const QString &name : value.split(','))
                names << unquoteWhole(name.trimmed(), key);
            (key == QLatin1String("columns") ? request.columns : request.onConflict) = names;
            continue;
        }
        if (key == QLatin1String("apikey"))
            continue;
        QStringList path = key.split('.');
        const QString word = path.takeLast();
        bool negated = false;
        if ((word == QLatin1String("or") || word == QLatin1String("and")) && !path.isEmpty()
            && path.last() == QLatin1String("not")) {
            negated = true;
            path.removeLast();
        }
        if (word == QLatin1String("order")) {
            levelFor(path).order = parseOrder(value);
        } else if (word == QLatin1String("limit")) {
            levelFor(path).limit = parseCount(value, QStringLiteral("limit"));
        } else if (word == QLatin1String("offset")) {
            levelFor(path).offset = parseCount(value, QStringLiteral("offset"));
        } else if (word == QLatin1String("or") || word == QLatin1String("and")) {
            levelFor(path).conditions << parseLogic(word == QLatin1String("or"), negated, value);
        } else if (callByGet && path.isEmpty()) {
            request.arguments.append({key, value}); // a parameter of the function, or a filter on its rows
        } else {
            if (word.isEmpty())
                throw RestErrors::parse(QStringLiteral("filter (%1)").arg(key), QStringLiteral("expected a column name"));
            levelFor(path).conditions << parseFilter(word, value);
        }
    }

    // The Range header narrows the top level's rows, together with limit and offset.
    static const QRegularExpression rangePattern(QStringLiteral("^(?:items=)?\\s*(\\d+)-(\\d*)\\s*$"));
    const QRegularExpressionMatch range = rangePattern.match(QString::fromLatin1(http.header("range")));
    if (range.hasMatch() && (method == "GET" || method == "HEAD")) {
        const qint64 from = range.captured(1).toLongLong();
        const std::optional<qint64> to = range.captured(2).isEmpty() ? std::nullopt
                                                                      : std::optional(range.captured(2).toLongLong());
        if (to && *to < from)
            throw RestErrors::rangeNotSatisfiable(from, *to);
        RestLevel &top = request.top();
        const qint64 start = qMax(top.offset, from);
        std::optional<qint64> end; // inclusive
        if (top.limit)
            end = top.offset + *top.limit - 1;
        if (to)
            end = end ? qMin(*end, *to) : *to;
        top.offset = start;
        if (end)
            top.limit = qMax<qint64>(0, *end - start + 1);
    }

    // Only schema "public" is served; asking for another one must not quietly read public.
    for (const QByteArray &profile : {http.header("accept-profile"), http.header("content-profile")})
        if (!profile.isEmpty() && profile.trimmed() != "public")
            throw ApiError(406, "PGRST106", QStringLiteral("The schema must be one of the following: public"));

    request.singleObject = http.header("accept").contains("application/vnd.pgrst.object+json");
    QList<QByteArray> prefer;
    for (const auto &[name, value] : http.headers)
        if (name == "prefer")
            prefer << value;
    request.prefer = parsePreferences(prefer);

    if (method == "POST" || method == "PATCH") {
        request.body = http.body;
        if (call && http.body.trimmed().isEmpty())
            request.body = QByteArray("{}");
    }
    if (request.action == RestRequest::Action::Insert && request.prefer.resolution != RestPreferences::Resolution::None)
        request.action = RestRequest::Action::Upsert;
    if (!request.selectGiven)
        request.select = parseSelect(QString());
    return request;
}
