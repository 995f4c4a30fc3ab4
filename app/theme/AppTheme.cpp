#include "AppTheme.h"

#include "AppColors.h"
#include "AppStyle.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPointer>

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
        // The "more" buttons open their menu on a press; the little arrow Qt adds would crowd
        // their one glyph.
        "QToolButton::menu-indicator { image: none; width: 0px; }"
        // Dropdown lists: dark text on white, the brand's chip colour under the current row.
        // Menus take no style sheet rule at all (a rule leaves a popup menu's background
        // unpainted, black on screen): their one look comes from the menu palette below.
        "QComboBox QAbstractItemView { background: white; color: %4; border: 1px solid %1;"
        " selection-background-color: %6; selection-color: %4; outline: none; }")
                           .arg(css(AppColors::border), css(AppColors::brand), css(AppColors::error),
                                css(AppColors::darkText), css(AppColors::mutedText), css(AppColors::chip));
    // The looks widgets take by role (cards, title bars, labels, fields, outlined buttons).
    theme.styleSheet += AppStyle::sheet();
    return theme;
}

QPalette AppTheme::menuPalette() const
{
    QPalette menus = palette;
    menus.setColor(QPalette::Window, AppColors::surface);
    menus.setColor(QPalette::Base, AppColors::surface);
    menus.setColor(QPalette::WindowText, AppColors::darkText);
    menus.setColor(QPalette::Text, AppColors::darkText);
    menus.setColor(QPalette::ButtonText, AppColors::darkText);
    menus.setColor(QPalette::Highlight, AppColors::chip);
    menus.setColor(QPalette::HighlightedText, AppColors::darkText);
    menus.setColor(QPalette::Disabled, QPalette::WindowText, AppColors::mutedText);
    menus.setColor(QPalette::Disabled, QPalette::Text, AppColors::mutedText);
    return menus;
}

namespace {
// Gives every menu the menu palette when it is polished. A menu inherits the palette of the
// widget it was made for, and a style sheet on that widget (a card's button) can leave it with a
// black background under dark text; a class palette alone does not win over that.
class MenuPalettes : public QObject {
public:
    MenuPalettes(QPalette palette, QObject *parent) : QObject(parent), m_palette(std::move(palette)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish || event->type() == QEvent::Show)
            if (auto *menu = qobject_cast<QMenu *>(watched); menu && menu->palette() != m_palette)
                menu->setPalette(m_palette);
        return false;
    }

private:
    QPalette m_palette;
};
} // namespace

void AppTheme::applyTo(QApplication &application) const
{
    application.setPalette(palette);
    // Every menu of the app, whoever made it.
    QApplication::setPalette(menuPalette(), "QMenu");
    static QPointer<MenuPalettes> menus;
    if (!menus) {
        menus = new MenuPalettes(menuPalette(), &application);
        application.installEventFilter(menus);
    }
    application.setFont(font);
    application.setStyleSheet(styleSheet);
}
