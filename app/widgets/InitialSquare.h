#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

// A square holding one bold letter (a business's or a person's initial), half the square's
// size, centred; `style` gives its background and corners.
QLabel *initialSquare(const QString &initial, int size, const QString &style, QWidget *parent,
                      const QString &objectName = {}, const QColor &text = Qt::white);
