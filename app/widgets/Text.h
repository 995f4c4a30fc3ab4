#pragma once

#include <QColor>
#include <QFont>
#include "ElidedLabel.h"

#include <QLabel>

// Labels in the sizes and weights the screens use (sizes in logical pixels).
namespace Text {

// `label` in a size, weight and colour, named `objectName` unless that is empty.
inline QLabel *styled(QLabel *label, int pixelSize, QFont::Weight weight, const QColor &colour,
                      const QString &objectName = {})
{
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

inline QLabel *label(const QString &text, int pixelSize, QFont::Weight weight, const QColor &colour,
                     QWidget *parent = nullptr, const QString &objectName = {})
{
    return styled(new QLabel(text, parent), pixelSize, weight, colour, objectName);
}

// The same, as a one-line label that ends in an ellipsis when cut.
inline QLabel *elided(const QString &text, int pixelSize, QFont::Weight weight, const QColor &colour,
                      QWidget *parent = nullptr, const QString &objectName = {})
{
    QLabel *label = styled(new ElidedLabel(text, parent), pixelSize, weight, colour, objectName);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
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

// `text` for a button or a label linked to a field, which read a lone '&' as the mark of a
// keyboard mnemonic (drawn as an underline, left out of the name assistive tools read): every
// '&' doubled, so the text shows and reads as it stands.
inline QString literal(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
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
