/*
 * Lays out a glyph and word-wrapped text in a frame according to a Look, so boxes that differ in
 * name, style and colours share one layout. The text label is kept for later changes.
 */
#include "NoticeBox.h"

#include "widgets/Text.h"

#include <QHBoxLayout>

NoticeBox::NoticeBox(const Look &look, const QString &text, QWidget *parent) : QFrame(parent)
{
    setObjectName(look.name);
    AppStyle::mark(this, look.box);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    row->addWidget(Text::label(look.glyph, 15, QFont::Normal, look.glyphColour, this), 0, Qt::AlignTop);
    // A look named "statusHint" gets a text label named "statusHintText".
    m_text = Text::label(text, 13, QFont::Normal, look.textColour, this, look.name + QStringLiteral("Text"));
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
}

void NoticeBox::setText(const QString &text)
{
    m_text->setText(text);
}

QString NoticeBox::text() const
{
    return m_text->text();
}
