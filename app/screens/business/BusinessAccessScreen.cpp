#include "BusinessAccessScreen.h"

#include "ActionCard.h"
#include "CreateBusinessScreen.h"
#include "screens/team/JoinTeamScreen.h"
#include "theme/AppColors.h"
#include "widgets/AppGlyphs.h"
#include "widgets/Navigator.h"
#include "widgets/PrimaryButton.h"
#include "widgets/Text.h"

#include <QScrollArea>
#include <QVBoxLayout>

BusinessAccessScreen::BusinessAccessScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BusinessAccessScreen"));
    Text::fillBackground(this, AppColors::background);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    auto *column = new QWidget(this);
    column->setMaximumWidth(520);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto openCreate = [] { Navigator::push(new CreateBusinessScreen); };
    auto openJoin = [] { Navigator::push(new JoinTeamScreen); };

    auto *icon = Text::label(AppGlyphs::briefcase, 34, QFont::Normal, AppColors::brand, column);
    icon->setFixedSize(72, 72);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("background: white; border: 1px solid %1; border-radius: 18px;").arg(AppColors::border.name()));
    layout->addSpacing(24);
    layout->addWidget(icon);
    layout->addSpacing(8);
    auto *heading = Text::label(QStringLiteral("Choose how you want to continue"), 26, QFont::Bold, AppColors::darkText,
                                column, QStringLiteral("heading"));
    heading->setWordWrap(true);
    layout->addWidget(heading);
    auto *text = Text::label(QStringLiteral("This account does not have any active business yet. Create your own "
                                            "business or join an existing business with an invite code."),
                             15, QFont::Normal, AppColors::mutedText, column);
    text->setWordWrap(true);
    layout->addWidget(text);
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
    layout->addStretch();
    auto *button = new PrimaryButton(QStringLiteral("Create Business"), column);
    button->setObjectName(QStringLiteral("createButton"));
    button->setOnPressed(openCreate);
    layout->addWidget(button);

    outer->addWidget(column, 1, Qt::AlignHCenter);
}
