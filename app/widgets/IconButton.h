#pragma once

#include <QAbstractButton>

class QMenu;
class QPushButton;
class QToolButton;

// A button that shows one glyph instead of a word (back arrow, close, clear, edit). The theme
// draws such buttons without the text padding of ordinary buttons, which would leave a small
// button no room for its glyph; their own style sheets must not set a padding either.
namespace IconButton {
inline void mark(QAbstractButton *button)
{
    button->setProperty("iconButton", true);
}

// A new `size` px square button showing `glyph`, named `name`, with `tooltip` unless it is empty.
QPushButton *glyphButton(const QString &glyph, const QString &name, const QString &tooltip, int size,
                         QWidget *parent = nullptr);

// Makes `button` a round 40 px title-bar action showing `glyph`, named `name`, with `tooltip`.
void makeTitleAction(QAbstractButton *button, const QString &glyph, const QString &name, const QString &tooltip);

// Gives `button` its menu, opened by any press of it: a click, Space, or an assistive tool's
// press or show-menu action (an instant-popup button answers neither of those two actions).
void attachMenu(QToolButton *button, QMenu *menu);

// Makes `button` the round 36 px "✕" ("closeButton") at the top right of a sheet.
void makeSheetClose(QAbstractButton *button);
} // namespace IconButton
