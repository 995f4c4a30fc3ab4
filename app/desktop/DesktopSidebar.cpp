/*
 * Builds the whole sidebar anew from a few stored values whenever one of them changes: the
 * section, the collapsed flag or the open dropdown. A rebuild replaces the content widget, while
 * the layout, the action runner and the callbacks stay with the sidebar. Section taps go to the
 * select callback; business and account actions go to BusinessActions with a Place describing this
 * sidebar. What the user may do is read from TeamService during the rebuild, so a changed role
 * shows after the next one.
 */
#include "DesktopSidebar.h"

#include "BusinessSwitcher.h"
#include "DesktopNavItem.h"
#include "MemberCard.h"
#include "NavigationEntries.h"
#include "SidebarPalette.h"
#include "SidebarToggleButton.h"
#include "services/team/TeamService.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "widgets/ActionRunner.h"
#include "widgets/AppGlyphs.h"
#include "widgets/InitialSquare.h"
#include "widgets/PageSlot.h"
#include "widgets/Text.h"

#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

DesktopSidebar::DesktopSidebar(QString section, SelectSection onSelect, std::function<void()> onBusinessChanged,
                               std::function<void()> onToggle, bool collapsed, QWidget *parent)
    : QWidget(parent), m_section(std::move(section)), m_onSelect(std::move(onSelect)),
      m_onBusinessChanged(std::move(onBusinessChanged)), m_onToggle(std::move(onToggle)), m_collapsed(collapsed)
{
    setObjectName(QStringLiteral("DesktopSidebar"));
    Text::fillBackground(this, SidebarPalette::background);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // A child of the sidebar, not of the content, so that an action under way keeps its runner
    // when a rebuild replaces the content. It and the layout exist before the first _rebuild.
    m_runner = new ActionRunner(this);
    _rebuild();
}

// Leaves m_dropdownOpen alone: a dropdown open before collapsing is not shown while collapsed, and
// is there again after expanding.
void DesktopSidebar::refresh(const QString &section, bool collapsed)
{
    m_section = section;
    m_collapsed = collapsed;
    _rebuild();
}

// Rebuilds even if the value is unchanged, so every call replaces the switcher along with the rest
// of the content.
void DesktopSidebar::_setDropdownOpen(bool open)
{
    m_dropdownOpen = open;
    _rebuild();
}

// The values follow the order of Place's fields: false marks this as not the drawer, and the empty
// braces leave closePanel unset because the sidebar does not close itself.
BusinessActions::Place DesktopSidebar::_place()
{
    return {this, m_runner, false, [this] { _setDropdownOpen(false); }, {}, m_onBusinessChanged};
}

// Goes from top to bottom: header, scrolling list, footer. Header and footer stay outside the
// scroll area and so remain in view however long the list is.
void DesktopSidebar::_rebuild()
{
    // Must come first, since the builders below use m_content as the parent of what they make.
    QVBoxLayout *column = renewContent(m_layout, m_content, this);
    column->addWidget(_buildHeader());
    column->addWidget(new DesktopNavDivider(m_content));

    auto *scroll = new QScrollArea(m_content);
    scroll->setObjectName(QStringLiteral("sidebarList"));
    // Keeps the list as wide as the visible area, so that long labels are shortened; with the
    // horizontal bar off, anything wider would be out of reach.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Marked itself: the scroll area polished its bar before the area had its name.
    AppStyle::mark(scroll->verticalScrollBar(), AppStyle::SidebarScrollBar);
    // Has no parent yet; setWidget below hands it to the scroll area, after its layout has been
    // filled.
    auto *list = new QWidget;
    Text::fillBackground(list, SidebarPalette::background);
    auto *entries = new QVBoxLayout(list);
    const int side = m_collapsed ? 8 : 12;
    entries->setContentsMargins(side, 12, side, 12);
    entries->setSpacing(2);
    entries->addWidget(_buildBusinessSwitcher());
    // The card is left out when collapsed, as it has no narrow form here. Its parent is m_content
    // at first, and adding it to the list's layout moves it under the list.
    if (!m_collapsed && TeamService::isMember())
        entries->addWidget(MemberCard::create({.tone = QStringLiteral("dark"),
                                               .accent = SidebarPalette::accent,
                                               .text = SidebarPalette::text,
                                               .spacing = 8},
                                              m_content));

    for (const NavigationGroup &group : NavigationEntries::groups(QStringLiteral("WORKSPACE"))) {
        entries->addWidget(new DesktopNavSectionLabel(group.label, m_collapsed, list));
        for (const NavigationEntry &entry : group.entries) {
            DesktopNavItem::Options options;
            options.shortcut = entry.shortcut;
            if (entry.isNew) {
                options.badge = QStringLiteral("NEW");
                options.isHighlighted = true;
            }
            // A copy for the callback, because entry refers to an element that is only sure to
            // exist during the loop.
            const QString section = entry.section;
            entries->addWidget(new DesktopNavItem(
                entry.section, entry.icon, m_section == entry.section,
                [onSelect = m_onSelect, section] { onSelect(section); }, m_collapsed, options, list));
        }
    }
    entries->addSpacing(8);
    entries->addWidget(new DesktopNavDivider(list));
    entries->addSpacing(8);
    // Sets only the icon's colour; the labels of these entries keep the normal text colour.
    DesktopNavItem::Options danger;
    danger.iconColour = SidebarPalette::danger;
    // The Place is made on the tap, not during the rebuild. These entries are never selected,
    // since they run an action and stand for no section.
    entries->addWidget(new DesktopNavItem(QStringLiteral("Delete Account"), AppGlyphs::bin, false,
                                          [this] { BusinessActions::deleteAccount(_place()); }, m_collapsed, danger, list));
    if (TeamService::isMember())
        entries->addWidget(new DesktopNavItem(QStringLiteral("Leave Business"), AppGlyphs::logout, false,
                                              [this] { BusinessActions::leaveTeam(_place()); }, m_collapsed, danger, list));
    entries->addWidget(new DesktopNavItem(QStringLiteral("Logout"), AppGlyphs::logout, false,
                                          [this] { BusinessActions::logout(_place()); }, m_collapsed, danger, list));
    entries->addStretch();
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    column->addWidget(new DesktopNavDivider(m_content));
    column->addWidget(_buildFooter());
    m_layout->addWidget(m_content);
    // A child created under a parent that is already on screen starts hidden, so this makes
    // rebuilt content visible at once.
    m_content->show();
}

