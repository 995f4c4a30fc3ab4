/*
 * Builds a team member's landing page from the current team context and the hour in India. The
 * constructor first settles the name, business and initial, with fallbacks for a missing context,
 * and then adds the widgets from top to bottom. Nothing listens for later changes, so another
 * business or a later hour shows only in a newly built view.
 */
#include "MemberHomeView.h"

#include "services/team/TeamService.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "utils/IstTime.h"
#include "widgets/AppGlyphs.h"
#include "widgets/ScrollPage.h"
#include "widgets/Text.h"

#include <QFrame>
#include <QVBoxLayout>

// Looks at the hour alone and does no zone conversion, so the caller must pass Indian wall time.
// 16:59 has hour 16 and gives the afternoon greeting, 17:00 the evening one, and 00:30 counts as
// morning.
QString MemberHomeView::greetingAt(const QDateTime &istWallTime)
{
    const int hour = istWallTime.time().hour();
    if (hour < 12)
        return QStringLiteral("Good Morning");
    if (hour < 17)
        return QStringLiteral("Good Afternoon");
    return QStringLiteral("Good Evening");
}

MemberHomeView::MemberHomeView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MemberHomeView"));
    Text::fillBackground(this, AppColors::background);
    const auto context = TeamService::currentContext();
    // The fallback covers both a missing context and a context without a member name. The context
    // is tested first because the name is read through it.
    const QString memberName = context && context->memberName ? *context->memberName : QStringLiteral("Team Member");
    const QString businessName = context ? context->activeBusinessName : QString();
    // A name that is present but empty does not get the fallback above, so the avatar needs a
    // letter of its own. The fallback name gives "T" as well.
    const QString initial = memberName.isEmpty() ? QStringLiteral("T") : memberName.left(1).toUpper();

    auto *page = ScrollPage::filling(
        this, {.background = AppColors::background, .margins = QMargins(28, 28, 28, 28), .spacing = 10});
    QWidget *content = page->column();
    QVBoxLayout *column = page->columnLayout();

    auto *avatar = Text::label(initial, 30, QFont::Bold, AppColors::surface, content, QStringLiteral("memberInitial"));
    avatar->setFixedSize(72, 72);
    avatar->setAlignment(Qt::AlignCenter);
    AppStyle::mark(avatar, AppStyle::AppMark);
    AppStyle::setState(avatar, "large", true);
    column->addWidget(avatar);
    column->addSpacing(8);
    column->addWidget(Text::label(greetingAt(IstTime::now()) + QLatin1Char(','), 16, QFont::Normal,
                                  AppColors::mutedText, content, QStringLiteral("greeting")));
    column->addWidget(Text::label(memberName, 28, QFont::Bold, AppColors::darkText, content, QStringLiteral("memberName")));
    // Without a context, or with an unnamed business, the card and the spacing above it are left
    // out.
    if (!businessName.isEmpty()) {
        auto *card = new QFrame(content);
        card->setObjectName(QStringLiteral("businessCard"));
        card->setProperty("card", true);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(12);
        auto *icon = Text::label(AppGlyphs::shop, 20, QFont::Normal, AppColors::brand, card);
        row->addWidget(icon);
        auto *texts = new QVBoxLayout;
        auto *name = Text::label(businessName, 16, QFont::DemiBold, AppColors::darkText, card, QStringLiteral("businessName"));
        auto *note = Text::label(QStringLiteral("You are a team member of this business"), 13, QFont::Normal,
                                 AppColors::mutedText, card);
        texts->addWidget(name);
        texts->addWidget(note);
        // The stretch factor gives the texts all the spare width, which keeps the icon at its own
        // size on the left.
        row->addLayout(texts, 1);
        column->addSpacing(8);
        column->addWidget(card);
    }
    column->addSpacing(8);
    column->addWidget(Text::label(QStringLiteral("Use the menu to access the sections assigned to you."), 14,
                                  QFont::Normal, AppColors::mutedText, content, QStringLiteral("menuHint")));
    column->addStretch();
}
