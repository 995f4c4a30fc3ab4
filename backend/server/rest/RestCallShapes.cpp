/*
 * Lets repeated function calls reuse a plan and its SQL. RestExchange asks keyOf() first, then
 * find(), and calls keep() after planning when find() had nothing. Both work on one cache that
 * belongs to a single schema picture, and either empties it when handed another. The cache has no
 * lock; RestApi gives each worker thread its own instance.
 */
#include "RestCallShapes.h"

std::optional<QByteArray> RestCallShapes::keyOf(const RestRequest &request)
{
    if (request.action != RestRequest::Action::Call || !request.payload || request.payload->isArray)
        return std::nullopt;
    // Nothing from the query string: it would shape the statement beyond the body's keys.
    const bool plainSelect = request.select.size() == 1 && request.select.first().kind == RestSelectItem::Kind::Star
                             && request.select.first().alias.isEmpty() && request.select.first().cast.isEmpty();
    const RestLevel &top = request.top();
    if (!plainSelect || request.levels.size() != 1 || !top.conditions.isEmpty() || !top.order.isEmpty() || top.limit
        || top.offset != 0 || !request.arguments.isEmpty() || !request.columns.isEmpty() || !request.onConflict.isEmpty())
        return std::nullopt;
    // One byte for each way of asking, then each name's UTF-16 after its length, so that no two
    // shapes can spell the same key (names may hold any character, a zero byte included).
    const RestPreferences &prefer = request.prefer;
    QByteArray key;
    // Six flag bytes, then for each name four bytes of length and two per UTF-16 unit: function
    // add with keys a and b takes 6 + 10 + 6 + 6 = 28 bytes.
    qsizetype size = 6 + 4 + request.target.size() * 2;
    for (const QString &name : request.payload->keys)
        size += 4 + name.size() * 2;
    key.reserve(size);
    key += char(request.media);
    key += char(request.head);
    key += char(prefer.countExact);
    key += char(prefer.missingDefault);
    key += char(prefer.returning);
    key += char(prefer.resolution);
    const auto appendName = [&key](const QString &name) {
        const auto length = quint32(name.size());
        key.append(reinterpret_cast<const char *>(&length), sizeof length);
        key.append(reinterpret_cast<const char *>(name.utf16()), name.size() * qsizetype(sizeof(char16_t)));
    };
    appendName(request.target);
    for (const QString &name : request.payload->keys)
        appendName(name);
    return key;
}

std::optional<RestCallShapes::Shape> RestCallShapes::find(const std::shared_ptr<const RestSchema> &schema,
                                                          const QByteArray &key, const RestRequest &request)
{
    // Compared by pointer; m_schema keeps the old picture alive, so a new one cannot appear at the
    // same address.
    if (schema != m_schema) {
        m_shapes.clear();
        m_schema = schema;
        return std::nullopt;
    }
    const Shape *kept = m_shapes.object(key);
    if (!kept)
        return std::nullopt;
    // A copy, because the kept shape stays as it was planned, with the arguments of an earlier
    // call; this request's own replace them below.
    Shape shape = *kept;
    shape.plan.call.argumentsJson = request.payload->json;
    if (shape.statement.argumentsParam >= 0)
        shape.statement.params[shape.statement.argumentsParam] = request.payload->json;
    return shape;
}

void RestCallShapes::keep(const std::shared_ptr<const RestSchema> &schema, const QByteArray &key, const Shape &shape)
{
    if (schema != m_schema) {
        m_shapes.clear();
        m_schema = schema;
    }
    // QCache takes ownership. At the default cost of 1 each, a 257th shape pushes out the least
    // recently used.
    m_shapes.insert(key, new Shape(shape));
}
