#pragma once

#include "widgets/Pressable.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

// One entry of the desktop sidebar: icon, label, shortcut text and an optional tag; the brand
// brown when selected. Collapsed, the icon alone with the label (and shortcut) as tooltip.
class DesktopNavItem : public QWidget, public Pressable {
    Q_OBJECT
public:
    void press() override { if (m_onTap) m_onTap(); }
    struct Options {
        QString badge;
        bool isHighlighted = false;
        std::optional<QColor> iconColour;
        QString shortcut;
    };

    DesktopNavItem(const QString &label, const QString &icon, bool selected, std::function<void()> onTap,
                   bool collapsed, const Options &options, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    bool isSelected() const { return m_selected; }
    // The shortcut text as shown now (hidden while selected or collapsed).
    QString visibleShortcut() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_label;
    bool m_selected;
    bool m_collapsed;
    std::function<void()> m_onTap;
    QLabel *m_shortcut = nullptr;
};

// A group label of the sidebar: small bold grey capitals; a thin line when collapsed.
class DesktopNavSectionLabel : public QWidget {
    Q_OBJECT
public:
    DesktopNavSectionLabel(const QString &text, bool collapsed, QWidget *parent = nullptr);
};

// A thin line between parts of the sidebar.
class DesktopNavDivider : public QWidget {
    Q_OBJECT
public:
    explicit DesktopNavDivider(QWidget *parent = nullptr);
};
