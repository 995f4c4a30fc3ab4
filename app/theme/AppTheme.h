#pragma once

#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>

class QApplication;

// The light theme: seed and primary colour the brand brown, white surfaces, a sans-serif font.
struct AppTheme {
    QPalette palette;
    QString styleSheet;
    QFont font;

    static AppTheme lightTheme();
    // The font families of every text, in the order a character is looked up.
    static QStringList fontFamilies();
    void applyTo(QApplication &application) const;
    // White, dark text, the chip colour under the current entry.
    QPalette menuPalette() const;
};