QWidget *DesktopSidebar::_buildHeader()
{
    auto *header = new QWidget(m_content);
    header->setObjectName(QStringLiteral("sidebarHeader"));
    auto *icon = initialSquare(QStringLiteral("Z"), 32, header, QStringLiteral("appIcon"));
    auto *toggle = new SidebarToggleButton(m_collapsed, m_onToggle, header);
    // Icon and button are stacked, because side by side they would not fit: of a width of 64, the
    // margins leave 48, and the icon alone takes 32.
    if (m_collapsed) {
        auto *column = new QVBoxLayout(header);
        column->setContentsMargins(8, 14, 8, 12);
        column->setSpacing(10);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        column->addWidget(toggle, 0, Qt::AlignHCenter);
        return header;
    }
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 14, 14, 14);
    row->setSpacing(10);
    row->addWidget(icon);
    row->addWidget(Text::label(QStringLiteral("Zentu"), 18, QFont::Bold, AppColors::onBrand, header, QStringLiteral("productName")));
    row->addStretch();
    row->addWidget(toggle);
    return header;
}

// The callbacks hold the sidebar, which outlives each switcher it builds. toggle reads
// m_dropdownOpen when tapped and flips it, and the rebuild that follows replaces the very switcher
// that was tapped.
QWidget *DesktopSidebar::_buildBusinessSwitcher()
{
    BusinessSwitcher::Options options;
    options.palette = &BusinessSwitcher::dark();
    options.collapsed = m_collapsed;
    options.open = m_dropdownOpen;
    options.toggle = [this] { _setDropdownOpen(!m_dropdownOpen); };
    options.place = [this] { return _place(); };
    options.beforeAction = [this] { _setDropdownOpen(false); };
    return new BusinessSwitcher(std::move(options), m_content);
}

// The texts are fixed strings and no state is read here. Collapsed, only the dot remains, held in
// the middle by a stretch on each side.
QWidget *DesktopSidebar::_buildFooter()
{
    auto *footer = new QWidget(m_content);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(16, 12, 16, 12);
    auto *dot = new QLabel(footer);
    dot->setFixedSize(8, 8);
    dot->setObjectName(QStringLiteral("connectedDot"));
    if (m_collapsed) {
        row->addStretch();
        row->addWidget(dot);
        row->addStretch();
        return footer;
    }
    row->addWidget(dot);
    row->addWidget(Text::label(QStringLiteral("Connected"), 12, QFont::Normal, SidebarPalette::text, footer));
    row->addStretch();
    row->addWidget(Text::label(QStringLiteral("v1.0.11"), 12, QFont::Normal, SidebarPalette::muted, footer,
                               QStringLiteral("version")));
    return footer;
}
