#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// The server's settings file, read as its owner wrote it: lines of "key = value". Blank lines
// and lines that start with # or ; are comments; keys before any [section], or under [General],
// are the server's. A value in double quotes loses them, and inside them \" and \\ stand for
// " and \. Any other value is taken as it stands: commas, semicolons and backslashes are part of
// passwords and addresses, which a general INI reader would split, cut or unescape.
class SettingsFile {
public:
    // Reads `path`; answers an empty text, or what is wrong and on which line.
    QString read(const QString &path);

    bool contains(const QString &key) const { return m_values.contains(key); }
    QString text(const QString &key, const QString &fallback) const;
    // The value as a whole number, or `fallback` when the key is absent or empty; a value that
    // is not one fills `problem`.
    qint64 number(const QString &key, qint64 fallback, QString *problem) const;

    // Keys written in the file that nobody asked for, with the line of each (misspellings).
    QStringList unreadKeys() const;

private:
    QHash<QString, QString> m_values;
    QHash<QString, int> m_lines;
    mutable QSet<QString> m_read;
};
