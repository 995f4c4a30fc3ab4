/*
 * Builds a request in steps: target and action from path and method, then the profile and Accept
 * headers, the query items, Range, Prefer and last the body. Each query item that is a filter,
 * order or paging value goes to the level its dotted key names; levels are created on first use
 * and the top one exists from the start. Range can only narrow a window already read from limit
 * and offset, and an insert becomes an upsert only once Prefer is known, so these steps cannot
 * move up. A refusal is thrown, so the caller never gets a half-filled request.
 */
#include "RestParser.h"

#include "RestErrors.h"
#include "RestGrammar.h"
#include "RestJsonScan.h"
#include "RestLimits.h"

#include <QRegularExpression>

namespace {

// Text that is no number or exceeds 64 bits fails the conversion, and "-1" converts but fails the
// range test; "0" passes. The error quotes at most 40 characters of the input.
qint64 parseCount(const QString &text, const QString &what)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < 0)
        throw RestErrors::parse(what + QStringLiteral(" (") + text.left(40) + QStringLiteral(")"),
                                QStringLiteral("expected a non-negative integer"));
    return value;
}

// For a function the method only decides how arguments arrive, so each allowed one gives Call. For
// a table, PUT ends in the final throw. Upsert is not returned here: parse() derives it from
// Insert.
RestRequest::Action actionFor(const QByteArray &method, bool call)
{
    if (call) {
        if (method != "GET" && method != "HEAD" && method != "POST")
            throw RestErrors::methodNotAllowed(QStringLiteral("For functions, only GET and POST verbs are allowed"));
        return RestRequest::Action::Call;
    }
    if (method == "GET" || method == "HEAD")
        return RestRequest::Action::Read;
    if (method == "POST")
        return RestRequest::Action::Insert;
    if (method == "PATCH")
        return RestRequest::Action::Update;
    if (method == "DELETE")
        return RestRequest::Action::Delete;
    throw RestErrors::methodNotAllowed(QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromUtf8(method.left(20))));
}

// The Range header narrows the top level's rows, together with limit and offset.
void applyRange(RestLevel &top, const QByteArray &header)
{
    // Eighteen digits fit a signed 64-bit number, so the conversions below cannot overflow. The
    // end may be left open, as in "10-". Other forms, such as "bytes=0-9" or "-5", do not match
    // and leave the level as it was.
    static const QRegularExpression pattern(QStringLiteral("^(?:items=)?\\s*(\\d{1,18})-(\\d{0,18})\\s*$"));
    const QRegularExpressionMatch range = pattern.match(QString::fromLatin1(header));
    if (!range.hasMatch())
        return;
    const qint64 from = range.captured(1).toLongLong();
    const std::optional<qint64> to = range.captured(2).isEmpty() ? std::nullopt : std::optional(range.captured(2).toLongLong());
    // Both ends are inclusive, so "5-5" asks for one row and only a case like "5-3" is refused.
    if (to && *to < from)
        throw RestErrors::rangeNotSatisfiable(from, *to);
    // The result is the overlap of two windows. With offset=5 and limit=10 the query covers rows 5
    // to 14; a Range of 8-20 then gives start 8, end 14 and limit 7.
    const qint64 start = qMax(top.offset, from);
    std::optional<qint64> end; // inclusive
    if (top.limit)
        end = top.offset + *top.limit - 1;
    if (to)
        end = end ? qMin(*end, *to) : *to;
    top.offset = start;
    // Windows that do not meet give a negative length, which becomes limit 0: limit=5 with Range
    // 10-19 computes 4 - 10 + 1 = -5.
    if (end)
        top.limit = qMax<qint64>(0, *end - start + 1);
}

} // namespace

