#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// What the recogniser may hear in one step of capture: whole phrases (names and commands) and,
// when asked, quantities made of number words and units. The decoder also measures each
// utterance against any run of sounds, so speech that is none of these comes back as not
// understood rather than as the nearest name.
struct SpeechGrammar {
    QStringList phrases;                 // as said: lower case words
    QHash<QString, QString> sayings;     // a phrase said → how it is written back ("parle g" → "Parle-G")
    QHash<QString, int> numberWords;     // "two" → 2, "hundred" → 100, "dozen" → 12
    QHash<QString, QString> unitWords;   // said → written: "kilo" → "kg"

    // {"phrases": [text], "sayings": {said: written}, "numbers": {word: whole number},
    // "units": {word: written}}; texts are reduced to words of a-z and 0-9, and each saying is
    // one more phrase, written back as given.
    static SpeechGrammar fromMap(const QVariantMap &map);

    bool isEmpty() const { return phrases.isEmpty() && numberWords.isEmpty(); }
    // Every word the recogniser must know to use this grammar.
    QSet<QString> vocabulary() const;
    QString toJsgf() const;
    // Any run of the given words, each standing for one phone: what other speech is measured
    // against.
    static QString soundsJsgf(const QStringList &phoneWords);
    // The quantity branch: numbers in the order they are said, then a unit.
    QString quantityRules() const;
    // True when what was heard is one of the phrases or a quantity.
    bool accepts(const QString &heard) const;
    // A saying as given, a quantity heard in words written as the app reads it ("three point
    // five kilo" → "3.5 kg", "one fifty" → "150"), any other phrase as heard.
    QString written(const QString &heard) const;

    static QString wordsOf(const QString &text);
};
