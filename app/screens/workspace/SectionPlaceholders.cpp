#include "SectionPlaceholders.h"

#include "AuthGate.h"
#include "theme/AppColors.h"
#include "widgets/Navigator.h"
#include "widgets/PrimaryButton.h"
#include "widgets/ScreenTopBar.h"
#include "widgets/Text.h"

#include <QVBoxLayout>

QWidget *SectionPlaceholders::sectionPage(const QString &title)
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("sectionPlaceholder"));
    Text::fillBackground(page, AppColors::background);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->addWidget(Text::label(title, 22, QFont::Bold, AppColors::darkText, page, QStringLiteral("placeholderTitle")));
    layout->addStretch();
    return page;
}

QWidget *SectionPlaceholders::pushedScreen(const QString &title)
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("pushedPlaceholder"));
    Text::fillBackground(page, AppColors::background);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ScreenTopBar(page, title));
    layout->addStretch();
    return page;
}

QWidget *SectionPlaceholders::businessSettingsOnboarding()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("BusinessProfileScreen"));
    Text::fillBackground(page, AppColors::background);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ScreenTopBar(page, QStringLiteral("Business Settings"), false));
    auto *body = new QWidget(page);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(16);
    auto *lead = Text::label(QStringLiteral("Complete your billing profile before you start using the business workspace."),
                             15, QFont::Normal, AppColors::mutedText, body);
    lead->setWordWrap(true);
    column->addWidget(lead);
    auto *next = new PrimaryButton(QStringLiteral("Continue"), body);
    next->setObjectName(QStringLiteral("continueButton"));
    next->setMaximumWidth(420);
    next->setOnPressed(&AuthGate::restart);
    column->addWidget(next);
    column->addStretch();
    layout->addWidget(body, 1);
    return page;
}
