#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

// The voice sheet's own icons, drawn as vectors: the font has no microphone, stop, sound-wave
// or magnifier glyph that looks the same everywhere.
namespace VoiceIcons {

enum class Shape { Microphone, Stop, SoundWave, Search };

// Draws `shape` in `colour` into the largest square centred in `box`.
void paint(QPainter &painter, Shape shape, const QRectF &box, const QColor &colour);
// The shape as an icon `size` pixels across, for fields and buttons.
QIcon icon(Shape shape, const QColor &colour, int size);

} // namespace VoiceIcons
