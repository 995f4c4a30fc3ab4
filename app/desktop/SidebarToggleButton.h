#pragma once

#include <QPushButton>

// The sidebar's collapse button: a right chevron while collapsed, a left one while expanded.
class SidebarToggleButton : public QPushButton {
    Q_OBJECT
public:
    SidebarToggleButton(bool collapsed, std::function<void()> onToggle, QWidget *parent = nullptr);
};
