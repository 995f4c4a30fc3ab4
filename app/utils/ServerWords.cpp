/*
 * Rewrites refusals that match a fixed pattern as sentences for the user, then looks for the
 * database's overflow wording.
 */
#include "ServerWords.h"

#include "TypedNumber.h"

#include <QRegularExpression>

QString ServerWords::fieldName(const QString &key)
{
    QString words = key.trimmed();
    // The suffix must go before underscores turn into blanks, or it would no longer match.
    if (words.endsWith(QLatin1String("_snapshot")))
        words.chop(int(QStringLiteral("_snapshot").size()));
    words.replace(QLatin1Char('_'), QLatin1Char(' '));
    if (!words.isEmpty())
        words[0] = words[0].toUpper();
    return words;
}

QString ServerWords::forUser(const QString &message)
{
    // Anchored at both ends, so a longer message that merely contains such a phrase is not
    // rewritten. Group 3, the length limit, is filled only by the "is too long" form.
    static const QRegularExpression refusal(
        QStringLiteral("^\"([A-Za-z0-9_]+)\" (is too large|cannot be negative|must be a number|must be a whole number|"
                       "must be a text|is too long \\(at most (\\d+) characters\\))$"));
    const QRegularExpressionMatch found = refusal.match(message.trimmed());
    if (found.hasMatch()) {
        const QString field = fieldName(found.captured(1));
        const QString rule = found.captured(2);
        if (rule == QLatin1String("is too large"))
            return TypedNumber::tooLarge(field);
        if (rule == QLatin1String("must be a text"))
            return field + QStringLiteral(" must be written as text.");
        if (!found.captured(3).isEmpty())
            return field + QStringLiteral(" is too long: at most %1 characters.").arg(found.captured(3));
        // The rules left here already read as sentences: "discount" gives "Discount cannot be
        // negative."
        return field + QLatin1Char(' ') + rule + QLatin1Char('.');
    }
    // PostgreSQL's own words for a figure past what a column holds.
    if (message.contains(QLatin1String("numeric field overflow")))
        return TypedNumber::tooLarge(QStringLiteral("A figure"));
    return message;
}
