#pragma once

#include "models/Customer.h"
#include "models/Item.h"

#include <QList>
#include <QVariantMap>

// What the recogniser should listen for in each step of capture, as the speech channel's
// "setGrammar" takes it: the names of the step and every command, and the number and unit
// words in the quantity step. (Number words in the item step would be heard in place of
// names said indistinctly.) An item named with its pack size ("Basmati Rice 1kg") may also be
// said with the size in words ("basmati rice one kg", written back as the name) or without it
// ("basmati rice", written back as said, so that the items it may be are offered).
namespace VoiceGrammar {

QVariantMap customerStep(const QList<Customer> &customers);
QVariantMap itemStep(const QList<Item> &items);
QVariantMap quantityStep(const QList<Item> &items);

}
