#pragma once

#include "theme/AppColors.h"

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

// A square holding one bold letter (a business's or a person's initial), half the square's
// size, centred; the application's sheet gives its background and corners by its object name.
QLabel *initialSquare(const QString &initial, int size, QWidget *parent, const QString &objectName = {},
                      const QColor &text = AppColors::onBrand);
