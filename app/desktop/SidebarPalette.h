#pragma once

#include <QColor>

// The dark sidebar's own colours (the brand brown comes from the app palette).
namespace SidebarPalette {
inline const QColor background{0x23, 0x1E, 0x1A};
inline const QColor line{0xFF, 0xFF, 0xFF, 0x1A};
inline const QColor hover{0xFF, 0xFF, 0xFF, 0x12};
inline const QColor text{0xC9, 0xC1, 0xB9};     // light grey
inline const QColor muted{0x8A, 0x81, 0x79};    // grey labels, shortcuts
inline const QColor accent{0xC0, 0x8B, 0x5E};   // warm brown-gold
inline const QColor danger{0xE0, 0x8A, 0x8A};   // light red
inline const QColor tint{0x6B, 0x5A, 0x4E, 0x55}; // brown tint
} // namespace SidebarPalette
