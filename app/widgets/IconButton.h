#pragma once

#include <QAbstractButton>

class QMenu;
class QPushButton;
class QToolButton;

// A button that shows one glyph instead of a word (back arrow, close, clear, edit). The theme
// draws such buttons without the text padding of ordinary buttons, which would leave a small
// button no room for its glyph; their own style sheets must not set a padding either. A glyph
// is no name: assistive tools read the button's tooltip or the name it is given.
namespace IconButton {
inline void mark(QAbstractButton *button)
{
    button->setProperty("iconButton", true);
}

// A new `size` px square button showing `glyph`, named `name`, with `tooltip` unless it is empty
// (assistive tools read the tooltip).
QPushButton *glyphButton(const QString &glyph, const QString &name, const QString &tooltip, int size,
                         QWidget *parent = nullptr);

// Makes `button` a round 40 px title-bar action showing `glyph`, named `name`, with `tooltip`.
void makeTitleAction(QAbstractButton *button, const QString &glyph, const QString &name, const QString &tooltip);

// Gives `button` its menu, opened without blocking by any press of it: a click, Space or Enter,
// an assistive tool's Press or ShowMenu action. While it is open the menu is the button's child
// in the accessibility tree, so its entries can be reached. `name` is what the button reads as
// to assistive tools (its tooltip too when it has none).
void attachMenu(QAbstractButton *button, QMenu *menu, const QString &name);
// The menu attached to `button`, or null.
QMenu *menuOf(const QAbstractButton *button);
// Opens `button`'s menu under it and returns at once.
void openMenu(QAbstractButton *button);

// Makes `button` the round 36 px "✕" ("closeButton") at the top right of a sheet.
void makeSheetClose(QAbstractButton *button);
} // namespace IconButton
