/*
 * Lays out one draft line, with the name above the detail on the left and a remove button on the
 * right. The row never removes itself: a click only emits removeRequested(), and the owner decides
 * what happens.
 */
#include "DraftLineRow.h"

#include "theme/AppStyle.h"
#include "theme/AppColors.h"
#include "widgets/AppGlyphs.h"
#include "widgets/IconButton.h"
#include "widgets/Text.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

DraftLineRow::DraftLineRow(const QString &name, const QString &detail, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(Text::elided(name, 14, QFont::DemiBold, AppColors::darkText, this, QStringLiteral("draftLineName")));
    texts->addWidget(Text::elided(detail, 13, QFont::Normal, AppColors::mutedText, this, QStringLiteral("draftLineDetail")));
    // The texts take all spare width, and being elided they shorten rather than push the button
    // out.
    row->addLayout(texts, 1);

    auto *remove = new QToolButton(this);
    remove->setObjectName(QStringLiteral("removeDraftLine"));
    remove->setText(AppGlyphs::bin);
    remove->setToolTip(QStringLiteral("Remove"));
    // Carries the item's name, because the button shows only a glyph and every row has the same
    // one.
    remove->setAccessibleName(QStringLiteral("Remove ") + name);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setFixedSize(32, 32);
    IconButton::mark(remove);
    AppStyle::mark(remove, AppStyle::GlyphButton);
    QFont glyphFont = remove->font();
    glyphFont.setPixelSize(15);
    remove->setFont(glyphFont);
    connect(remove, &QToolButton::clicked, this, &DraftLineRow::removeRequested);
    row->addWidget(remove, 0, Qt::AlignVCenter);
}
