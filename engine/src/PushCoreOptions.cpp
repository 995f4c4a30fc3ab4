/*
 * Converts the options to and from two forms: a map with named keys and a list where position
 * alone tells the fields apart. toList and fromList must therefore keep the same order, so a field
 * added to one belongs at the same index in the other. Entries missing from either form read as
 * empty text instead of failing.
 */
#include "engine/PushCoreOptions.h"

namespace {

// Lets a short list through: with four fields, indexes 4 and 5 give empty text.
QString textAt(const QVariantList &fields, int index)
{
    return index < fields.size() ? fields.at(index).toString() : QString();
}

// An empty optional field becomes null here, and fromList turns that null back into empty text.
QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

PushCoreOptions PushCoreOptions::fromMap(const QVariantMap &map)
{
    return {map.value(QStringLiteral("apiKey")).toString(),
            map.value(QStringLiteral("appId")).toString(),
            map.value(QStringLiteral("messagingSenderId")).toString(),
            map.value(QStringLiteral("projectId")).toString(),
            map.value(QStringLiteral("authDomain")).toString(),
            map.value(QStringLiteral("storageBucket")).toString()};
}

QVariantMap PushCoreOptions::toMap() const
{
    return {{QStringLiteral("apiKey"), apiKey},
            {QStringLiteral("appId"), appId},
            {QStringLiteral("messagingSenderId"), messagingSenderId},
            {QStringLiteral("projectId"), projectId},
            {QStringLiteral("authDomain"), authDomain},
            {QStringLiteral("storageBucket"), storageBucket}};
}

QVariantList PushCoreOptions::toList() const
{
    // The first four are required by the platform; the others may be absent (null).
    return {apiKey, appId, messagingSenderId, projectId, textOrNull(authDomain), textOrNull(storageBucket)};
}

PushCoreOptions PushCoreOptions::fromList(const QVariantList &fields)
{
    return {textAt(fields, 0), textAt(fields, 1), textAt(fields, 2),
            textAt(fields, 3), textAt(fields, 4), textAt(fields, 5)};
}
