/*
 * Draws a small set of shapes with QPainter and wraps them as icons, and also makes square tiles
 * around a text glyph. All shapes share one 24-unit coordinate grid, so icon() and direct callers
 * of paint() get the same drawing at any size.
 */
#include "VoiceIcons.h"

#include "theme/AppStyle.h"
#include "theme/AppColors.h"
#include "widgets/Text.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace VoiceIcons {

void paint(QPainter &painter, Shape shape, const QRectF &box, const QColor &colour)
{
    // Drawn on a 24-unit grid, scaled to the box.
    const qreal side = qMin(box.width(), box.height());
    // Saved here and restored at the end, so the caller's transform, pen and brush survive. A box
    // of 48 by 30 at the origin gives side 30, an offset of (9, 0) and a scale of 1.25.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / 24.0, side / 24.0);
    QPen stroke(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (shape) {
    case Shape::Microphone:
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRoundedRect(QRectF(8.5, 2.5, 7, 12), 3.5, 3.5);
        painter.setPen(stroke);
        painter.setBrush(Qt::NoBrush);
        // drawArc() counts in sixteenths of a degree, anticlockwise from three o'clock, so this is
        // the lower half of the circle. It bottoms out at y = 17.5, where the stem begins.
        painter.drawArc(QRectF(5.5, 4.5, 13, 13), 180 * 16, 180 * 16);
        painter.drawLine(QPointF(12, 17.5), QPointF(12, 21));
        painter.drawLine(QPointF(8.5, 21), QPointF(15.5, 21));
        break;
    case Shape::Stop:
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRoundedRect(QRectF(6.5, 6.5, 11, 11), 2.5, 2.5);
        break;
    case Shape::SoundWave: {
        painter.setPen(stroke);
        const qreal heights[] = {5, 11, 17, 11, 5};
        for (int bar = 0; bar < 5; ++bar) {
            // The bars stand at x = 4, 8, 12, 16 and 20, centred on y = 12; the tallest runs from
            // 3.5 to 20.5.
            const qreal x = 4 + bar * 4;
            painter.drawLine(QPointF(x, 12 - heights[bar] / 2), QPointF(x, 12 + heights[bar] / 2));
        }
        break;
    }
    case Shape::Search:
        painter.setPen(stroke);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(10.5, 10.5), 6, 6);
        painter.drawLine(QPointF(15, 15), QPointF(20.5, 20.5));
        break;
    }
    painter.restore();
}

QIcon icon(Shape shape, const QColor &colour, int size)
{
    // Drawn at twice the size so it stays sharp on high-density screens.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is used any further.
        QPainter painter(&pixmap);
        paint(painter, shape, QRectF(pixmap.rect()), colour);
    }
    // Set after painting, so that the drawing above works in raw pixels: size 18 gives a 36-pixel
    // pixmap that is shown 18 across.
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

QLabel *glyphTile(const QString &glyph, int side, QWidget *parent)
{
    QLabel *tile = Text::label(glyph, 18, QFont::Normal, AppColors::brand, parent);
    tile->setAlignment(Qt::AlignCenter);
    tile->setFixedSize(side, side);
    AppStyle::mark(tile, AppStyle::Tile);
    return tile;
}

} // namespace VoiceIcons
