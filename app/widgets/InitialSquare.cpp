/*
 * Asks Text::label for half the side, rounded down (45 gives 22), then fixes both sides to `size`.
 */
#include "widgets/InitialSquare.h"

#include "widgets/Text.h"

QLabel *initialSquare(const QString &initial, int size, QWidget *parent, const QString &objectName, const QColor &text)
{
    auto *square = Text::label(initial, size / 2, QFont::Bold, text, parent, objectName);
    square->setFixedSize(size, size);
    square->setAlignment(Qt::AlignCenter);
    return square;
}
