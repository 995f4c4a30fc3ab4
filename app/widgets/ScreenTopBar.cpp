#include "ScreenTopBar.h"

#include "AppGlyphs.h"
#include "IconButton.h"
#include "Navigator.h"
#include "Text.h"
#include "UnsavedChanges.h"
#include "theme/AppColors.h"

#include <QHBoxLayout>
#include <QPushButton>

ScreenTopBar::ScreenTopBar(QWidget *screen, const QString &title, bool showBack) : QWidget(screen)
{
    setObjectName(QStringLiteral("topBar"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#topBar { background: white; border-bottom: 1px solid %1; }").arg(AppColors::border.name()));
    setFixedHeight(56);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 16, 0);
    row->setSpacing(8);
    if (showBack) {
        auto *back = new QPushButton(AppGlyphs::backArrow, this);
        back->setObjectName(QStringLiteral("backButton"));
        back->setToolTip(QStringLiteral("Back"));
        back->setCursor(Qt::PointingHandCursor);
        back->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; font-size: 22px;"
                                           " color: %1; padding: 6px 10px; }")
                                .arg(AppColors::darkText.name()));
        connect(back, &QPushButton::clicked, screen, [screen] { UnsavedChanges::leave(screen); });
        row->addWidget(back);
    } else {
        row->addSpacing(8);
    }
    row->addWidget(Text::label(title, 18, QFont::DemiBold, AppColors::darkText, this, QStringLiteral("topBarTitle")));
    row->addStretch();
}

QPushButton *ScreenTopBar::addAction(const QString &glyph, const QString &tooltip, const QString &name)
{
    auto *button = new QPushButton(this);
    IconButton::makeTitleAction(button, glyph, name, tooltip);
    layout()->addWidget(button);
    return button;
}
