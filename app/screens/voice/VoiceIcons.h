#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QLabel;
class QPainter;
class QWidget;

// The voice sheet's own icons, drawn as vectors: the font has no microphone, stop, sound-wave
// or magnifier glyph that looks the same everywhere.
namespace VoiceIcons {

enum class Shape { Microphone, Stop, SoundWave, Search };

// Draws `shape` in `colour` into the largest square centred in `box`.
void paint(QPainter &painter, Shape shape, const QRectF &box, const QColor &colour);
// The shape as an icon `size` pixels across, for fields and buttons.
QIcon icon(Shape shape, const QColor &colour, int size);
// A glyph on a rounded chip-coloured square `side` pixels across, leading a card.
QLabel *glyphTile(const QString &glyph, int side, QWidget *parent);

} // namespace VoiceIcons
