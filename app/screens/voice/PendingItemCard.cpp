/*
 * Shows one item, fixed at construction, as a row of icon tile, texts and a "Change" button. The
 * card has no way to swap its item, so another item needs a new card. A press travels through the
 * event loop before changeRequested is emitted.
 */
#include "PendingItemCard.h"

#include "screens/voice/VoiceIcons.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "widgets/AppGlyphs.h"
#include "widgets/Text.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

PendingItemCard::PendingItemCard(const Item &item, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("pendingItemCard"));
    AppStyle::mark(this, AppStyle::Card);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);

    QLabel *icon = VoiceIcons::glyphTile(AppGlyphs::box, 40, this);
    row->addWidget(icon, 0, Qt::AlignTop);

    // This layout starts without a parent and is owned by the row once addLayout() takes it. The
    // labels are children of the card from the start.
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(Text::label(QStringLiteral("Selected item"), 12, QFont::Normal, AppColors::mutedText, this));
    texts->addWidget(Text::elided(item.name, 16, QFont::Bold, AppColors::darkText, this, QStringLiteral("pendingItemName")));
    QLabel *prompt = Text::label(quantityPrompt(item), 13, QFont::Normal, AppColors::brand, this,
                                 QStringLiteral("pendingItemPrompt"));
    prompt->setWordWrap(true);
    texts->addWidget(prompt);
    row->addLayout(texts, 1);

    auto *change = new QPushButton(QStringLiteral("Change"), this);
    change->setObjectName(QStringLiteral("changePendingItem"));
    change->setCursor(Qt::PointingHandCursor);
    AppStyle::mark(change, AppStyle::OutlinedButton);
    change->setFixedHeight(36);
    // The card is the context of the queued call, so a card deleted before delivery drops the call
    // instead of emitting from a dead object.
    connect(change, &QPushButton::clicked, this, [this] {
        // Queued: the listener may delete this card, and the pressed button with it.
        QMetaObject::invokeMethod(this, &PendingItemCard::changeRequested, Qt::QueuedConnection);
    });
    row->addWidget(change, 0, Qt::AlignVCenter);
}

// The unit is inserted exactly as the item stores it, with no plural or translation.
QString PendingItemCard::quantityPrompt(const Item &item)
{
    return QStringLiteral("Now say the quantity in ") + item.unitOfMeasure + QLatin1Char('.');
}
