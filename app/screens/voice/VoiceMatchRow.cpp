/*
 * Lays out one row with optional dots, two stacked texts and an arrow. Both public constructors
 * delegate to the private one and differ only in whether they pass dots; the base class gets a
 * callback that turns its tap into this class's signal.
 */
#include "VoiceMatchRow.h"

#include "ConfidenceDots.h"
#include "theme/AppStyle.h"
#include "theme/AppColors.h"
#include "widgets/AppGlyphs.h"
#include "widgets/Text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

VoiceMatchRow::VoiceMatchRow(const QString &label, const QString &subtitle, double score, QWidget *parent)
    : VoiceMatchRow(label, subtitle, new ConfidenceDots(score), parent)
{
}

VoiceMatchRow::VoiceMatchRow(const QString &label, const QString &subtitle, QWidget *parent)
    : VoiceMatchRow(label, subtitle, nullptr, parent)
{
}

VoiceMatchRow::VoiceMatchRow(const QString &label, const QString &subtitle, ConfidenceDots *dots, QWidget *parent)
    : TapFrame([this] { emit tapped(); }, parent), m_label(label), m_subtitle(subtitle)
{
    setAttribute(Qt::WA_Hover);
    AppStyle::mark(this, AppStyle::TapCard);
    setAccessibleName(label);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    if (dots) {
        // The dots were created without a parent, so the row takes ownership of them here.
        dots->setParent(this);
        row->addWidget(dots, 0, Qt::AlignVCenter);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(Text::elided(label, 15, QFont::DemiBold, AppColors::darkText, this, QStringLiteral("matchLabel")));
    texts->addWidget(Text::elided(subtitle, 13, QFont::Normal, AppColors::mutedText, this, QStringLiteral("matchSubtitle")));
    // The stretch gives the texts all spare width, which keeps the arrow at the right edge.
    row->addLayout(texts, 1);
    row->addWidget(Text::label(AppGlyphs::forwardArrow, 16, QFont::Normal, AppColors::mutedText, this), 0, Qt::AlignVCenter);
}
