/*
 * Draws the sidebar's entries, group labels and dividers from plain widgets with the sidebar
 * palette. An entry fixes its looks in the constructor from the selected and collapsed flags, and
 * a change of either means a new widget. The background is painted by hand on each repaint because
 * it depends on the mouse, while icon and texts are child labels on top of it. A tap ends in the
 * callback given by the creator.
 */
#include "DesktopNavItem.h"

#include "SidebarPalette.h"
#include "theme/AppColors.h"
#include "widgets/Text.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

// The collapsed form returns early with only the centred icon. The expanded form adds, from left
// to right, room for the selection bar, icon, label, shortcut and badge.
DesktopNavItem::DesktopNavItem(const QString &label, const QString &icon, bool selected, std::function<void()> onTap,
                               bool collapsed, const Options &options, QWidget *parent)
    : QWidget(parent), m_label(label), m_selected(selected), m_collapsed(collapsed), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("navItem:") + label);
    setAccessibleName(label); // also when collapsed to its glyph
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(40);
    // Repaints the entry when the mouse enters or leaves; paintEvent relies on that to show and
    // clear the hover fill.
    setAttribute(Qt::WA_Hover);

    // The first match wins: an explicit colour, then selected, then highlighted, then the plain
    // text colour. An entry given the danger colour would keep it even if selected.
    const QColor iconColour = options.iconColour ? *options.iconColour
                              : selected          ? AppColors::onBrand
                              : options.isHighlighted ? SidebarPalette::accent
                                                      : SidebarPalette::text;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(collapsed ? 0 : 10, 0, collapsed ? 0 : 10, 0);
    row->setSpacing(10);
    auto *iconLabel = Text::label(icon, 16, QFont::Normal, iconColour, this, QStringLiteral("navIcon"));
    // The fixed width makes the labels of all entries start at the same place, whatever the width
    // of the glyph.
    iconLabel->setFixedWidth(20);
    iconLabel->setAlignment(Qt::AlignCenter);
    if (collapsed) {
        row->addStretch();
        row->addWidget(iconLabel);
        row->addStretch();
        setToolTip(options.shortcut.isEmpty() ? label : label + QStringLiteral("  ") + options.shortcut);
        return;
    }
    if (selected)
        row->addSpacing(8); // the white bar at the left edge and its gap
    row->addWidget(iconLabel);
    auto *text = Text::elided(label, 14, selected ? QFont::DemiBold : QFont::Normal,
                             selected ? AppColors::onBrand : SidebarPalette::text, this, QStringLiteral("navLabel"));
    text->setMinimumWidth(20);
    // The label's width hint is ignored, so a long label is shortened before it can push out the
    // shortcut or badge.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(text, 1);
    if (!options.shortcut.isEmpty() && !selected) {
        m_shortcut = Text::label(options.shortcut, 11, QFont::Normal, SidebarPalette::muted, this, QStringLiteral("navShortcut"));
        row->addWidget(m_shortcut);
    }
    if (!options.badge.isEmpty()) {
        // The layout's spacing of 10 is too wide between shortcut and badge. A negative spacer of
        // 4 - 10 = -6 brings the gap to 4.
        if (m_shortcut)
            row->addSpacing(4 - row->spacing());
        auto *tag = Text::label(options.badge, 10, QFont::Bold,
                                options.isHighlighted ? SidebarPalette::accent : SidebarPalette::text, this,
                                QStringLiteral("navBadge"));
        row->addWidget(Text::keepTagSize(tag));
    }
}

// m_shortcut exists only if the constructor made the label, so null here means hidden or not
// given, and the result is empty.
QString DesktopNavItem::visibleShortcut() const
{
    return m_shortcut ? m_shortcut->text() : QString();
}

// The selected fill takes precedence over hover, and an entry that is neither paints nothing,
// letting the sidebar's background show.
void DesktopNavItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    if (m_selected)
        painter.fillPath(shape, AppColors::brand);
    else if (underMouse())
        painter.fillPath(shape, SidebarPalette::hover);
    // Centres the bar in the height: with 40, it starts at (40 - 18) / 2 = 11 and ends at 29.
    if (m_selected && !m_collapsed)
        painter.fillRect(QRectF(0, (height() - 18) / 2.0, 3, 18), AppColors::onBrand);
}

// Acts on release, and only inside the entry, so dragging off it before letting go cancels the
// tap. The callback comes last because it may lead to a rebuild that drops this entry.
void DesktopNavItem::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

DesktopNavSectionLabel::DesktopNavSectionLabel(const QString &text, bool collapsed, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("navGroup:") + text);
    auto *row = new QHBoxLayout(this);
    // The group name gives way to a divider, but the object name set above stays the same in both
    // forms.
    if (collapsed) {
        row->setContentsMargins(14, 10, 14, 6);
        row->addWidget(new DesktopNavDivider(this));
        return;
    }
    row->setContentsMargins(12, 14, 12, 4);
    auto *label = Text::label(text.toUpper(), 11, QFont::Bold, SidebarPalette::muted, this, QStringLiteral("groupText"));
    // font() gives a copy, so the changed font has to be set back on the label.
    QFont spaced = label->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    label->setFont(spaced);
    row->addWidget(label);
}

DesktopNavDivider::DesktopNavDivider(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(1);
    Text::fillBackground(this, SidebarPalette::line);
}
