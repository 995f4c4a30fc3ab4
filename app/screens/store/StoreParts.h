#pragma once

#include <QString>
#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The display parts the store's screens share: titled cards, the empty-state panel, figure
// tiles, share buttons, small tags and the search field with its clear button.
namespace StoreParts {

// A white rounded card with a title and a grey subtitle; content goes into `body` (its column).
struct SectionCard {
    QFrame *frame = nullptr;
    QLabel *title = nullptr;
    QVBoxLayout *body = nullptr;
};
SectionCard sectionCard(QWidget *parent, const QString &title, const QString &subtitle);

// An icon, a title and a message on a neutral rounded panel.
QFrame *emptyState(QWidget *parent, const QString &icon, const QString &title, const QString &message);

// A small label above a large bold figure; the figure is named `name`.
QFrame *statTile(QWidget *parent, const QString &label, const QString &value, const QString &name);

// An icon above a short label, in the sharing `tone` ("copy", "whatsApp", "share").
QPushButton *shareButton(QWidget *parent, const QString &icon, const QString &label, const QString &tone,
                         const QString &name, std::function<void()> onTap);

// A small rounded tag in `tone` (an order status's, "brand", "inStock", "outOfStock") on its
// light tint.
QLabel *tag(QWidget *parent, const QString &text, const QString &tone);

// A search field named `name` with a search icon and a clear button ("✕", `name` + "Clear")
// shown while it holds text; `onChange` runs on every change, the clear button included. It
// starts with `text` (a filter kept across a reload).
QWidget *searchField(QWidget *parent, const QString &hint, const QString &name, const QString &text,
                     std::function<void(const QString &)> onChange);

} // namespace StoreParts
