/*
 * Turns the text of a subscription's filter into a list of conditions and writes that list as
 * JSON. parse cuts the text at its top-level commas, then each part into column, optional
 * negation, operator and value, and stops at the first problem with a message. The same splitter
 * serves the list of an "in" condition, and quotes are removed only after splitting, so a quoted
 * comma stays part of its value.
 */
#include "ChangeFilter.h"

#include <QJsonObject>

namespace {

const QStringList kOperators{"eq", "neq", "lt", "lte", "gt", "gte", "in", "like", "ilike", "is", "isdistinct"};
const QStringList kIsValues{"null", "true", "false", "unknown"};

// Splits at each comma outside double quotes and parentheses; nullopt when a quote or a
// parenthesis is left open.
std::optional<QStringList> splitTopLevel(const QString &text)
{
    QStringList parts;
    QString current;
    bool quoted = false;
    int depth = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Inside quotes a backslash and the character after it are copied together, so an escaped
        // quote does not end the quoted stretch. The backslash is kept for unquote to remove.
        if (quoted && c == '\\' && i + 1 < text.size()) {
            current += c;
            current += text.at(++i);
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '(')
            ++depth;
        else if (!quoted && c == ')' && --depth < 0)
            return std::nullopt;
        // In "a=in.(1,2),b=eq.x" the first comma is at depth 1 and stays; the second is at depth 0
        // and separates the two conditions.
        if (c == ',' && !quoted && depth == 0) {
            parts << current;
            current.clear();
            continue;
        }
        current += c;
    }
    if (quoted || depth != 0)
        return std::nullopt;
    // The last part is added even when empty, so a trailing comma yields an empty part, which
    // parse refuses as a condition.
    parts << current;
    return parts;
}

// A value as written: bare, or in double quotes with backslash escapes.
std::optional<QString> unquote(const QString &text)
{
    if (!text.startsWith('"'))
        return text;
    // The size check refuses a lone quote, which would otherwise count as both the opening and the
    // closing one.
    if (text.size() < 2 || !text.endsWith('"'))
        return std::nullopt;
    QString value;
    for (int i = 1; i < text.size() - 1; ++i) {
        QChar c = text.at(i);
        if (c == '\\') {
            // A backslash right before the last quote escapes it, which leaves the value without
            // an end.
            if (i + 1 >= text.size() - 1)
                return std::nullopt;
            c = text.at(++i);
        } else if (c == '"') {
            return std::nullopt;
        }
        value += c;
    }
    return value;
}

bool validColumn(const QString &column)
{
    // PostgreSQL limits names to 63 bytes by default, so the length is measured in UTF-8 bytes and
    // not in characters.
    if (column.isEmpty() || column.toUtf8().size() > 63)
        return false;
    for (const QChar c : column)
        if (c.isSpace() || c == '"' || c == '(' || c == ')' || c == ',' || c.category() == QChar::Other_Control)
            return false;
    return true;
}

} // namespace

// An empty text gives a filter without conditions, which is not a failure. The caller must pass a
// valid problem pointer: it is written on failure without a check and left untouched on success.
std::optional<ChangeFilter> ChangeFilter::parse(const QString &text, QString *problem)
{
    ChangeFilter filter;
    if (text.isEmpty())
        return filter;
    const auto fail = [&](const QString &why) {
        *problem = why;
        return std::nullopt;
    };
    if (text.size() > kMaxTextLength)
        return fail(QStringLiteral("filter too long"));
    const auto parts = splitTopLevel(text);
    if (!parts)
        return fail(QStringLiteral("malformed filter \"%1\": unbalanced quotes or parentheses").arg(text));
    if (parts->size() > kMaxConditions)
        return fail(QStringLiteral("too many filter conditions (at most %1)").arg(kMaxConditions));
    for (const QString &part : *parts) {
        // Only the first equals sign separates, so a value may contain others. The checks below
        // refuse a part with none or with nothing before it.
        const int equals = part.indexOf('=');
        Condition condition;
        condition.column = part.left(equals).trimmed();
        QString rest = part.mid(equals + 1);
        if (equals <= 0 || !validColumn(condition.column))
            return fail(QStringLiteral("malformed filter \"%1\": expected column=operator.value").arg(part));
        if (rest.startsWith(QLatin1String("not."))) {
            condition.negated = true;
            rest = rest.mid(4);
        }
        // The operator ends at the first dot, so "price=gt.1.5" gives gt and 1.5. With "not."
        // already removed, "not.eq.5" gives a negated eq and 5.
        const int dot = rest.indexOf('.');
        condition.op = rest.left(dot);
        const QString written = rest.mid(dot + 1);
        if (dot <= 0)
            return fail(QStringLiteral("malformed filter \"%1\": expected column=operator.value").arg(part));
        if (!kOperators.contains(condition.op))
            return fail(QStringLiteral("filter operator \"%1\" is not supported: use one of %2")
                            .arg(condition.op, kOperators.join(", ")));
        if (condition.op == QLatin1String("in")) {
            if (!written.startsWith('(') || !written.endsWith(')'))
                return fail(QStringLiteral("malformed filter \"%1\": in takes a list, in.(a,b)").arg(part));
            const QString inner = written.mid(1, written.size() - 2);
            const auto items = splitTopLevel(inner);
            if (!items)
                return fail(QStringLiteral("malformed list in filter \"%1\"").arg(part));
            if (items->size() > kMaxInValues)
                return fail(QStringLiteral("too many values in filter \"%1\" (at most %2)").arg(condition.column)
                                .arg(kMaxInValues));
            for (const QString &item : *items) {
                // Spaces around list items are dropped, but those inside quotes stay: (1, "a,b")
                // gives the values 1 and a,b.
                const QString bare = item.trimmed();
                const auto value = unquote(bare);
                // Parentheses inside an item have to be quoted, even when they are balanced.
                if (!value || (!bare.startsWith('"') && (bare.contains('(') || bare.contains(')'))))
                    return fail(QStringLiteral("malformed value in filter \"%1\"").arg(part));
                if (value->size() > kMaxValueLength)
                    return fail(QStringLiteral("filter value too long"));
                condition.values << *value;
            }
        } else {
            // Unlike a list item, a single value is not trimmed, so spaces after the operator's
            // dot belong to it.
            const auto value = unquote(written);
            if (!value)
                return fail(QStringLiteral("malformed value in filter \"%1\"").arg(part));
            if (value->size() > kMaxValueLength)
                return fail(QStringLiteral("filter value too long"));
            condition.value = *value;
            // Compared without regard to case, but kept as the client wrote it.
            if (condition.op == QLatin1String("is") && !kIsValues.contains(condition.value.toLower()))
                return fail(QStringLiteral("is takes null, true, false or unknown, not \"%1\"").arg(condition.value));
        }
        filter.conditions << condition;
    }
    return filter;
}

// Values are written as strings, whatever they look like. "id=not.in.(1,2)" becomes an object with
// column "id", op "in", not true and values ["1","2"]; other operators carry a single "value"
// instead.
QJsonArray ChangeFilter::toJson() const
{
    QJsonArray array;
    for (const Condition &condition : conditions) {
        QJsonObject object{{"column", condition.column}, {"op", condition.op}, {"not", condition.negated}};
        if (condition.op == QLatin1String("in"))
            object.insert("values", QJsonArray::fromStringList(condition.values));
        else
            object.insert("value", condition.value);
        array.append(object);
    }
    return array;
}
