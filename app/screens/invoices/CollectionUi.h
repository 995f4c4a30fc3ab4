#pragma once

#include <functional>

#include <QColor>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// Small views the collection screens share: cards, chips, figures and buttons.
namespace CollectionUi {

inline const QColor green{0x2E, 0x7D, 0x32};
inline const QColor lightGreen{0xE8, 0xF5, 0xE9};
inline const QColor amber{0xB2, 0x6A, 0x00};
inline const QColor lightAmber{0xFF, 0xF3, 0xE0};
inline const QColor red{0xC6, 0x28, 0x28};
inline const QColor lightRed{0xFD, 0xEC, 0xEA};
inline const QColor brown{0x8D, 0x6E, 0x63};

// A white card with a light rounded border.
QFrame *card(QWidget *parent = nullptr, const QString &objectName = {});
// The same card, pressed with the left button to run `onTap` (the whole card opens something).
QFrame *tappableCard(std::function<void()> onTap, QWidget *parent = nullptr, const QString &objectName = {});
// The card's column, with the padding and spacing of every collection card.
QVBoxLayout *cardColumn(QFrame *card);
// A thin line in the border colour between a card's parts.
QFrame *divider(QWidget *parent);
// A small text on a tinted rounded background.
QLabel *chip(const QString &text, const QColor &foreground, const QColor &background, QWidget *parent = nullptr,
             const QString &objectName = {});
// A small grey label above a money text in `colour`.
QWidget *metric(const QString &label, const QString &value, const QColor &colour, QWidget *parent = nullptr,
                const QString &objectName = {});
// Buttons: filled green on light green (the main action), and outlined in `colour`.
QPushButton *primaryButton(const QString &label, QWidget *parent = nullptr, const QString &objectName = {});
QPushButton *outlinedButton(const QString &label, const QColor &colour, QWidget *parent = nullptr,
                            const QString &objectName = {});
// A message card: a large glyph, a title and a centred line.
QFrame *messageCard(const QString &glyph, const QString &title, const QString &line, QWidget *parent = nullptr,
                    const QString &objectName = {});

} // namespace CollectionUi
