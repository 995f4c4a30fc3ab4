/*
 * Turns JSON values into texts, numbers and flags under a few fixed rules for missing and wrong
 * input. An absent key arrives as Undefined, which isMissing treats like null. The row-and-key
 * overloads of optionalText and text look the value up and hand it to their value overloads. The
 * strict readers send a wrong kind to refuse, which throws and does not return, so the conversion
 * after each check can rely on the kind. No state is kept between calls.
 */
#include "RowRead.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>

namespace RowRead {

namespace {
bool isMissing(const QJsonValue &value)
{
    return value.isNull() || value.isUndefined();
}
} // namespace

// The two-argument arg() fills both places in one pass, so a key that itself contains "%2" is
// shown unchanged.
void refuse(const QString &key, const char *expected)
{
    throw TypeError(QStringLiteral("\"%1\" must be %2").arg(key, QLatin1String(expected)));
}

std::optional<QString> optionalText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return std::nullopt;
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // Shortest text that reads back as the same number: 7 -> "7", 2.5 -> "2.5".
        return value.toVariant().toString();
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    // The switch has no default and names every JSON kind, so this return only satisfies the
    // function's signature.
    return std::nullopt;
}

std::optional<QString> optionalText(const QJsonObject &row, const QString &key)
{
    return optionalText(row.value(key));
}

// The fallback stands in for missing or null only; an empty text that is present stays empty.
QString text(const QJsonValue &value, const QString &fallback)
{
    return optionalText(value).value_or(fallback);
}

QString text(const QJsonObject &row, const QString &key, const QString &fallback)
{
    return text(row.value(key), fallback);
}

QString strictText(const QJsonObject &row, const QString &key, const QString &fallback)
{
    const QJsonValue value = row.value(key);
    if (isMissing(value))
        return fallback;
    if (!value.isString())
        refuse(key, "a text");
    return value.toString();
}

std::optional<QString> strictOptionalText(const QJsonObject &row, const QString &key)
{
    // Tested here because strictText would turn a missing value into its empty fallback, and the
    // caller could no longer tell it from a stored empty text.
    if (isMissing(row.value(key)))
        return std::nullopt;
    return strictText(row, key);
}

QStringList textList(const QJsonValue &value)
{
    QStringList result;
    if (!value.isArray())
        return result;
    // A null element becomes an empty text instead of being dropped, so positions in the result
    // match those in the JSON list.
    for (const QJsonValue &element : value.toArray())
        result.append(text(element));
    return result;
}

double number(const QJsonObject &row, const QString &key, double fallback)
{
    const QJsonValue value = row.value(key);
    if (isMissing(value))
        return fallback;
    if (!value.isDouble())
        refuse(key, "a number");
    return value.toDouble();
}

double numberOrZero(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        // "12.5" gives 12.5 and "abc" gives 0. The parse expects a decimal point whatever the
        // user's locale, so "12,5" gives 0 too. The finite test drops texts that parse as infinity
        // or NaN.
        const double number = value.toString().toDouble(&ok);
        return ok && std::isfinite(number) ? number : 0;
    }
    return 0;
}

// The cut is toward zero on both sides: 2.9 gives 2 and -2.9 gives -2.
qint64 truncated(const QJsonObject &row, const QString &key, qint64 fallback)
{
    return optionalTruncated<qint64>(row, key).value_or(fallback);
}

std::optional<qint64> optionalInteger(const QJsonObject &row, const QString &key)
{
    const QJsonValue value = row.value(key);
    if (isMissing(value))
        return std::nullopt;
    if (!value.isDouble())
        refuse(key, "an integer");
    // Qt keeps a JSON integer that fits as one: read it exactly.
    if (value.toVariant().typeId() == QMetaType::LongLong)
        return value.toInteger();
    const double number = value.toDouble();
    // 12.5 fails because its cut value 12 differs, and 1e30 fails the limit. The limit lies just
    // under 2^63, about 9.22e18, so the cast below cannot overflow.
    if (number != std::trunc(number) || !(std::abs(number) < 9.2e18))
        refuse(key, "an integer");
    return qint64(number);
}

// Unlike optionalInteger, this one has no second attempt through a double: a number Qt does not
// hold as an integer is refused outright.
std::optional<qint64> strictInteger(const QJsonObject &row, const QString &key)
{
    const QJsonValue value = row.value(key);
    if (isMissing(value))
        return std::nullopt;
    // Qt keeps a whole number that fits as an integer; every other (12.5, 1e30) is a double.
    if (!value.isDouble() || value.toVariant().typeId() != QMetaType::LongLong)
        refuse(key, "an integer");
    return value.toInteger();
}

bool flag(const QJsonValue &value, bool fallback)
{
    if (value.isBool())
        return value.toBool();
    // A number decides by itself and does not reach the fallback: 0 and 2 both read as false even
    // when the fallback is true.
    if (value.isDouble())
        return value.toDouble() == 1.0;
    return fallback;
}

bool isTrue(const QJsonObject &row, const QString &key)
{
    return row.value(key).isBool() && row.value(key).toBool();
}

} // namespace RowRead
