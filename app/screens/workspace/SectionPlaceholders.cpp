#include "SectionPlaceholders.h"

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
