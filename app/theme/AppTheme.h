#pragma once

#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;

// The light theme: seed and primary colour the brand brown, white surfaces, a sans-serif font.
struct AppTheme {
    QPalette palette;
    QString styleSheet;
    QFont font;

    static AppTheme lightTheme();
    void applyTo(QApplication &application) const;
};
