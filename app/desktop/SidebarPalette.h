#pragma once

#include "theme/AppColors.h"

// The dark sidebar's own colours, by what they are for there (named in AppColors).
namespace SidebarPalette {
inline const QColor &background = AppColors::sidebar;
inline const QColor &line = AppColors::sidebarLine;
inline const QColor &hover = AppColors::sidebarHover;
inline const QColor &text = AppColors::sidebarText;   // light grey
inline const QColor &muted = AppColors::sidebarMuted; // grey labels, shortcuts
inline const QColor &accent = AppColors::gold;        // warm brown-gold
inline const QColor &danger = AppColors::sidebarDanger;
inline const QColor &tint = AppColors::sidebarTint;   // brown tint
} // namespace SidebarPalette
