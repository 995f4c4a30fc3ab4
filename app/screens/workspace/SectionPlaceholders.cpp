/*
 * Makes simple titled pages for use as a section or as a pushed screen. Both kinds start from
 * plainPage and end with a stretch that holds their content at the top.
 */
#include "SectionPlaceholders.h"

#include "theme/AppColors.h"
#include "widgets/Navigator.h"
#include "widgets/PrimaryButton.h"
#include "widgets/ScreenTopBar.h"
#include "widgets/Text.h"

#include <QVBoxLayout>

namespace {

// An empty page named `name` on the page background; answers its layout.
QVBoxLayout *plainPage(const QString &name, const QMargins &margins)
{
    // Has no parent, so whoever receives the finished page must take ownership of it.
    auto *page = new QWidget;
    page->setObjectName(name);
    Text::fillBackground(page, AppColors::background);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(margins);
    return layout;
}

} // namespace

QWidget *SectionPlaceholders::sectionPage(const QString &title)
{
    QVBoxLayout *layout = plainPage(QStringLiteral("sectionPlaceholder"), QMargins(28, 24, 28, 24));
    // The layout was installed on the page, so its parent widget is the page itself.
    QWidget *page = layout->parentWidget();
    layout->addWidget(Text::label(title, 22, QFont::Bold, AppColors::darkText, page, QStringLiteral("placeholderTitle")));
    layout->addStretch();
    return page;
}

QWidget *SectionPlaceholders::pushedScreen(const QString &title)
{
    // Zero margins let the top bar reach the edges of the screen.
    QVBoxLayout *layout = plainPage(QStringLiteral("pushedPlaceholder"), QMargins());
    QWidget *page = layout->parentWidget();
    layout->addWidget(new ScreenTopBar(page, title));
    layout->addStretch();
    return page;
}
