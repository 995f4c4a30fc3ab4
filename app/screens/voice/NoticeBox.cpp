#include "NoticeBox.h"

#include "widgets/Text.h"

#include <QHBoxLayout>

namespace {
QString rgba(const QColor &colour)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(colour.alpha());
}
} // namespace

NoticeBox::NoticeBox(const Look &look, const QString &text, QWidget *parent) : QFrame(parent)
{
    setObjectName(look.name);
    const QString border = look.border ? QStringLiteral("1px solid ") + rgba(*look.border) : QStringLiteral("none");
    setStyleSheet(QStringLiteral("#%1 { background: %2; border: %3; border-radius: 12px; }")
                      .arg(look.name, rgba(look.background), border));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    row->addWidget(Text::label(look.glyph, 15, QFont::Normal, look.glyphColour, this), 0, Qt::AlignTop);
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
