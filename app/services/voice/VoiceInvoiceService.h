#pragma once

#include "models/Customer.h"
#include "models/Item.h"
#include "services/voice/VoiceCommand.h"
#include "services/voice/VoiceMatch.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

// Turns what the recogniser heard into decisions for voice capture: which customer or item a
// phrase names, when one may be taken without asking, the quantity said and the commands.
// Pure functions of their arguments; no backend, no waits.
class VoiceInvoiceService
{
public:
    static QString normalizeCustomerName(const QString &text);
    static QString normalizeItemName(const QString &text);

    // At most three, best first, none scoring below 0.45.
    static QList<VoiceMatch<Customer>> matchCustomers(const QString &phrase, const QList<Customer> &customers);
    static QList<VoiceMatch<Item>> matchItems(const QString &phrase, const QList<Item> &items);

    // The first match may be taken when it is the name said, the only fair match, or far ahead
    // of the next one.
    static bool shouldAutoSelectCustomer(const QString &phrase, const QList<VoiceMatch<Customer>> &matches);
    static bool isExactItemMatch(const QString &phrase, const Item &item);
    // The chosen customer's name said again, and nothing else.
    static bool isCustomerOnlyPhrase(const QString &phrase, const QString &customerName);

    static bool looksLikeQuantityPhrase(const QString &phrase);
    static std::optional<double> parseQuantity(const QString &phrase);
    static std::optional<VoiceCommand> detectCommand(const QString &phrase);

private:
    static QString _normalize(const QString &text);
    template <typename T>
    static QList<VoiceMatch<T>> _match(const QString &phrase, const QList<T> &candidates,
                                       const std::function<QString(const QString &)> &normalize,
                                       const std::function<QString(const T &)> &nameOf);
    static double _score(const QString &phrase, const QString &name);
    static int _levenshtein(const QString &a, const QString &b);
};
