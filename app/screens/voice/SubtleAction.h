#pragma once

#include <QPushButton>

// A small action chip of the voice sheet ("Skip customer", "Search items manually"): a glyph
// and a label in the accent colour on a light pill.
class SubtleAction : public QPushButton {
    Q_OBJECT
public:
    SubtleAction(const QString &glyph, const QString &label, QWidget *parent = nullptr);
};
