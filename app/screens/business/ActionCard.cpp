/*
 * Lays out the badge, the two texts and the arrow in one row, then waits for a mouse release to
 * run the stored callback. The header's press() runs the same callback without a mouse event, so
 * both paths share m_onTap.
 */
#include "ActionCard.h"

#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "widgets/AppGlyphs.h"
#include "widgets/Text.h"

#include <QHBoxLayout>
#include <QMouseEvent>

ActionCard::ActionCard(const QString &icon, const QString &title, const QString &description,
                       std::function<void()> onTap, QWidget *parent)
    : QFrame(parent), m_onTap(std::move(onTap))
{
    setProperty("card", true);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 16, 18, 16);
    row->setSpacing(14);
    auto *badge = Text::label(icon, 22, QFont::Normal, AppColors::brand, this);
    badge->setFixedSize(48, 48);
    badge->setAlignment(Qt::AlignCenter);
    AppStyle::mark(badge, AppStyle::BusinessBadge);
    row->addWidget(badge);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *titleLabel = Text::label(title, 16, QFont::DemiBold, AppColors::darkText, this, QStringLiteral("cardTitle"));
    auto *descriptionLabel = Text::label(description, 13, QFont::Normal, AppColors::mutedText, this);
    descriptionLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    texts->addWidget(descriptionLabel);
    // The stretch factor of 1 gives the texts the spare width and keeps the arrow at the right
    // edge.
    row->addLayout(texts, 1);
    auto *arrow = Text::label(AppGlyphs::forwardArrow, 18, QFont::Normal, AppColors::mutedText, this);
    row->addWidget(arrow);
}

void ActionCard::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the card does nothing, so dragging off cancels the tap. An empty callback
    // is skipped, since calling an empty std::function throws.
    if (rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
    QFrame::mouseReleaseEvent(event);
}
