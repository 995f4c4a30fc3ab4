/*
 * Collects a table query or function call step by step and turns it into one HTTP request and a
 * typed result. The chained calls only record state: the kind of request, its body, the wanted row
 * shape and a list of URL parameters. Nothing is sent until execute() or data(), which pass a copy
 * of the builder to run(). There method(), path(), queryItems(), headers() and body() are derived
 * from that state, so the last setting of a kind, count or shape decides.
 */
#include "QueryBuilder.h"

#include "BackendClient.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

namespace {

// Asks the REST interface for one bare object instead of an array of rows.
const QByteArray objectMime = "application/vnd.pgrst.object+json";

// A filter value as the REST interface reads it.
QString valueText(const QVariant &value)
{
    // Checked before the type, because a null variant can still carry one, such as a null QString.
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        // The shortest text that reads back as the same double, so 0.1 is sent as "0.1".
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDateTime:
        // Converting to UTC makes the text end in "Z", so the instant does not depend on the
        // machine's time zone.
        return value.toDateTime().toUTC().toString(Qt::ISODateWithMs);
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QUuid:
        return value.toUuid().toString(QUuid::WithoutBraces);
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

// One member of an "in.(...)" list: quoted when it holds a character of the list syntax.
QString listMember(const QString &text)
{
    static const QString special = QStringLiteral(",()\"\\");
    // An empty member is quoted so that it stays visible in the list, and outer blanks are quoted
    // so that they are kept.
    bool quote = text.isEmpty() || text.front().isSpace() || text.back().isSpace();
    for (const QChar c : text)
        quote = quote || special.contains(c);
    if (!quote)
        return text;
    QString escaped = text;
    // Backslashes are doubled first; done second, this would also double those just added before
    // quotes. The text a"b becomes "a\"b".
    escaped.replace('\\', QStringLiteral("\\\\")).replace('"', QStringLiteral("\\\""));
    return '"' + escaped + '"';
}

// Whitespace outside double quotes carries no meaning in a column list.
QString cleanColumns(const QString &columns)
{
    // For example, id, "full name" becomes id,"full name": the blank after the comma goes and the
    // quoted one stays.
    QString out;
    bool quoted = false;
    for (const QChar c : columns) {
        if (c.isSpace() && !quoted)
            continue;
        if (c == '"')
            quoted = !quoted;
        out.append(c);
    }
    return out;
}

QString prefixed(const QString &referencedTable, const QString &key)
{
    // Directs a parameter at an embedded table: "items" and "order" give "items.order".
    return referencedTable.isEmpty() ? key : referencedTable + '.' + key;
}

std::optional<qint64> countFromContentRange(const QByteArray &range)
{
    const int slash = range.lastIndexOf('/');
    if (slash < 0)
        return std::nullopt;
    bool ok = false;
    const qint64 total = range.mid(slash + 1).toLongLong(&ok);
    return ok ? std::optional<qint64>(total) : std::nullopt;
}

// Any JSON value, scalars included.
QJsonValue parseJson(const QByteArray &body)
{
    // An empty body, as after a write that returns no rows, counts as null rather than as a parse
    // error.
    if (body.trimmed().isEmpty())
        return QJsonValue::Null;
    QJsonParseError error;
    // The brackets let a scalar parse as an array member: 5 becomes [5]. The size check then
    // refuses a body such as 1,2, which would only be valid because of the brackets.
    const QJsonDocument document = QJsonDocument::fromJson('[' + body + ']', &error);
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        throw BackendError(200, QString(), QStringLiteral("The backend answered a body that is not JSON"));
    return document.array().at(0);
}

} // namespace

QueryBuilder::QueryBuilder(BackendClient *client, QString table) : m_client(client), m_table(std::move(table)) {}

QueryBuilder &QueryBuilder::select(const QString &columns)
{
    m_select = cleanColumns(columns);
    // On a write or function call, naming columns also asks for rows. The kind is read at this
    // moment, so select() has to come after insert(), update() and the like for a write to return
    // its rows.
    if (m_kind != Kind::Read)
        m_returnRows = true;
    return *this;
}

QueryBuilder &QueryBuilder::count(Count method)
{
    m_count = method;
    return *this;
}

QueryBuilder &QueryBuilder::head()
{
    m_head = true;
    return *this;
}

QueryBuilder &QueryBuilder::setWrite(Kind kind, const QJsonValue &body)
{
    // A later write call replaces the kind and body of an earlier one, while parameters already
    // added stay.
    m_kind = kind;
    m_body = body;
    return *this;
}

QueryBuilder &QueryBuilder::insert(const QJsonObject &row) { return setWrite(Kind::Insert, row); }
QueryBuilder &QueryBuilder::insert(const QJsonArray &rows) { return setWrite(Kind::Insert, rows); }

QueryBuilder &QueryBuilder::upsert(const QJsonObject &row, const QString &onConflict, bool ignoreDuplicates)
{
    // Both settings are read only for an upsert: the conflict columns by queryItems() and the
    // duplicate rule by headers().
    m_onConflict = onConflict;
    m_ignoreDuplicates = ignoreDuplicates;
    return setWrite(Kind::Upsert, row);
}

QueryBuilder &QueryBuilder::upsert(const QJsonArray &rows, const QString &onConflict, bool ignoreDuplicates)
{
    m_onConflict = onConflict;
    m_ignoreDuplicates = ignoreDuplicates;
    return setWrite(Kind::Upsert, rows);
}

QueryBuilder &QueryBuilder::update(const QJsonObject &values) { return setWrite(Kind::Update, values); }
// The undefined body makes body() return nothing, so no Content-Type header is sent either.
QueryBuilder &QueryBuilder::delete_() { return setWrite(Kind::Delete, QJsonValue::Undefined); }

QueryBuilder &QueryBuilder::addFilter(const QString &column, const QString &opAndValue)
{
    // Appended and never merged, so a column can be filtered twice: gte 5 and lt 10 on age give
    // age=gte.5&age=lt.10.
    m_params.append({column, opAndValue});
    return *this;
}

QueryBuilder &QueryBuilder::eq(const QString &c, const QVariant &v) { return filter(c, "eq", v); }
QueryBuilder &QueryBuilder::neq(const QString &c, const QVariant &v) { return filter(c, "neq", v); }
QueryBuilder &QueryBuilder::gt(const QString &c, const QVariant &v) { return filter(c, "gt", v); }
QueryBuilder &QueryBuilder::gte(const QString &c, const QVariant &v) { return filter(c, "gte", v); }
QueryBuilder &QueryBuilder::lt(const QString &c, const QVariant &v) { return filter(c, "lt", v); }
QueryBuilder &QueryBuilder::lte(const QString &c, const QVariant &v) { return filter(c, "lte", v); }
// The pattern goes out as given, wildcards included; pass literal text through containsPattern()
// first.
QueryBuilder &QueryBuilder::like(const QString &c, const QString &p) { return filter(c, "like", p); }
QueryBuilder &QueryBuilder::ilike(const QString &c, const QString &p) { return filter(c, "ilike", p); }

QString QueryBuilder::containsPattern(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (const QChar c : text) {
        // Escapes the wildcards and the escape character itself, so they match literally: 50%_a
        // becomes %50\%\_a%.
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return u'%' + escaped + u'%';
}

QueryBuilder &QueryBuilder::in(const QString &column, const QVariantList &values)
{
    QStringList members;
    // Members are first turned into text and then quoted where needed: 1 and "a,b" give
    // in.(1,"a,b"). An empty list gives in.().
    for (const QVariant &value : values)
        members.append(listMember(valueText(value)));
    return addFilter(column, QStringLiteral("in.(%1)").arg(members.join(',')));
}

QueryBuilder &QueryBuilder::in(const QString &column, const QStringList &values)
{
    QVariantList list;
    for (const QString &value : values)
        list.append(value);
    return in(column, list);
}

QueryBuilder &QueryBuilder::is(const QString &column, const QVariant &value) { return filter(column, "is", value); }

QueryBuilder &QueryBuilder::not_(const QString &column, const QString &op, const QVariant &value)
{
    // The operator is negated by a prefix, as in not.eq.5. The value is not quoted as a list
    // member, so a list for "in" must arrive already formatted.
    return addFilter(column, QStringLiteral("not.%1.%2").arg(op, valueText(value)));
}

QueryBuilder &QueryBuilder::or_(const QString &filters, const QString &referencedTable)
{
    // Only the outer parentheses are added; the caller writes the conditions in REST syntax and
    // quotes their values, as in age.lt.18,age.gt.65.
    m_params.append({prefixed(referencedTable, "or"), '(' + filters + ')'});
    return *this;
}

QueryBuilder &QueryBuilder::filter(const QString &column, const QString &op, const QVariant &value)
{
    return addFilter(column, op + '.' + valueText(value));
}

QueryBuilder &QueryBuilder::match(const QJsonObject &values)
{
    // Adds one equality filter per member; an empty object adds none and leaves the query
    // unrestricted.
    for (auto it = values.begin(); it != values.end(); ++it)
        eq(it.key(), it.value().toVariant());
    return *this;
}

QueryBuilder &QueryBuilder::order(const QString &column, bool ascending)
{
    OrderOptions options;
    options.ascending = ascending;
    return order(column, options);
}

QueryBuilder &QueryBuilder::order(const QString &column, const OrderOptions &options)
{
    QString term = column + (options.ascending ? ".asc" : ".desc");
    if (options.nullsSet)
        term += options.nullsFirst ? ".nullsfirst" : ".nullslast";
    const QString key = prefixed(options.referencedTable, "order");
    // Sort terms for the same table share one parameter, in call order: name ascending, then id
    // descending, gives order=name.asc,id.desc. The first call is thus the primary sort key.
    for (auto &param : m_params) {
        if (param.first == key) {
            param.second += ',' + term;
            return *this;
        }
    }
    m_params.append({key, term});
    return *this;
}

namespace {
void setParam(QList<QPair<QString, QString>> &params, const QString &key, const QString &value)
{
    // Unlike filters, these parameters hold a single value, so a repeated call overwrites the
    // earlier one in place.
    for (auto &param : params) {
        if (param.first == key) {
            param.second = value;
            return;
        }
    }
    params.append({key, value});
}
} // namespace

QueryBuilder &QueryBuilder::limit(qint64 count, const QString &referencedTable)
{
    setParam(m_params, prefixed(referencedTable, "limit"), QString::number(count));
    return *this;
}

QueryBuilder &QueryBuilder::range(qint64 from, qint64 to, const QString &referencedTable)
{
    setParam(m_params, prefixed(referencedTable, "offset"), QString::number(from));
    // Both ends are included: 10 to 19 gives offset 10 and limit 10. The limit replaces one set
    // earlier by limit() for the same table.
    setParam(m_params, prefixed(referencedTable, "limit"), QString::number(to - from + 1));
    return *this;
}

QueryBuilder &QueryBuilder::single()
{
    m_shape = Shape::Single;
    return *this;
}

QueryBuilder &QueryBuilder::maybeSingle()
{
    m_shape = Shape::MaybeSingle;
    return *this;
}

QByteArray QueryBuilder::method() const
{
    switch (m_kind) {
    case Kind::Read:
        // head() matters only for reads; the other kinds ignore it.
        return m_head ? "HEAD" : "GET";
    case Kind::Insert:
    case Kind::Upsert:
    case Kind::Rpc:
        return "POST";
    case Kind::Update:
        return "PATCH";
    case Kind::Delete:
        return "DELETE";
    }
    return "GET";
}

QString QueryBuilder::path() const
{
    // Encoding the name keeps a "/" or "?" in it from changing the path; endpoint() takes the
    // result as already encoded.
    const QByteArray name = QUrl::toPercentEncoding(m_table);
    return m_kind == Kind::Rpc ? QStringLiteral("/rest/v1/rpc/") + QString::fromLatin1(name)
                               : QStringLiteral("/rest/v1/") + QString::fromLatin1(name);
}

QList<QPair<QString, QString>> QueryBuilder::queryItems() const
{
    QList<QPair<QString, QString>> items;
    // Reads always name their columns, "*" by default. Writes and function calls do so only after
    // select().
    if (m_kind == Kind::Read || m_returnRows)
        items.append({QStringLiteral("select"), m_select.isEmpty() ? QStringLiteral("*") : m_select});
    if (m_kind == Kind::Upsert && !m_onConflict.isEmpty())
        items.append({QStringLiteral("on_conflict"), m_onConflict});
    items.append(m_params);
    return items;
}

QString QueryBuilder::encodedQuery() const
{
    // Everything but the unreserved characters and the list syntax is percent-encoded
    // (a blank as %20, never "+").
    static const QByteArray keep = "*,():";
    // Since "&" and "=" inside keys and values are encoded, the ones added here are the only
    // separators: a value a&b is sent as a%26b.
    QStringList parts;
    for (const auto &[key, value] : queryItems())
        parts.append(QString::fromLatin1(QUrl::toPercentEncoding(key, keep) + '=' + QUrl::toPercentEncoding(value, keep)));
    return parts.join('&');
}

QList<QPair<QByteArray, QByteArray>> QueryBuilder::headers() const
{
    QList<QPair<QByteArray, QByteArray>> headers;
    // Preferences are gathered into one comma-separated header, such as
    // return=representation,count=exact.
    QByteArrayList prefer;
    if (m_kind == Kind::Upsert)
        prefer.append(m_ignoreDuplicates ? "resolution=ignore-duplicates" : "resolution=merge-duplicates");
    if (m_kind != Kind::Read && m_kind != Kind::Rpc)
        prefer.append(m_returnRows ? "return=representation" : "return=minimal");
    switch (m_count) {
    case Count::None: break;
    case Count::Exact: prefer.append("count=exact"); break;
    case Count::Planned: prefer.append("count=planned"); break;
    case Count::Estimated: prefer.append("count=estimated"); break;
    }
    if (!prefer.isEmpty())
        headers.append({QByteArray("Prefer"), prefer.join(',')});
    // With maybeSingle() a GET asks for the plain array, so that no row is an ordinary empty list
    // for run() to unwrap. Other methods ask for one object, and run() recognises the "0 rows"
    // error.
    const bool objectAnswer = m_shape == Shape::Single || (m_shape == Shape::MaybeSingle && method() != "GET");
    headers.append({QByteArray("Accept"), objectAnswer ? objectMime : QByteArray("application/json")});
    if (!body().isEmpty())
        headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    return headers;
}

QByteArray QueryBuilder::body() const
{
    // A function call without parameters still sends "{}", so its body is never empty.
    if (m_kind == Kind::Rpc)
        return QJsonDocument(m_body.toObject()).toJson(QJsonDocument::Compact);
    if (m_body.isObject())
        return QJsonDocument(m_body.toObject()).toJson(QJsonDocument::Compact);
    if (m_body.isArray())
        return QJsonDocument(m_body.toArray()).toJson(QJsonDocument::Compact);
    return {};
}

QCoro::Task<QueryResult> QueryBuilder::execute() const
{
    // The builder is usually a temporary: the request runs on a copy.
    return run(*this);
}

QCoro::Task<QJsonValue> QueryBuilder::data() const
{
    // The builder may be gone once this suspends; it is used only to make the copy for run(), and
    // afterwards just the local result is read.
    QueryResult result = co_await run(*this);
    co_return result.data;
}

QCoro::Task<QueryResult> QueryBuilder::run(QueryBuilder query)
{
    HttpExchange exchange;
    exchange.method = query.method();
    QUrl url = query.m_client->endpoint(query.path());
    // The query is already percent-encoded, and StrictMode has it taken that way.
    url.setQuery(query.encodedQuery(), QUrl::StrictMode);
    exchange.url = url;
    exchange.headers = query.headers();
    exchange.body = query.body();

    // The exchange is copied, not moved, because its method is read again below.
    const HttpAnswer answer = co_await query.m_client->send(exchange);
    if (answer.status == 0)
        throw BackendError(0, QString(), answer.networkError);

    QueryResult result;
    result.status = answer.status;
    if (!answer.ok()) {
        BackendError error = BackendError::fromReply(answer.status, answer.body);
        // At most one row over a write: "no row" is a null answer, not a failure.
        static const QRegularExpression noRows(QStringLiteral("(^|\\D)0 rows"));
        // The pattern needs a non-digit or the start before the 0, so "10 rows" does not pass for
        // "0 rows". Several rows carry the same code and must still fail.
        if (query.m_shape == Shape::MaybeSingle && error.code() == QLatin1String("PGRST116")
            && noRows.match(error.details()).hasMatch()) {
            result.data = QJsonValue::Null;
            co_return result;
        }
        throw error;
    }
    result.count = countFromContentRange(answer.header("content-range"));
    // A total is reported only if count() asked for one, even if the header happens to hold it.
    if (query.m_count == Count::None)
        result.count.reset();
    // A HEAD answer has no body to parse; its count comes from the header alone.
    result.data = exchange.method == "HEAD" ? QJsonValue(QJsonValue::Null) : parseJson(answer.body);

    // Unwraps the array a GET asked for: no row becomes null, one row becomes that row, and more
    // raise the same error code the backend uses. single() needs no such step, because its request
    // asked for a bare object.
    if (query.m_shape == Shape::MaybeSingle && result.data.isArray()) {
        const QJsonArray rows = result.data.toArray();
        if (rows.size() > 1)
            throw BackendError(406, QStringLiteral("PGRST116"),
                               QStringLiteral("Cannot coerce the result to a single JSON object"),
                               QStringLiteral("The result contains %1 rows").arg(rows.size()));
        result.data = rows.isEmpty() ? QJsonValue(QJsonValue::Null) : rows.at(0);
    }
    co_return result;
}
