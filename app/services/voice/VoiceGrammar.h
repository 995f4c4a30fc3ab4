#pragma once

#include "models/Customer.h"
#include "models/Item.h"

#include <QList>
#include <QVariantMap>

// What the recogniser should listen for in each step of capture, as the speech channel's
// "setGrammar" takes it: the names of the step and every command, and the number and unit
// words where a quantity may be said (in the item step too, so that a quantity said there is
// heard and refused rather than taken for a name).
namespace VoiceGrammar {

QVariantMap customerStep(const QList<Customer> &customers);
QVariantMap itemStep(const QList<Item> &items);
QVariantMap quantityStep(const QList<Item> &items);

}
