#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// The sounds of words in the recogniser's phone set, as dictionary lines ("word P AH T" and
// "word(2) …" for another way to say it). Words come from the model's dictionary; those it
// lacks are asked of espeak-ng, run as a program, and also spelt out by plain rules, since
// romanised Hindi names ("toor", "sooji") are said both ways.
class Pronouncer
{
public:
    explicit Pronouncer(QString dictionaryPath, QString espeakProgram = QStringLiteral("espeak-ng"));

    // A line per pronunciation of each word; every word gets at least one.
    QString dictionaryFor(const QSet<QString> &words) const;

    // Every phone a pronunciation is written in: the model's own set.
    static const QStringList &phones();
    // "pˈæɾɪl" → P AE T IH L; marks of stress and length are dropped.
    static QStringList phonesFromIpa(const QString &ipa);
    // "toor" → T UW R; letters and digraphs read as romanised Hindi is written.
    static QStringList phonesFromSpelling(const QString &word);

private:
    QHash<QString, QStringList> _fromDictionary(const QSet<QString> &words) const;
    QHash<QString, QString> _fromEspeak(const QStringList &words) const;

    QString m_dictionaryPath;
    QString m_espeakProgram;
};
