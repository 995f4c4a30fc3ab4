#include "AppColors.h"
#include "AppStyle.h"

#include <QStringList>

namespace {

struct Tone {
    const char *name;
    QColor colour;
};

// `colour` at `alpha` over what lies under it.
QString seeThrough(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour.name(QColor::HexArgb);
}

// An online order's status as the store draws it, and the conversion of an order to an invoice.
const QList<Tone> &orderTones()
{
    static const QList<Tone> tones{
        {"new", AppColors::orderNew},         {"accepted", AppColors::success},  {"rejected", AppColors::alarm},
        {"delivered", AppColors::delivered},  {"other", AppColors::manualEntry}, {"converted", AppColors::orderInvoiced},
    };
    return tones;
}

// A small rounded word on its tone's light tint: an order's status, a product's category, unit
// and stock.
QString tagRules()
{
    QList<Tone> tones = orderTones();
    tones << Tone{"brand", AppColors::brand} << Tone{"inStock", AppColors::success} << Tone{"outOfStock", AppColors::error};
    QString rules;
    for (const Tone &tone : tones)
        rules += QStringLiteral("QLabel[look=\"storeTag\"][tone=\"%1\"] { color: %2; background: %3; border-radius: 9px;"
                                " padding: 2px 8px; font-size: 11px; font-weight: 600; }")
                     .arg(QLatin1String(tone.name), tone.colour.name(), seeThrough(tone.colour, 30));
    return rules;
}

// An order's page: its status band, the words in its status's colour, and the actions filled in
// the colour of the status they lead to.
QString orderRules()
{
    QString rules;
    for (const Tone &tone : orderTones())
        rules += QStringLiteral("QFrame[look=\"storeStatusBand\"][tone=\"%1\"] { background: %3; border: 1px solid %2;"
                                " border-radius: 14px; }"
                                "QLabel[look=\"storeInk\"][tone=\"%1\"] { color: %2; background: transparent; border: none; }"
                                "QPushButton[look=\"storeAction\"][tone=\"%1\"] { background: %2; color: @onBrand; border: none;"
                                " border-radius: 10px; font-weight: 600; padding: 0 14px; }"
                                "QPushButton[look=\"storeAction\"][tone=\"%1\"]:disabled { background: @muted; }")
                     .arg(QLatin1String(tone.name), tone.colour.name(), seeThrough(tone.colour, 28));
    // A question whose answer is no loss confirms in plain words.
    return rules + QStringLiteral("QPushButton[look=\"storePlainConfirm\"] { border: none; background: transparent; color: @text;"
                                  " font-weight: 600; }");
}

// The settings: the sharing buttons in their tones, the storefront themes, the banner and the
// sync buttons.
QString settingsRules()
{
    QString rules;
    const Tone shares[] = {{"copy", AppColors::mutedText}, {"whatsApp", AppColors::whatsApp}, {"share", AppColors::orderNew}};
    for (const Tone &tone : shares)
        rules += QStringLiteral("QPushButton[look=\"storeShare\"][tone=\"%1\"] { color: %2; background: %3; border: 1px solid %4;"
                                " border-radius: 12px; padding: 8px 12px; font-weight: 600; }")
                     .arg(QLatin1String(tone.name), tone.colour.name(), tone.colour.lighter(185).name(),
                          tone.colour.lighter(150).name());
    const Tone themes[] = {{"classic", AppColors::themeClassic},
                           {"playful", AppColors::themePlayful},
                           {"modern", AppColors::themeModern},
                           {"fresh", AppColors::themeFresh}};
    rules += QStringLiteral("QFrame[look=\"storeThemeCard\"] { background: @surface; border: 1px solid @border; border-radius: 12px; }");
    for (const Tone &tone : themes)
        rules += QStringLiteral("QFrame[look=\"storeThemeCard\"][selected=\"true\"][tone=\"%1\"] { background: %3;"
                                " border: 2px solid %2; border-radius: 12px; }"
                                "QLabel[look=\"storeThemeGlyph\"][tone=\"%1\"] { background: %2; border-radius: 10px; color: @onBrand; }"
                                "QLabel[look=\"storeThemeTick\"][tone=\"%1\"] { color: %2; background: transparent; border: none; }")
                     .arg(QLatin1String(tone.name), tone.colour.name(), seeThrough(tone.colour, 28));
    // The banner's picture is on the chip colour, and so is the remove button lying on it.
    rules += QStringLiteral("QLabel[look=\"storeBanner\"], QLabel[look=\"storeBanner\"] QWidget { background: @chip;"
                            " border-radius: 10px; }"
                            "QPushButton[look=\"storeSync\"] { background: @brand; color: @onBrand; border-radius: 10px;"
                            " font-weight: 600; }"
                            "QPushButton[look=\"storeSync\"]:disabled { background: @muted; }");
    return rules;
}

} // namespace

// The online store: its tabs, an order's page, the settings and the catalogue preview.
QString AppStyle::storeSheet()
{
    // A party's page shows everything inside its scroll area on the page colour, its cards too.
    const QString partyPage = QStringLiteral(
        "QScrollArea#partyDetailScroll > QWidget#qt_scrollarea_viewport,"
        " QScrollArea#partyDetailScroll > QWidget#qt_scrollarea_viewport QWidget { background: @page; }");
    return withColours(tagRules() + orderRules() + settingsRules() + partyPage);
}
