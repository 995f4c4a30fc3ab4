/*
 * Shows the arrow, width and tooltip for the state given at construction and passes clicks on; it
 * does not flip itself, so a new state needs a new button.
 */
#include "SidebarToggleButton.h"

#include "widgets/AppGlyphs.h"

SidebarToggleButton::SidebarToggleButton(bool collapsed, std::function<void()> onToggle, QWidget *parent)
    : QPushButton(collapsed ? AppGlyphs::chevronRight : AppGlyphs::chevronLeft, parent)
{
    setObjectName(QStringLiteral("sidebarToggle"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(collapsed ? 36 : 28, 28);
    setToolTip(collapsed ? QStringLiteral("Expand Sidebar  (Ctrl+\\)") : QStringLiteral("Collapse Sidebar  (Ctrl+\\)"));
    connect(this, &QPushButton::clicked, this, [onToggle = std::move(onToggle)] {
        // Calling an empty std::function throws.
        if (onToggle)
            onToggle();
    });
}