// Splitting comes before decoding, so an encoded "%26" or "%3D" stays part of its value. Items
// keep their order and repeated keys are kept; a key without "=" gets an empty value.
QList<QPair<QString, QString>> RestParser::decodeQuery(const QByteArray &rawQuery)
{
    if (rawQuery.size() > RestLimits::kMaxQueryBytes)
        throw RestErrors::queryTooLong(rawQuery.size(), RestLimits::kMaxQueryBytes);
    QList<QPair<QString, QString>> items;
    for (QByteArray part : rawQuery.split('&')) {
        if (part.isEmpty())
            continue;
        // This has to precede percent-decoding, or a plus sent as "%2B" would turn into a space as
        // well.
        part.replace('+', ' ');
        // Only the first "=" separates: "a=eq.b=c" gives the key "a" and the value "eq.b=c".
        const qsizetype equals = part.indexOf('=');
        const QByteArray key = equals < 0 ? part : part.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : part.mid(equals + 1);
        const QByteArray decodedKey = QByteArray::fromPercentEncoding(key);
        const QByteArray decodedValue = QByteArray::fromPercentEncoding(value);
        // A zero byte would end the text it reaches in the database early.
        if (decodedKey.contains('\0') || decodedValue.contains('\0'))
            throw RestErrors::parse(QStringLiteral("query"), QStringLiteral("a zero byte in the query string"));
        items.append({QString::fromUtf8(decodedKey), QString::fromUtf8(decodedValue)});
    }
    return items;
}

// Within one group, such as return or resolution, the last item wins. Unknown items are skipped,
// and planned or estimated counts set the same flag as exact ones.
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
            else if (item == "missing=null")
                prefer.missingDefault = false;
        }
    }
    return prefer;
}

// The first entry that can be served wins, in the order sent; weights after ";" are dropped.
// "text/html, text/csv;q=0.1, application/json" therefore gives Csv.
RestMedia RestParser::parseAccept(const QByteArray &accept)
{
    if (accept.trimmed().isEmpty())
        return RestMedia::Json;
    for (const QByteArray &entry : accept.split(',')) {
        const QByteArray type = entry.split(';').first().trimmed().toLower();
        if (type == "application/vnd.pgrst.object+json" || type == "application/vnd.pgrst.object")
            return RestMedia::Object;
        if (type == "text/csv")
            return RestMedia::Csv;
        if (type == "application/json" || type == "application/*" || type == "*/*")
            return RestMedia::Json;
    }
    throw RestErrors::mediaNotAvailable(QString::fromUtf8(accept.left(200)));
}

// A bare value such as 5 and a mixed array such as [{"a":1},2] are valid JSON but refused here. An
// empty array passes with zero rows, which the planner turns into a write with nothing to do.
RestPayload RestParser::parsePayload(const QByteArray &body)
{
    if (body.trimmed().isEmpty())
        throw RestErrors::badBody(QStringLiteral("Empty or invalid json"));
    const RestJsonShape shape = RestJsonScan::scan(body, RestLimits::kMaxJsonNesting);
    RestPayload payload;
    payload.json = body;
    payload.isArray = shape.top == RestJsonShape::Top::Array;
    if (shape.top == RestJsonShape::Top::Other || (payload.isArray && !shape.allObjects))
        throw RestErrors::badBody(QStringLiteral("All object keys must match"),
                                  QStringLiteral("The body must be a JSON object or an array of objects"));
    payload.rows = shape.rows;
    payload.keys = shape.keys;
    payload.keysUniform = shape.keysUniform;
    return payload;
}

