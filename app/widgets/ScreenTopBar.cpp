/*
 * Builds the bar as one horizontal row: the back arrow or a small gap, the title, a stretch, then
 * any actions. Both constructors reduce their arguments to one callback and hand it to _build,
 * where an empty callback means no arrow.
 */
#include "ScreenTopBar.h"

#include "AppGlyphs.h"
#include "IconButton.h"
#include "Text.h"
#include "UnsavedChanges.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

ScreenTopBar::ScreenTopBar(QWidget *screen, const QString &title, bool showBack) : QWidget(screen)
{
    // With showBack false the nullptr becomes an empty std::function, so _build makes no arrow and
    // backButton() stays null.
    _build(title, showBack ? std::function<void()>([screen] { UnsavedChanges::leave(screen); }) : nullptr);
}

ScreenTopBar::ScreenTopBar(QWidget *screen, const QString &title, std::function<void()> onBack) : QWidget(screen)
{
    _build(title, std::move(onBack));
}

void ScreenTopBar::_build(const QString &title, std::function<void()> onBack)
{
    // A QWidget subclass does not paint a style sheet background unless this attribute is set.
    setAttribute(Qt::WA_StyledBackground, true);
    AppStyle::mark(this, AppStyle::TitleBar);
    setFixedHeight(56);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 16, 0);
    row->setSpacing(8);
    if (onBack) {
        m_back = new QToolButton(this);
        m_back->setObjectName(QStringLiteral("backButton"));
        m_back->setText(AppGlyphs::backArrow);
        m_back->setToolTip(QStringLiteral("Back"));
        m_back->setAccessibleName(QStringLiteral("Back"));
        m_back->setAutoRaise(true);
        m_back->setCursor(Qt::PointingHandCursor);
        m_back->setMinimumSize(40, 40);
        IconButton::mark(m_back);
        AppStyle::mark(m_back, AppStyle::BackArrow);
        connect(m_back, &QToolButton::clicked, this, [onBack] { onBack(); });
        row->addWidget(m_back);
    } else {
        // The left margin of 8 plus these 8 start the title at 16 px, equal to the right margin.
        row->addSpacing(8);
    }
    m_title = Text::label(title, 18, QFont::DemiBold, AppColors::darkText, this);
    row->addWidget(m_title);
    row->addStretch();
    // Has to follow the creation of m_title, which named() dereferences.
    named(QStringLiteral("topBar"));
}

ScreenTopBar *ScreenTopBar::named(const QString &name)
{
    setObjectName(name);
    m_title->setObjectName(name + QStringLiteral("Title"));
    return this;
}

QPushButton *ScreenTopBar::addAction(const QString &glyph, const QString &tooltip, const QString &name)
{
    auto *button = new QPushButton(this);
    IconButton::makeTitleAction(button, glyph, name, tooltip);
    // Lands after the stretch, so actions gather at the right in the order they were added.
    layout()->addWidget(button);
    return button;
}

void ScreenTopBar::setTitle(const QString &title)
{
    m_title->setText(title);
}
