#pragma once

#include <functional>

#include "theme/AppColors.h"

#include <QColor>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// Small views the collection screens share: cards, chips, figures and buttons.
namespace CollectionUi {

inline const QColor &green = AppColors::success;
inline const QColor &lightGreen = AppColors::successTint;
inline const QColor &amber = AppColors::amber;
inline const QColor &lightAmber = AppColors::amberTint;
inline const QColor &red = AppColors::alarm;
inline const QColor &lightRed = AppColors::alarmTint;
inline const QColor &brown = AppColors::clay;

// The tints a chip or an outlined button comes in; the application's sheet colours each by its
// "tone".
enum class Tone {
    Plain,   // dark on the chip grey
    Partial, // brown on the chip grey
    Alarm,   // red on light red
    Amber,   // amber on light amber
    Success, // green on light green
    Note,    // dark on light amber
    Brand,   // white on the brand colour
};

// A white card with a light rounded border.
QFrame *card(QWidget *parent = nullptr, const QString &objectName = {});
// The same card, pressed with the left button to run `onTap` (the whole card opens something).
QFrame *tappableCard(std::function<void()> onTap, QWidget *parent = nullptr, const QString &objectName = {});
// The card's column, with the padding and spacing of every collection card.
QVBoxLayout *cardColumn(QFrame *card);
// A thin line in the border colour between a card's parts.
QFrame *divider(QWidget *parent);
// A small text on a tinted rounded background.
QLabel *chip(const QString &text, Tone tone, QWidget *parent = nullptr, const QString &objectName = {});
// A small grey label above a money text in `colour`.
QWidget *metric(const QString &label, const QString &value, const QColor &colour, QWidget *parent = nullptr,
                const QString &objectName = {});
// Buttons: filled green on light green (the main action), and outlined in the colour of `tone`
// (Brand, Amber, Alarm or Plain).
QPushButton *primaryButton(const QString &label, QWidget *parent = nullptr, const QString &objectName = {});
QPushButton *outlinedButton(const QString &label, Tone tone, QWidget *parent = nullptr, const QString &objectName = {});
// A message card: a large glyph, a title and a centred line.
QFrame *messageCard(const QString &glyph, const QString &title, const QString &line, QWidget *parent = nullptr,
                    const QString &objectName = {});

} // namespace CollectionUi
