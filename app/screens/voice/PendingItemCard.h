#pragma once

#include "models/Item.h"

#include <QFrame>

// The item the voice sheet waits on for its quantity: "Selected item", its name, which unit to
// say the quantity in, and "Change" to pick another. The change is reported after the tap has
// been handled, so a listener may delete the card at once.
class PendingItemCard : public QFrame {
    Q_OBJECT
public:
    explicit PendingItemCard(const Item &item, QWidget *parent = nullptr);

    // "Now say the quantity in kg."
    static QString quantityPrompt(const Item &item);

signals:
    void changeRequested();
};
