#include "AppTheme.h"

#include "AppColors.h"

#include <QApplication>

namespace {
QString css(const QColor &color) { return color.name(QColor::HexRgb); }
} // namespace

QStringList AppTheme::fontFamilies()
{
    // Latin first, then the Indian scripts, symbols and emoji (Debian's fonts-noto-core and
    // fonts-noto-color-emoji); a text takes each character from the first family that has it.
    return {QStringLiteral("Noto Sans"),           QStringLiteral("DejaVu Sans"),
            QStringLiteral("Noto Sans Devanagari"), QStringLiteral("Noto Sans Bengali"),
            QStringLiteral("Noto Sans Gujarati"),   QStringLiteral("Noto Sans Gurmukhi"),
            QStringLiteral("Noto Sans Tamil"),      QStringLiteral("Noto Sans Telugu"),
            QStringLiteral("Noto Sans Kannada"),    QStringLiteral("Noto Sans Malayalam"),
            QStringLiteral("Noto Sans Oriya"),      QStringLiteral("Noto Sans Symbols"),
            QStringLiteral("Noto Sans Symbols2"),   QStringLiteral("Noto Sans Math"),
            QStringLiteral("Noto Color Emoji")};
}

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
    theme.font.setFamilies(fontFamilies());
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
        "QLabel[error=\"true\"] { color: %3; }"
        // A one-glyph button has no room for text padding.
        "QPushButton[iconButton=\"true\"], QToolButton[iconButton=\"true\"] { padding: 0px; }"
        // Every menu and every dropdown list: dark text on white, the brand's chip colour under
        // the row the pointer or keyboard is on.
        "QMenu { background: white; color: %4; border: 1px solid %1; padding: 4px; }"
        "QMenu::item { background: transparent; color: %4; padding: 7px 24px 7px 14px; border-radius: 6px; }"
        "QMenu::item:selected { background: %6; color: %4; }"
        "QMenu::item:disabled { color: %5; }"
        "QMenu::separator { height: 1px; background: %1; margin: 4px 8px; }"
        "QComboBox QAbstractItemView { background: white; color: %4; border: 1px solid %1;"
        " selection-background-color: %6; selection-color: %4; outline: none; }")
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
