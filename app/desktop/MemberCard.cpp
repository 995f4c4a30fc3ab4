#include "MemberCard.h"

#include "services/team/TeamService.h"
#include "widgets/AppGlyphs.h"
#include "widgets/Text.h"

#include <QHBoxLayout>
#include <QLabel>

QWidget *MemberCard::create(const Look &look, QWidget *parent)
{
    const auto context = TeamService::currentContext();
    QString name;
    if (context)
        name = context->memberName ? *context->memberName : context->activeBusinessName;
    auto *card = new QWidget(parent);
    card->setObjectName(QStringLiteral("memberCard"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(QStringLiteral("#memberCard { background: %1; border-radius: 10px; }").arg(look.background));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(10, 8, 10, 8);
    if (look.spacing >= 0)
        row->setSpacing(look.spacing);
    row->addWidget(Text::label(AppGlyphs::badge, 14, QFont::Normal, look.accent, card));
    auto *label = Text::elided(name, 13, QFont::Normal, look.text, card, QStringLiteral("memberCardName"));
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(label, 1);
    auto *tag = Text::label(QStringLiteral("MEMBER"), 10, QFont::Bold, look.accent, card);
    tag->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px; padding: 1px 6px;").arg(look.tagBackground));
    row->addWidget(Text::keepTagSize(tag));
    return card;
}
