#pragma once

#include <QColor>
#include <QFont>
#include "ElidedLabel.h"

#include <QLabel>

// Labels in the sizes and weights the screens use (sizes in logical pixels).
namespace Text {

inline QLabel *label(const QString &text, int pixelSize, QFont::Weight weight, const QColor &colour,
                     QWidget *parent = nullptr, const QString &objectName = {})
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    return label;
}

// The same, as a one-line label that ends in an ellipsis when cut.
inline QLabel *elided(const QString &text, int pixelSize, QFont::Weight weight, const QColor &colour,
                      QWidget *parent = nullptr, const QString &objectName = {})
{
    auto *label = new ElidedLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    return label;
}

// A tag or badge ("NEW", "Archived") keeps its own size: a row taller than the tag centres it
// instead of stretching its background to the row's height.
inline QLabel *keepTagSize(QLabel *tag)
{
    tag->setWordWrap(false);
    tag->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return tag;
}

inline void setColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

inline void fillBackground(QWidget *widget, const QColor &colour)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}

} // namespace Text
