#include "AppTheme.h"

#include "AppColors.h"

#include <QApplication>

namespace {
QString css(const QColor &color) { return color.name(QColor::HexRgb); }
} // namespace

AppTheme AppTheme::lightTheme()
{
    AppTheme theme;

    QPalette &p = theme.palette;
    p.setColor(QPalette::Window, AppColors::background);
    p.setColor(QPalette::WindowText, AppColors::darkText);
    p.setColor(QPalette::Base, AppColors::surface);
    p.setColor(QPalette::AlternateBase, AppColors::background);
    p.setColor(QPalette::Text, AppColors::darkText);
    p.setColor(QPalette::PlaceholderText, AppColors::mutedText);
    p.setColor(QPalette::Button, AppColors::surface);
    p.setColor(QPalette::ButtonText, AppColors::darkText);
    p.setColor(QPalette::Highlight, AppColors::brand);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, AppColors::brand);
    p.setColor(QPalette::ToolTipBase, AppColors::darkText);
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::Mid, AppColors::border);
    p.setColor(QPalette::Disabled, QPalette::Text, AppColors::mutedText);
    p.setColor(QPalette::Disabled, QPalette::WindowText, AppColors::mutedText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, AppColors::mutedText);

    theme.font = QFont(QStringLiteral("sans-serif"));
    theme.font.setStyleHint(QFont::SansSerif);

    // Flat white cards and fields with light borders; primary buttons in the brand colour.
    theme.styleSheet = QStringLiteral(
        "QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox, QDoubleSpinBox {"
        " background: white; border: 1px solid %1; border-radius: 8px; padding: 6px 8px; }"
        "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus { border: 1px solid %2; }"
        "QLineEdit[error=\"true\"] { border: 1px solid %3; }"
        "QPushButton { background: white; color: %4; border: 1px solid %1; border-radius: 8px; padding: 8px 16px; }"
        "QPushButton[primary=\"true\"] { background: %2; color: white; border: none; }"
        "QPushButton[primary=\"true\"]:disabled { background: %1; color: %5; }"
        "QFrame[card=\"true\"] { background: white; border: 1px solid %1; border-radius: 12px; }"
        "QProgressBar { border: none; background: %6; }"
        "QProgressBar::chunk { background: %2; }"
        "QLabel[muted=\"true\"] { color: %5; }"
        "QLabel[error=\"true\"] { color: %3; }")
                           .arg(css(AppColors::border), css(AppColors::brand), css(AppColors::error),
                                css(AppColors::darkText), css(AppColors::mutedText), css(AppColors::chip));
    return theme;
}

void AppTheme::applyTo(QApplication &application) const
{
    application.setPalette(palette);
    application.setFont(font);
    application.setStyleSheet(styleSheet);
}
