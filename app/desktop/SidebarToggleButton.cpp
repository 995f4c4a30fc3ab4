#include "SidebarToggleButton.h"

#include "widgets/AppGlyphs.h"

SidebarToggleButton::SidebarToggleButton(bool collapsed, std::function<void()> onToggle, QWidget *parent)
    : QPushButton(collapsed ? AppGlyphs::chevronRight : AppGlyphs::chevronLeft, parent)
{
    setObjectName(QStringLiteral("sidebarToggle"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(collapsed ? 36 : 28, 28);
    setToolTip(collapsed ? QStringLiteral("Expand Sidebar  (Ctrl+\\)") : QStringLiteral("Collapse Sidebar  (Ctrl+\\)"));
    setStyleSheet(QStringLiteral("QPushButton { background: rgba(255,255,255,0.06); color: #C9C1B9; border: 1px solid"
                                 " rgba(255,255,255,0.10); border-radius: 8px; font-size: 16px; padding: 0; }"
                                 "QPushButton:hover { background: rgba(255,255,255,0.14); color: white;"
                                 " border-color: rgba(255,255,255,0.30); }"));
    connect(this, &QPushButton::clicked, this, [onToggle = std::move(onToggle)] {
        if (onToggle)
            onToggle();
    });
}
