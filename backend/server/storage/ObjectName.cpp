/*
 * Holds the text checks a bucket id and an object name must pass before storage code uses them.
 * problem() stops at the first broken rule and returns its wording, so the order of the tests
 * decides which message a client sees.
 */
#include "ObjectName.h"

#include <QRegularExpression>

QString ObjectName::problem(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("the object name is empty");
    // The limit counts UTF-8 bytes, not characters: 512 two-byte letters make 1024 and pass, 513
    // make 1026 and fail.
    if (name.toUtf8().size() > kMaxBytes)
        return QStringLiteral("the object name is longer than %1 bytes").arg(kMaxBytes);
    if (name.startsWith(u'/'))
        return QStringLiteral("the object name must not begin with \"/\"");
    if (name.contains(u'\\'))
        return QStringLiteral("the object name must not contain a backslash");
    // Refused anywhere in the name, so "a..b" fails as well as "a/../b".
    if (name.contains(QStringLiteral("..")))
        return QStringLiteral("the object name must not contain \"..\"");
    for (const QChar c : name) {
        const ushort code = c.unicode();
        if (code < 0x20 || (code >= 0x7f && code <= 0x9f))
            return QStringLiteral("the object name must not contain control characters");
        // What a malformed percent-encoding or UTF-8 sequence decodes to.
        if (c == QChar::ReplacementCharacter)
            return QStringLiteral("the object name is not valid UTF-8");
    }
    // Splitting keeps empty pieces, so "a//b" and a trailing slash as in "a/" are both refused
    // here.
    for (const QStringView part : QStringView(name).split(u'/')) {
        if (part.isEmpty())
            return QStringLiteral("the object name must not contain empty folder names");
        if (part == u".")
            return QStringLiteral("the object name must not contain \".\" as a folder or file name");
    }
    return {};
}

bool ObjectName::isValidBucket(const QString &bucket)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9][a-z0-9_-]{0,62}$"));
    return pattern.match(bucket).hasMatch();
}
