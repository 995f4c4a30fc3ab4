#pragma once

#include <QString>

// The server's refusals of a malformed request name the JSON field they refused
// ('"subtotal" is too large'). A user never typed that field's name: these put such a refusal in
// the words of the form ("Subtotal is too large: ..."); any other message is kept as it is.
class ServerWords {
public:
    static QString forUser(const QString &message);
    // A field's key as a user reads it: "grand_total" is "Grand total", "sell_price_snapshot"
    // is "Sell price".
    static QString fieldName(const QString &key);
};
