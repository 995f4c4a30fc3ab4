#pragma once

#include <QStringList>

// The 36 Indian states and union territories in the order every state picker offers them.
class IndianStates {
public:
    static const QStringList &all();
};
