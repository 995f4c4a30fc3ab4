/*
 * Parses the settings file line by line into a table of values and one of line numbers, then
 * answers lookups from them. Each lookup that finds its key also records it in `m_read`, which is
 * how unreadKeys can tell what nobody wanted; it is therefore meaningful only after all lookups
 * are done.
 */
#include "SettingsFile.h"

#include <QFile>
#include <optional>

namespace {

// Answers the text between the quotes with \" and \\ undone, or nothing when the quotes do not
// close at the end of the value.
std::optional<QString> unquoted(const QString &value)
{
    // Starts past the opening quote, which the caller has checked. The text "a\"b" gives a"b,
    // while "a" b gives nothing because its second quote is not the last character. A backslash
    // before any other character is kept.
    QString text;
    for (qsizetype i = 1; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'"')
            return i == value.size() - 1 ? std::optional<QString>(text) : std::nullopt;
        if (c == u'\\' && i + 1 < value.size() && (value.at(i + 1) == u'"' || value.at(i + 1) == u'\\'))
            text += value.at(++i);
        else
            text += c;
    }
    return std::nullopt;
}

} // namespace

QString SettingsFile::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("cannot read the settings file %1").arg(path);
    QString content = QString::fromUtf8(file.readAll());
    // A byte order mark left in place would become part of the first key or hide a leading # or [.
    if (content.startsWith(QChar(0xFEFF)))
        content.remove(0, 1);
    const QStringList lines = content.split(u'\n');
    bool ours = true;
    for (int number = 1; number <= lines.size(); ++number) {
        const QString line = lines.at(number - 1).trimmed();
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']'))
                return QStringLiteral("%1, line %2: a section is written [name]").arg(path).arg(number);
            ours = line.mid(1, line.size() - 2).trimmed().compare(QLatin1String("General"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Refuses a line without an equals sign or with no key before it. This comes before the
        // section test, so such a line fails the read even in a foreign section.
        if (equals <= 0)
            return QStringLiteral("%1, line %2: expected key = value").arg(path).arg(number);
        if (!ours)
            continue;
        const QString key = line.left(equals).trimmed();
        // Only the first equals sign divides the line, so later ones belong to the value. So does
        // a # after the value: `port = 5 # x` yields "5 # x".
        QString value = line.mid(equals + 1).trimmed();
        if (value.startsWith(u'"')) {
            const std::optional<QString> inside = unquoted(value);
            if (!inside)
                return QStringLiteral("%1, line %2: the value's quotes do not close at its end").arg(path).arg(number);
            value = *inside;
        }
        // A repeated key keeps its last value, and the line number follows it.
        m_values.insert(key, value);
        m_lines.insert(key, number);
    }
    return {};
}

QString SettingsFile::text(const QString &key, const QString &fallback) const
{
    const auto found = m_values.constFind(key);
    if (found == m_values.cend())
        return fallback;
    m_read.insert(key);
    return *found;
}

qint64 SettingsFile::number(const QString &key, qint64 fallback, QString *problem) const
{
    const auto found = m_values.constFind(key);
    if (found == m_values.cend())
        return fallback;
    m_read.insert(key);
    // An empty value counts as read, so it takes the fallback without being listed as unknown.
    if (found->isEmpty())
        return fallback;
    bool ok = false;
    // Decimal only; text that overflows 64 bits fails like text that is no number.
    const qint64 value = found->toLongLong(&ok);
    if (!ok && problem && problem->isEmpty())
        *problem = QStringLiteral("%1 must be a whole number, not \"%2\" (line %3)").arg(key, *found).arg(m_lines.value(key));
    return ok ? value : fallback;
}

QStringList SettingsFile::unreadKeys() const
{
    QStringList keys;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        if (!m_read.contains(it.key()))
            keys << QStringLiteral("%1 (line %2)").arg(it.key()).arg(m_lines.value(it.key()));
    // Hash order is arbitrary, so sorting keeps the warnings in a stable order.
    keys.sort();
    return keys;
}
