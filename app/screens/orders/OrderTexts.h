#pragma once

#include <QString>
#include <optional>

// The number and date texts the order screens share.
class OrderTexts {
public:
    // "dd/MM/yyyy  HH:mm" in India time; the text itself when it is no instant.
    static QString dateTime(const QString &text);
    // A whole number without decimals, else three decimals without trailing zeros (2.5, 1.235).
    static QString quantity(double value);
    // A whole number without decimals, else exactly two (10.50).
    static QString price(double value);
    // A typed number as a number field takes it (TypedNumber); none when unreadable or too large.
    static std::optional<double> read(const QString &typed);
    // A typed price, the same rounded to the paisa; none when unreadable or too large.
    static std::optional<double> readPrice(const QString &typed);
};
