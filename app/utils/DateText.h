#pragma once

#include <QDate>
#include <QString>

// How screens write dates: one way everywhere, day first ("05/03/2026", "05/03/2026  10:00"),
// so a page never mixes "5 Mar 2026" with "05/03/2026". Printed documents keep their own patterns.
class DateText {
public:
    // A calendar day; empty for an invalid date.
    static QString day(const QDate &date);
    // A stored calendar date ("2026-03-05", or the date part of a longer text), with no change of
    // zone; the stored text when it cannot be read.
    static QString storedDay(const QString &stored);
    // The India date of a stored instant; the stored text when it cannot be read.
    static QString instantDay(const QString &stored);
    // The India date and time of a stored instant, two blanks between them; the stored text when it
    // cannot be read.
    static QString instantDateTime(const QString &stored);
};
