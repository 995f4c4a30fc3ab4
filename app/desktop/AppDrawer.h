#pragma once

#include "widgets/Pressable.h"
#include "BusinessActions.h"

#include <QWidget>
#include <functional>

class QVBoxLayout;

// The side panel of the narrow layout: the business switcher with its dropdown, the member
// card, the sections the user may open, the account actions and the version.
class AppDrawer : public QWidget {
    Q_OBJECT
public:
    using SelectSection = std::function<void(const QString &)>;
    static constexpr int panelWidth = 304;

    // `closePanel` closes the drawer (the shell's pop of the open drawer).
    AppDrawer(QString section, SelectSection onSelect, std::function<void()> onBusinessChanged,
              std::function<void()> closePanel, QWidget *parent = nullptr);

    void refresh(const QString &section);
    bool isDropdownOpen() const { return m_dropdownOpen; }

    void _closePanelIfNeeded();

private:
    void _rebuild();
    QWidget *_buildBusinessDropdown();
    BusinessActions::Place _place();

    QString m_section;
    SelectSection m_onSelect;
    std::function<void()> m_onBusinessChanged;
    std::function<void()> m_closePanel;
    bool m_dropdownOpen = false;
    ActionRunner *m_runner = nullptr;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
};

// One entry of the drawer: icon and label, a dot when selected, a "NEW" tag when new.
class DrawerItem : public QWidget, public Pressable {
    Q_OBJECT
public:
    void press() override { if (m_onTap) m_onTap(); }
    DrawerItem(const QString &label, const QString &icon, bool selected, std::function<void()> onTap, bool isNew,
               const QColor &colour = QColor(), QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_selected;
    std::function<void()> m_onTap;
};
