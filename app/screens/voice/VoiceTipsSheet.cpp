/*
 * Builds the list of voice commands and shows it in a bottom sheet. The constructor lays out a
 * heading, one row for each entry of tips(), the language line if there is one, and the closing
 * button. open() creates the widget, hands it to BottomSheet and waits for the sheet to finish;
 * the button ends that wait by closing the sheet from inside.
 */
#include "VoiceTipsSheet.h"

#include "screens/voice/VoiceIcons.h"
#include "theme/AppColors.h"
#include "widgets/AppGlyphs.h"
#include "widgets/PrimaryButton.h"
#include "widgets/Text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Lays out one command: the glyph tile stays level with the first line of text, while the texts
// take the remaining width so that a long description wraps instead of widening the row.
QWidget *tipRow(const VoiceTipsSheet::Tip &tip, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    QLabel *icon = VoiceIcons::glyphTile(tip.glyph, 36, row);
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(Text::label(QLatin1Char('"') + tip.title + QLatin1Char('"'), 14, QFont::DemiBold, AppColors::darkText, row));
    QLabel *description = Text::label(tip.description, 13, QFont::Normal, AppColors::mutedText, row);
    description->setWordWrap(true);
    texts->addWidget(description);
    layout->addLayout(texts, 1);
    return row;
}

} // namespace

VoiceTipsSheet::VoiceTipsSheet(std::optional<QString> localeId, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("voiceTipsSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(6);
    column->addWidget(Text::label(QStringLiteral("Voice tips & commands"), 18, QFont::Bold, AppColors::darkText, this,
                                  QStringLiteral("tipsTitle")));
    QLabel *line = Text::label(QStringLiteral("Speak naturally \u2014 say one thing at a time."), 13, QFont::Normal,
                               AppColors::mutedText, this);
    line->setWordWrap(true);
    column->addWidget(line);
    column->addSpacing(10);
    for (const Tip &tip : tips()) {
        column->addWidget(tipRow(tip, this));
        column->addSpacing(8);
    }
    // Tests whether a locale was given, not what it holds; without one the line and its spacing
    // are both left out.
    if (localeId) {
        column->addWidget(Text::label(QStringLiteral("Listening language: ") + *localeId, 12, QFont::Normal,
                                      AppColors::mutedText, this, QStringLiteral("tipsLocale")));
        column->addSpacing(8);
    }
    // Takes up the spare height, so the button stays at the bottom when the sheet is taller than
    // its content.
    column->addStretch(1);
    auto *gotIt = new PrimaryButton(QStringLiteral("Got it"), this);
    gotIt->setObjectName(QStringLiteral("tipsGotIt"));
    // Passes this widget rather than the sheet, which the widget keeps no pointer to.
    gotIt->setOnPressed([this] { BottomSheet::close(this); });
    column->addWidget(gotIt);
}

QList<VoiceTipsSheet::Tip> VoiceTipsSheet::tips()
{
    return {
        {AppGlyphs::check, QStringLiteral("Done"), QStringLiteral("Finish and review the invoice.")},
        // An anticlockwise arrow (U+21B6): take back.
        {QStringLiteral("\u21B6"), QStringLiteral("Remove last item"), QStringLiteral("Drops the most recent item from the draft.")},
        {AppGlyphs::box, QStringLiteral("Change item"), QStringLiteral("Re-pick the current product.")},
        // An anticlockwise open circle arrow (U+21BA): begin again.
        {QStringLiteral("\u21BA"), QStringLiteral("Start over"), QStringLiteral("Reset the entire flow and begin again.")},
        {AppGlyphs::forwardArrow, QStringLiteral("Skip customer"), QStringLiteral("Continue without setting a customer.")},
    };
}

QCoro::Task<void> VoiceTipsSheet::open(QWidget *context, std::optional<QString> localeId)
{
    // Created without a parent, as it is the sheet that will hold it. Within this function the
    // local name hides the static tips().
    auto *tips = new VoiceTipsSheet(std::move(localeId));
    auto showing = BottomSheet::open(context, tips, sheetOptions());
    co_await std::move(showing);
}
