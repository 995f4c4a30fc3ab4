#include "widgets/InitialSquare.h"

#include "widgets/Text.h"

QLabel *initialSquare(const QString &initial, int size, QWidget *parent, const QString &objectName, const QColor &text)
{
    auto *square = Text::label(initial, size / 2, QFont::Bold, text, parent, objectName);
    square->setFixedSize(size, size);
    square->setAlignment(Qt::AlignCenter);
    return square;
}

QLabel *initialSquare(const QString &initial, int size, const QString &style, QWidget *parent,
                      const QString &objectName, const QColor &text)
{
    QLabel *square = initialSquare(initial, size, parent, objectName, text);
    square->setStyleSheet(style);
    return square;
}
