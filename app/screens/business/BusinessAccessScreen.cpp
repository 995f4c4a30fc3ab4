/*
 * Builds a static page that offers two ways on: a new business or an invite code. The constructor
 * does all the work; afterwards the callbacks handed to the cards and the button push the next
 * screen, and the page keeps no state of its own.
 */
#include "BusinessAccessScreen.h"

#include "ActionCard.h"
#include "CreateBusinessScreen.h"
#include "widgets/StartStep.h"
#include "screens/team/JoinTeamScreen.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "widgets/AppGlyphs.h"
#include "widgets/Navigator.h"
#include "widgets/PrimaryButton.h"
#include "widgets/Text.h"

#include <QVBoxLayout>

BusinessAccessScreen::BusinessAccessScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BusinessAccessScreen"));
    QVBoxLayout *layout = StartStep::column(this, QString(), 12);
    QWidget *column = layout->parentWidget();

    // Neither callback captures anything, so copies can be handed to several widgets. The next
    // screen is created at the tap, which gives each visit a fresh one.
    auto openCreate = [] { Navigator::push(new CreateBusinessScreen); };
    auto openJoin = [] { Navigator::push(new JoinTeamScreen); };

    auto *icon = Text::label(AppGlyphs::briefcase, 34, QFont::Normal, AppColors::brand, column);
    icon->setFixedSize(72, 72);
    icon->setAlignment(Qt::AlignCenter);
    AppStyle::mark(icon, AppStyle::BusinessGlyphBox);
    layout->addSpacing(24);
    layout->addWidget(icon);
    layout->addSpacing(8);
    StartStep::addIntro(layout, QStringLiteral("Choose how you want to continue"), 26,
                        QStringLiteral("This account does not have any active business yet. Create your own business "
                                       "or join an existing business with an invite code."),
                        15);
    layout->addSpacing(12);
    auto *create = new ActionCard(AppGlyphs::plus, QStringLiteral("Create Business"),
                                  QStringLiteral("Start a fresh workspace for your own business and become its owner."),
                                  openCreate, column);
    create->setObjectName(QStringLiteral("createCard"));
    layout->addWidget(create);
    auto *join = new ActionCard(AppGlyphs::group, QStringLiteral("Join Business"),
                                QStringLiteral("Enter an invite code to access another business as a member."), openJoin,
                                column);
    join->setObjectName(QStringLiteral("joinCard"));
    layout->addWidget(join);
    // The stretch takes the height left over, which holds the button at the bottom of the column.
    layout->addStretch();
    auto *button = new PrimaryButton(QStringLiteral("Create Business"), column);
    button->setObjectName(QStringLiteral("createButton"));
    // Shares the callback of the first card, so the button and that card open the same screen.
    button->setOnPressed(openCreate);
    layout->addWidget(button);
}
