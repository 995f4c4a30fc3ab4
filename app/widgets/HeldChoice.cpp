/*
 * Keeps a checkable button on its owner's state by undoing each press and passing the wish on.
 * hold() attaches a Held child that stores this state, and show() finds it again by name.
 */
#include "HeldChoice.h"

#include <QAbstractButton>

namespace {

// Rides on the button: the state its owner holds, and whether the owner is showing it now.
class Held : public QObject {
public:
    using QObject::QObject;
    bool shown = false;
    bool showing = false;
};

Held *heldOf(QAbstractButton *button)
{
    return dynamic_cast<Held *>(button->findChild<QObject *>(QStringLiteral("heldChoice"), Qt::FindDirectChildrenOnly));
}

void showOn(QAbstractButton *button, Held *held, bool shown)
{
    held->shown = shown;
    // setChecked emits toggled() before it returns; the flag lets the handler tell this change
    // from a press.
    held->showing = true;
    button->setChecked(shown);
    held->showing = false;
}

} // namespace

namespace HeldChoice {

void hold(QAbstractButton *button, bool shown, std::function<void(bool wanted)> onWanted)
{
    auto *held = new Held(button);
    held->setObjectName(QStringLiteral("heldChoice"));
    button->setCheckable(true);
    showOn(button, held, shown);
    QObject::connect(button, &QAbstractButton::toggled, held, [button, held, onWanted = std::move(onWanted)](bool wanted) {
        if (held->showing)
            return;
        // Put back before the owner is asked, so a show() made inside `onWanted` stands. With
        // false held, a press shows false again and asks for true.
        showOn(button, held, held->shown);
        onWanted(wanted);
    });
}

void show(QAbstractButton *button, bool shown)
{
    if (Held *held = button ? heldOf(button) : nullptr)
        showOn(button, held, shown);
    else if (button)
        button->setChecked(shown);
}

} // namespace HeldChoice
