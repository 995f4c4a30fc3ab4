/*
 * Names a value's JSON type for the mismatch messages thrown by to<T>().
 */
#include "JsonReply.h"

namespace JsonReply {

QString typeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("boolean");
    case QJsonValue::Double: return QStringLiteral("number");
    case QJsonValue::String: return QStringLiteral("string");
    case QJsonValue::Array: return QStringLiteral("array");
    case QJsonValue::Object: return QStringLiteral("object");
    // An undefined value, such as a missing object member, reads as "nothing", apart from an
    // explicit "null".
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("nothing");
}

} // namespace JsonReply
