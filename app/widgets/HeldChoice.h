#pragma once

#include <functional>

class QAbstractButton;

// A checkable button (a switch, a choice card, a chip, a check box) that shows what its owner
// holds. Every way of pressing it - the pointer, Space or Enter, an assistive tool's Press or
// Toggle action - flips it and so emits toggled(): that asks `onWanted` for the state the press
// asked for, and the button goes on showing the owner's state until the owner shows another
// with show(). Nothing the owner shows reaches `onWanted`.
namespace HeldChoice {
void hold(QAbstractButton *button, bool shown, std::function<void(bool wanted)> onWanted);
void show(QAbstractButton *button, bool shown);
} // namespace HeldChoice
