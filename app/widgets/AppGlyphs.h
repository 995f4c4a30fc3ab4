/*
 * Keeps each icon as a QString constant, so an icon can be drawn as ordinary text and takes the
 * size and colour of that text. The constants are inline, so all source files that include the
 * header share the same objects. Names stand for uses, not shapes: house and office, people and
 * person, and lock and eyeCrossed are pairs with the same glyph, so comparing texts cannot tell
 * the two apart.
 */
#pragma once

#include <QString>

// The glyphs the workspace draws as icons (all present in the bundled sans-serif font).
namespace AppGlyphs {
inline const QString grid = QStringLiteral("\u25A6");
inline const QString house = QStringLiteral("\u2302");
inline const QString box = QStringLiteral("\u25A3");
inline const QString receipt = QStringLiteral("\u25A4");
inline const QString bag = QStringLiteral("\u25C8");
// U+20B9 is the Indian rupee sign, so this icon is tied to one currency.
inline const QString banknotes = QStringLiteral("\u20B9");
inline const QString document = QStringLiteral("\u25A5");
inline const QString people = QStringLiteral("\u2687");
inline const QString percent = QStringLiteral("%");
inline const QString wallet = QStringLiteral("\u25EB");
inline const QString quoteSheet = QStringLiteral("\u275D");
inline const QString barChart = QStringLiteral("\u25A9");
inline const QString shop = QStringLiteral("\u26C1");
inline const QString group = QStringLiteral("\u2637");
inline const QString gear = QStringLiteral("\u2699");
inline const QString info = QStringLiteral("\u2139");
inline const QString plus = QStringLiteral("+");
inline const QString personPlus = QStringLiteral("\u2295");
// This code point lies above U+FFFF, so the string holds two QChars (a surrogate pair); code that
// takes only the first QChar of a glyph would break it.
inline const QString bin = QStringLiteral("\U0001F5D1"); // a wastebasket: delete, never "close"
inline const QString close = QStringLiteral("\u2715");   // close a sheet, clear a field
inline const QString check = QStringLiteral("\u2714");
inline const QString downArrow = QStringLiteral("\u25BE");
inline const QString chevronLeft = QStringLiteral("\u2039");
inline const QString chevronRight = QStringLiteral("\u203A");
inline const QString backArrow = QStringLiteral("\u2190");
inline const QString forwardArrow = QStringLiteral("\u2192");
inline const QString menu = QStringLiteral("\u2630");
inline const QString moreVertical = QStringLiteral("\u22EE");
inline const QString share = QStringLiteral("\u21EA");
inline const QString lock = QStringLiteral("\u2298");
inline const QString badge = QStringLiteral("\u2756");
inline const QString logout = QStringLiteral("\u21E5");
inline const QString person = QStringLiteral("\u2687");
inline const QString briefcase = QStringLiteral("\u25A8");
inline const QString mail = QStringLiteral("\u2709");
inline const QString eye = QStringLiteral("\u25C9");
inline const QString eyeCrossed = QStringLiteral("\u2298");
inline const QString office = QStringLiteral("\u2302");
} // namespace AppGlyphs
