/*
 * Styles widgets through dynamic properties matched against one generated style sheet. Marking a
 * widget writes its look, and optionally a tone, as properties, then has the style evaluate its
 * rules again, since Qt does not do that when a property changes. The sheet is text built from the
 * palette, the base rules first and the four other groups after them. The two halves meet only in
 * the strings, so a selector must spell a look just as the enumerator's converted name does.
 */
#include "AppStyle.h"

#include "AppColors.h"

#include <QAbstractButton>
#include <QMetaEnum>
#include <QRegularExpression>
#include <optional>
#include <QStyle>
#include <QVariant>
#include <QWidget>

namespace {

// SectionTitle gives "sectionTitle". A value with no enumerator makes valueToKey return null,
// which becomes an empty string, hence the check before the first letter is touched.
QString name(AppStyle::Look look)
{
    QString key = QString::fromLatin1(QMetaEnum::fromType<AppStyle::Look>().valueToKey(look));
    if (!key.isEmpty())
        key[0] = key[0].toLower();
    return key;
}

// An opaque colour becomes hex, such as #6b5a4e for the brand. That form would drop transparency,
// so white with alpha 26 becomes rgba(255, 255, 255, 26).
QString css(const QColor &colour)
{
    if (colour.alpha() == 255)
        return colour.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(colour.alpha());
}

void repolish(QWidget *widget)
{
    // A widget not yet polished is left alone: Qt polishes it before it is first shown and reads
    // the properties then.
    if (!widget->testAttribute(Qt::WA_WState_Polished))
        return;
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace

namespace AppStyle {

void mark(QWidget *widget, Look look)
{
    widget->setProperty("look", name(look));
    // A plain widget or frame paints the background its rules give only when asked to; a
    // button draws its own (asked twice, its rounded corners would be drawn twice).
    if (!qobject_cast<QAbstractButton *>(widget))
        widget->setAttribute(Qt::WA_StyledBackground, true);
    repolish(widget);
}

void mark(QWidget *widget, Look look, const QString &tone)
{
    // The tone goes in before the look because mark ends with the repolish, so one pass sees both
    // properties.
    widget->setProperty("tone", tone);
    mark(widget, look);
}

void setState(QWidget *widget, const char *property, const QVariant &value)
{
    // An unchanged value returns early, sparing the widget a needless repolish and repaint.
    if (widget->property(property) == value)
        return;
    widget->setProperty(property, value);
    repolish(widget);
}

// Copies the text between matches and puts a colour in place of each match. For "color: @brand;"
// the match spans 7 to 13, so "color: " is copied, #6b5a4e is added, and ";" follows as the tail.
// The offsets stay valid because rules itself is not changed.
QString withColours(QString rules)
{
    // The match takes the longest run of letters, so @brandLight is not read as @brand; a colour
    // name with a digit or underscore could not be matched whole.
    static const QRegularExpression colourName(QStringLiteral("@([A-Za-z]+)"));
    QString filled;
    qsizetype from = 0;
    for (const QRegularExpressionMatch &match : colourName.globalMatch(rules)) {
        filled += rules.mid(from, match.capturedStart() - from);
        const QString wanted = match.captured(1);
        const std::optional<QColor> colour = AppColors::byName(wanted);
        Q_ASSERT_X(colour, "AppStyle::withColours", qPrintable(wanted));
        // An unknown name stops a build with assertions on; otherwise it stays in the text as
        // written.
        filled += colour ? css(*colour) : match.captured();
        from = match.capturedEnd();
    }
    return filled + rules.mid(from);
}

QString sheet()
{
    // %1 surface, %2 border, %3 dark text, %4 muted text, %5 brand, %6 page background,
    // %7 success green, %8 chip.
    // The error's tints over white.
    const auto tint = [](double share) {
        // Moves each channel from the surface towards the error colour by share: 0.08 gives
        // #faf0f0 and 0.3 gives #ecc6c6.
        const QColor &over = AppColors::surface, &error = AppColors::error;
        return QColor::fromRgbF(float(over.redF() + (error.redF() - over.redF()) * share),
                                float(over.greenF() + (error.greenF() - over.greenF()) * share),
                                float(over.blueF() + (error.blueF() - over.blueF()) * share))
            .name();
    };
    // Where selectors are equally specific the later rule wins, so order matters: a checked chip
    // keeps its checked text colour even while disabled. The warning rule is a separate string
    // with its own arg call, because its %1 and %2 are the tints, not surface and border.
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
               "QPushButton[look=\"outlinedButton\"] { background: %1; border: 1px solid %2; border-radius: 12px; color: %3; }"
               "QPushButton[look=\"outlinedButton\"]:hover { border-color: %5; }"
               "QPushButton[look=\"outlinedButton\"]:disabled { color: %4; }"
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
             AppColors::brand.name(), AppColors::background.name(), AppColors::success.name(), AppColors::chip.name())
           + QStringLiteral("QFrame[look=\"warning\"] { background: %1; border: 1px solid %2; border-radius: 12px; }")
                 .arg(tint(0.08), tint(0.3))
           + recordsSheet() + documentsSheet() + salesSheet() + storeSheet();
}

} // namespace AppStyle
