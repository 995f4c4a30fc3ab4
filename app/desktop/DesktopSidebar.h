#pragma once

#include "BusinessActions.h"

#include <QWidget>
#include <functional>

class QVBoxLayout;

// The dark navigation column of the desktop frame: name and collapse button, the business
// switcher with its dropdown, the sections the user may open, the account actions and the
// footer. Rebuilt from the current context on every refresh; the dropdown stays as it was.
class DesktopSidebar : public QWidget {
    Q_OBJECT
public:
    using SelectSection = std::function<void(const QString &)>;

    DesktopSidebar(QString section, SelectSection onSelect, std::function<void()> onBusinessChanged,
                   std::function<void()> onToggle, bool collapsed, QWidget *parent = nullptr);

    void refresh(const QString &section, bool collapsed);
    bool isCollapsed() const { return m_collapsed; }
    bool isDropdownOpen() const { return m_dropdownOpen; }

private:
    void _rebuild();
    QWidget *_buildHeader();
    QWidget *_buildBusinessSwitcher();
    QWidget *_buildFooter();
    BusinessActions::Place _place();
    void _setDropdownOpen(bool open);

    QString m_section;
    SelectSection m_onSelect;
    std::function<void()> m_onBusinessChanged;
    std::function<void()> m_onToggle;
    bool m_collapsed;
    bool m_dropdownOpen = false;
    ActionRunner *m_runner = nullptr;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
};
