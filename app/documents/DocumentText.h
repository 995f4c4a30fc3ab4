#pragma once

#include <QString>
#include <optional>

// The texts every printed document shares: blanks replaced by a fallback, money, the two kinds of
// dates and the readable part of a file name.
class DocumentText {
public:
    // The trimmed text, or `fallback` when nothing is left.
    static QString safeText(const QString &text, const QString &fallback = QStringLiteral("-"));
    // The app's one money text (CurrencyFormat).
    static QString money(double amount);
    // An instant stored as ISO-8601, written in India time with `pattern` (English month names);
    // a text that does not parse is given back as stored.
    static QString instantText(const QString &stored, const QString &pattern);
    // A calendar date ("yyyy-MM-dd", or the date of a stored timestamp) written with `pattern`
    // without any zone conversion; a text that does not parse is given back as stored.
    static QString calendarDateText(const QString &stored, const QString &pattern = QStringLiteral("dd MMM yyyy"));
    // A document number as a file-name part: every character other than an ASCII letter, digit,
    // "_" or "-" becomes one "_".
    static QString fileNamePart(const QString &number);
};
