#pragma once

#include <QString>
#include <optional>

class QWidget;

// A widget that answers a press without being a button (a card, a sidebar row). Assistive tools
// and automated checks reach it through the accessibility interface as a button whose press
// action does what a click does, and whose long-press action (when it has one) is offered as
// "show menu". A card that stands for a choice (one of the rows being picked) reads as a check
// box, checked while chosen, whose Toggle action is its press.
class Pressable {
public:
    Pressable();
    virtual ~Pressable() = default;

    // What a click does.
    virtual void press() = 0;
    // What a long press (or right click) does; false when there is none.
    virtual bool hasLongPress() const { return false; }
    virtual void longPress() {}
    // Whether the choice it stands for is chosen; none when it stands for no choice.
    std::optional<bool> chosen() const { return m_chosen; }
    void setChosen(std::optional<bool> chosen) { m_chosen = chosen; }

    // The accessible name of `widget` when it has none of its own: its labels' texts.
    static QString describe(const QWidget *widget);

private:
    std::optional<bool> m_chosen;
};
