/*
 * Builds the card from the context as it is at the call, so a later change of name needs a new
 * card. Without a context the name stays empty but badge and tag are still shown.
 */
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
    // "dark" in the sidebar, "light" in the drawer: the sheet's rules pick the card's and the tag's fill.
    card->setProperty("tone", look.tone);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(10, 8, 10, 8);
    if (look.spacing >= 0)
        row->setSpacing(look.spacing);
    row->addWidget(Text::label(AppGlyphs::badge, 14, QFont::Normal, look.accent, card));
    auto *label = Text::elided(name, 13, QFont::Normal, look.text, card, QStringLiteral("memberCardName"));
    // Ignored drops the label's width hint, so a long name is shortened to the space left instead
    // of widening the panel; the stretch of 1 gives it that space.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(label, 1);
    auto *tag = Text::label(QStringLiteral("MEMBER"), 10, QFont::Bold, look.accent, card);
    tag->setObjectName(QStringLiteral("memberTag"));
    row->addWidget(Text::keepTagSize(tag));
    return card;
}
