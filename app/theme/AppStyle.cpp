#include "AppStyle.h"

#include "AppColors.h"

#include <QVariant>
#include <QWidget>

namespace {

// Lines saying something went right.
const QColor success{0x2E, 0x7D, 0x32};

QString name(AppStyle::Look look)
{
    switch (look) {
    case AppStyle::Page: return QStringLiteral("page");
    case AppStyle::Transparent: return QStringLiteral("transparent");
    case AppStyle::TitleBar: return QStringLiteral("titleBar");
    case AppStyle::BackArrow: return QStringLiteral("backArrow");
    case AppStyle::Card: return QStringLiteral("card");
    case AppStyle::SectionTitle: return QStringLiteral("sectionTitle");
    case AppStyle::FieldLabel: return QStringLiteral("fieldLabel");
    case AppStyle::Text: return QStringLiteral("text");
    case AppStyle::Muted: return QStringLiteral("muted");
    case AppStyle::Help: return QStringLiteral("help");
    case AppStyle::Success: return QStringLiteral("success");
    case AppStyle::Divider: return QStringLiteral("divider");
    case AppStyle::OutlinedButton: return QStringLiteral("outlined");
    case AppStyle::ChoiceCard: return QStringLiteral("choiceCard");
    case AppStyle::Field: return QStringLiteral("field");
    case AppStyle::TapCard: return QStringLiteral("tapCard");
    case AppStyle::Tile: return QStringLiteral("tile");
    case AppStyle::Hint: return QStringLiteral("hint");
    case AppStyle::Warning: return QStringLiteral("warning");
    case AppStyle::Chip: return QStringLiteral("chip");
    case AppStyle::GlyphButton: return QStringLiteral("glyphButton");
    }
    return {};
}

} // namespace

namespace AppStyle {

void mark(QWidget *widget, Look look)
{
    widget->setProperty("look", name(look));
    if (look == Page || look == TitleBar || look == Card || look == Divider || look == TapCard || look == Tile
        || look == Hint || look == Warning)
        widget->setAttribute(Qt::WA_StyledBackground, true);
}

QString sheet()
{
    // %1 surface, %2 border, %3 dark text, %4 muted text, %5 brand, %6 page background,
    // %7 success green, %8 chip.
    // The error's tints over white.
    const auto tint = [](double share) {
        const QColor &over = AppColors::surface, &error = AppColors::error;
        return QColor::fromRgbF(float(over.redF() + (error.redF() - over.redF()) * share),
                                float(over.greenF() + (error.greenF() - over.greenF()) * share),
                                float(over.blueF() + (error.blueF() - over.blueF()) * share))
            .name();
    };
    return QStringLiteral(
               "QWidget[look=\"page\"] { background: %6; }"
               "QWidget[look=\"transparent\"], QScrollArea[look=\"transparent\"] { background: transparent; }"
               "QWidget[look=\"titleBar\"] { background: %1; border-bottom: 1px solid %2; }"
               "QToolButton[look=\"backArrow\"] { font-size: 20px; color: %3; border: none; background: transparent; }"
               "QFrame[look=\"card\"] { background: %1; border: 1px solid %2; border-radius: 14px; }"
               "QLabel[look=\"sectionTitle\"] { font-size: 16px; font-weight: 700; color: %3; background: transparent; border: none; }"
               "QLabel[look=\"fieldLabel\"] { font-weight: 600; color: %3; background: transparent; border: none; }"
               "QLabel[look=\"text\"] { color: %3; background: transparent; border: none; }"
               "QLabel[look=\"muted\"] { color: %4; background: transparent; border: none; }"
               "QLabel[look=\"help\"] { color: %4; font-size: 12px; background: transparent; border: none; }"
               "QLabel[look=\"success\"] { color: %7; background: transparent; border: none; }"
               "QFrame[look=\"divider\"] { background: %2; border: none; }"
               "QPushButton[look=\"outlined\"] { background: %1; border: 1px solid %2; border-radius: 12px; color: %3; }"
               "QPushButton[look=\"outlined\"]:hover { border-color: %5; }"
               "QPushButton[look=\"outlined\"]:disabled { color: %4; }"
               "QPushButton[look=\"choiceCard\"] { text-align: left; padding: 10px 14px; border: 1px solid %2;"
               " border-radius: 12px; background: %1; color: %3; }"
               "QPushButton[look=\"choiceCard\"]:hover { border-color: %5; }"
               "QLineEdit[look=\"field\"], QPlainTextEdit[look=\"field\"], QComboBox[look=\"field\"] { background: %1;"
               " border: 1px solid %2; border-radius: 10px; padding: 8px 10px; color: %3; }"
               "QLineEdit[look=\"field\"]:focus, QPlainTextEdit[look=\"field\"]:focus, QComboBox[look=\"field\"]:focus"
               " { border: 1px solid %5; }"
               "QComboBox[look=\"field\"]:disabled { color: %4; background: %6; }"
               "QFrame[look=\"tapCard\"] { background: %1; border: 1px solid %2; border-radius: 12px; }"
               "QFrame[look=\"tapCard\"]:hover { border-color: %5; }"
               "QLabel[look=\"tile\"] { background: %8; border: none; border-radius: 10px; }"
               "QFrame[look=\"hint\"] { background: %8; border: none; border-radius: 12px; }"
               "QPushButton[look=\"chip\"] { background: %8; color: %5; border: 1px solid %8; border-radius: 17px;"
               " padding: 0px 14px; font-size: 13px; font-weight: 600; }"
               "QPushButton[look=\"chip\"]:hover { border-color: %5; }"
               "QPushButton[look=\"chip\"]:disabled { color: %4; }"
               "QPushButton[look=\"chip\"]:checked { background: %5; color: %1; border-color: %5; }"
               "QToolButton[look=\"glyphButton\"] { border: none; background: transparent; color: %4; }"
               "QToolButton[look=\"glyphButton\"]:hover { background: %8; border-radius: 14px; }")
        .arg(AppColors::surface.name(), AppColors::border.name(), AppColors::darkText.name(), AppColors::mutedText.name(),
             AppColors::brand.name(), AppColors::background.name(), success.name(), AppColors::chip.name())
           + QStringLiteral("QFrame[look=\"warning\"] { background: %1; border: 1px solid %2; border-radius: 12px; }")
                 .arg(tint(0.08), tint(0.3));
}

} // namespace AppStyle
