#pragma once

#include <QColor>
#include <array>
#include <utility>

// The light theme's palette, shared by every screen.
namespace AppColors {
inline const QColor brand{0x6B, 0x5A, 0x4E};        // primary buttons, focus, progress, links
inline const QColor background{0xF5, 0xF3, 0xF0};   // page background
inline const QColor border{0xDE, 0xD9, 0xD3};       // cards, fields, outlined buttons, dividers
inline const QColor darkText{0x2C, 0x25, 0x20};     // text, app bar titles, message bars
inline const QColor mutedText{0xA0, 0x98, 0x90};    // labels, hints, explanations
inline const QColor error{0xBF, 0x40, 0x40};        // error borders and texts
inline const QColor chip{0xED, 0xEA, 0xE6};         // chip background
inline const QColor surface{0xFF, 0xFF, 0xFF};      // cards, app bars, drawers, fields
inline const QColor success{0x2E, 0x7D, 0x32};      // lines saying something went right
inline const QColor salesBadge{0x5A, 0x3E, 0x2B};   // a document number's badge
inline const QColor salesYes{0x1F, 0x7A, 0x3A};     // a number free to use, a customer linked
inline const QColor salesNo{0xB3, 0x26, 0x1E};      // a number already used

// The colours the style sheet's rules name as @name (AppStyle::withColours).
inline const std::array named{
    std::pair{"brand", brand},   std::pair{"page", background}, std::pair{"border", border},
    std::pair{"text", darkText}, std::pair{"muted", mutedText}, std::pair{"error", error},
    std::pair{"chip", chip},     std::pair{"surface", surface}, std::pair{"success", success},
    std::pair{"salesBadge", salesBadge}, std::pair{"salesYes", salesYes}, std::pair{"salesNo", salesNo},
};
} // namespace AppColors