RestRequest RestParser::parse(const HttpRequest &http)
{
    RestRequest request;
    // The top level has an empty path and must exist before the Range step, even when no query
    // item names it.
    request.levels.append(RestLevel{});

    QString sub = http.subPath;
    // Slashes are stripped before the "rpc/" test, so "/films/" becomes "films" and a bare "rpc/"
    // is read as the table name "rpc".
    while (sub.startsWith('/'))
        sub.remove(0, 1);
    while (sub.endsWith('/'))
        sub.chop(1);
    const bool call = sub.startsWith(QLatin1String("rpc/"));
    request.target = call ? sub.mid(4) : sub;

    const QByteArray &method = http.method;
    request.action = actionFor(method, call);
    request.head = method == "HEAD";
    const bool callByGet = call && method != "POST";

    // Only schema "public" is served; asking for another one must not quietly read public.
    for (const QByteArray &profile : {http.header("accept-profile"), http.header("content-profile")})
        if (!profile.isEmpty() && profile.trimmed() != "public")
            throw RestErrors::schemaNotServed();
    request.media = parseAccept(http.header("accept"));

    // Finds a level by its exact path or appends one. The reference lasts only until the next
    // append, so callers use it within one statement. A path that matches no embedded relation is
    // still stored; the planner refuses it later.
    auto levelFor = [&request](const QStringList &path) -> RestLevel & {
        for (RestLevel &level : request.levels)
            if (level.path == path)
                return level;
        request.levels.append(RestLevel{path, {}, {}, {}, 0});
        return request.levels.last();
    };

    bool selectGiven = false;
    for (const auto &[key, value] : decodeQuery(http.rawQuery)) {
        if (key == QLatin1String("select")) {
            request.select = RestGrammar::select(value);
            selectGiven = true;
            continue;
        }
        if (key == QLatin1String("columns")) {
            request.columns = RestGrammar::names(value, key);
            continue;
        }
        if (key == QLatin1String("on_conflict")) {
            request.onConflict = RestGrammar::names(value, key);
            continue;
        }
        // Skipped here, since it would otherwise be taken for a filter or a function argument.
        if (key == QLatin1String("apikey"))
            continue;
        // The last word says what the item is and the words before it say for which level:
        // "actors.order" gives the path [actors] and the word "order", a plain "order" an empty
        // path.
        QStringList path = key.split('.');
        const QString word = path.takeLast();
        bool negated = false;
        // In "actors.not.or" the "not" belongs to the operator, so it leaves the path, which
        // becomes [actors]. Before any other word it stays a relation name.
        if ((word == QLatin1String("or") || word == QLatin1String("and")) && !path.isEmpty()
            && path.last() == QLatin1String("not")) {
            negated = true;
            path.removeLast();
        }
        if (path.size() > RestLimits::kMaxNesting)
            throw RestErrors::nestedTooDeep(QStringLiteral("the name %1").arg(key.left(200)), RestLimits::kMaxNesting);
        // A repeated order, limit or offset replaces the earlier one, while logic groups and
        // filters add up in the level's conditions.
        if (word == QLatin1String("order")) {
            levelFor(path).order = RestGrammar::order(value);
        } else if (word == QLatin1String("limit")) {
            levelFor(path).limit = parseCount(value, QStringLiteral("limit"));
        } else if (word == QLatin1String("offset")) {
            levelFor(path).offset = parseCount(value, QStringLiteral("offset"));
        } else if (word == QLatin1String("or") || word == QLatin1String("and")) {
            levelFor(path).conditions << RestGrammar::logic(word == QLatin1String("or"), negated, value);
        } else if (callByGet && path.isEmpty()) {
            // Which of the two it is depends on the function's parameters, so the raw pair is kept
            // for RestPlanner::call(). Keys with a path, such as "actors.age", go to the branch
            // below even in a call.
            request.arguments.append({key, value}); // a parameter of the function, or a filter on its rows
        } else {
            const QString what = QStringLiteral("filter (%1)").arg(key.left(200));
            if (word.isEmpty())
                throw RestErrors::parse(what, QStringLiteral("expected a column name"));
            levelFor(path).conditions << RestGrammar::filter(RestGrammar::field(word, what), value);
        }
    }
    if (!selectGiven)
        request.select = RestGrammar::select(QString());

    // Runs after the query loop because it reads the limit and offset set there. Writes and calls
    // by POST ignore the header.
    if (method == "GET" || method == "HEAD")
        applyRange(request.top(), http.header("range"));

    // Prefer may be sent several times, so all its values are gathered first. The comparison is
    // exact: header names must arrive in lower case.
    QList<QByteArray> prefer;
    for (const auto &[name, value] : http.headers)
        if (name == "prefer")
            prefer << value;
    request.prefer = parsePreferences(prefer);

    // A function without arguments may be posted with no body, which then counts as "{}"; a table
    // write with an empty body is refused. Other methods leave the payload unset, and the planner
    // takes that as the mark of a call by GET.
    if (method == "POST" || method == "PATCH") {
        const bool emptyCall = call && http.body.trimmed().isEmpty();
        request.payload = parsePayload(emptyCall ? QByteArray("{}") : http.body);
    }
    if (request.action == RestRequest::Action::Insert && request.prefer.resolution != RestPreferences::Resolution::None)
        request.action = RestRequest::Action::Upsert;
    return request;
}
