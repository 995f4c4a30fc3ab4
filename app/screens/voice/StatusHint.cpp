/*
 * Builds a rounded, borderless box in the chip colour with an info glyph at the top left and
 * word-wrapped text beside it. The text label is kept so that the hint can change without
 * rebuilding the box.
 */
#include "StatusHint.h"

#include "theme/AppColors.h"
#include "widgets/AppGlyphs.h"
#include "widgets/Text.h"

#include <QHBoxLayout>

StatusHint::StatusHint(const QString &text, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("statusHint"));
    // The object name in the selector limits the rule to this frame, so the labels inside do not
    // get the background and rounded corners as well.
    setStyleSheet(QStringLiteral("#statusHint { background: %1; border: none; border-radius: 12px; }").arg(AppColors::chip.name()));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    row->addWidget(Text::label(AppGlyphs::info, 15, QFont::Normal, AppColors::mutedText, this), 0, Qt::AlignTop);
    m_text = Text::label(text, 13, QFont::Normal, AppColors::darkText, this, QStringLiteral("statusHintText"));
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
}

void StatusHint::setText(const QString &text)
{
    m_text->setText(text);
}

QString StatusHint::text() const
{
    return m_text->text();
}
