/*
 * Builds the shared frame of the start pages and the heading block at its top. A page first calls
 * column() on its bare screen, then passes the returned layout to addIntro() and adds its own
 * widgets below. The widgets belong to the screen through Qt's parent chain.
 */
#include "StartStep.h"

#include "theme/AppColors.h"
#include "widgets/ScreenTopBar.h"
#include "widgets/ScrollPage.h"
#include "widgets/Text.h"

#include <QLabel>
#include <QVBoxLayout>

namespace StartStep {

QVBoxLayout *column(QWidget *screen, const QString &title, int spacing)
{
    Text::fillBackground(screen, AppColors::background);
    auto *outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (!title.isEmpty())
        outer->addWidget(new ScreenTopBar(screen, title));
    auto *page = new ScrollPage({.background = AppColors::background,
                                 .margins = QMargins(24, 24, 24, 24),
                                 .columnMargins = QMargins(),
                                 .spacing = spacing,
                                 .maxColumnWidth = 520,
                                 .contentName = QString()},
                                screen);
    // The stretch gives the scrolling page all the height left under the title bar.
    outer->addWidget(page, 1);
    return page->columnLayout();
}

void addIntro(QVBoxLayout *column, const QString &heading, int headingSize, const QString &text, int textSize,
              Qt::Alignment alignment)
{
    // The labels get the widget that carries the column as parent, so the layout must already be
    // installed on one, as the one from column() is.
    QWidget *parent = column->parentWidget();
    QLabel *title = Text::label(heading, headingSize, QFont::Bold, AppColors::darkText, parent, QStringLiteral("heading"));
    QLabel *line = Text::label(text, textSize, QFont::Normal, AppColors::mutedText, parent);
    for (QLabel *label : {title, line}) {
        label->setWordWrap(true);
        label->setAlignment(alignment);
        column->addWidget(label);
    }
}

} // namespace StartStep
