#pragma once

#include "widgets/PageSlot.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

class QGraphicsOpacityEffect;
class QHBoxLayout;
class QVBoxLayout;
class DesktopSidebar;
class DesktopTitlebar;

// The workspace frame from a window width of 1180: the sidebar (260 wide, 64 collapsed,
// animated over 260 ms), the title bar and the section's page, which fades and slides in over
// 220 ms when the section changes. It holds the workspace's keyboard shortcuts, which work
// wherever the keyboard is in its window (also with no focus at all, as after a dialog closed).
class DesktopShell : public QWidget {
    Q_OBJECT
public:
    using SelectSection = std::function<void(const QString &)>;
    static constexpr int expandedWidth = 260;
    static constexpr int collapsedWidth = 64;

    DesktopShell(QString section, QString title, QString businessName, SelectSection onSelect,
                 std::function<void()> onBusinessChanged, QWidget *body, QWidget *parent = nullptr);

    // A rebuild by the shell: the state (collapsed, transition) stays.
    void rebuild(const QString &section, const QString &title, const QString &businessName, QWidget *body);
    // Hands the page back to the shell (the frame is about to go).
    QWidget *takeBody();

    bool isCollapsed() const { return m_collapsed; }
    // True while a page slides in or the sidebar changes its width.
    bool isAnimating() const
    {
        return m_pageController.state() == QAbstractAnimation::Running
               || m_sidebarWidth.state() == QAbstractAnimation::Running;
    }
    int sidebarColumnWidth() const;
    DesktopSidebar *sidebar() const { return m_sidebar; }

    void _toggleSidebar();
    bool _handleKey(QKeyEvent *event);
    void _showAccessDenied(const QString &section);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _setBody(QWidget *body);
    void _runPageTransition();
    void _placeSidebar();

    QString m_section;
    QString m_lastSection;
    SelectSection m_onSelect;
    std::function<void()> m_onBusinessChanged;
    bool m_collapsed = false;
    bool m_transitionStarted = false;

    QWidget *m_sidebarColumn;
    DesktopSidebar *m_sidebar;
    QVBoxLayout *m_rightColumn;
    DesktopTitlebar *m_titlebar = nullptr;
    QWidget *m_pageHolder;
    QVBoxLayout *m_pageLayout;
    PageSlot m_body;
    QGraphicsOpacityEffect *m_pageFade;
    QVariantAnimation m_pageController;
    QVariantAnimation m_sidebarWidth;
};
