#pragma once

#include "VoiceMatchList.h"
#include "models/Customer.h"
#include "models/Item.h"
#include "services/voice/VoiceMatch.h"

#include <QList>
#include <QString>

// What the voice sheet's rows say about a customer or an item.
class VoiceRowText {
public:
    // The trimmed phone number, or "No phone" when there is none.
    static QString customerSubtitle(const Customer &customer);
    // "SKU • unit", or the unit alone when the item has no SKU.
    static QString itemSubtitle(const Item &item);

    static QList<VoiceMatchList::Row> customerRows(const QList<VoiceMatch<Customer>> &matches);
    static QList<VoiceMatchList::Row> itemRows(const QList<VoiceMatch<Item>> &matches);
    // Quantities offered for `item`: "5 kg", "Add to Basmati Rice"; the first as likeliest.
    static QList<VoiceMatchList::Row> quantityRows(const QList<double> &quantities, const Item &item);
};
