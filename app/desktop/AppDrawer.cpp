/*
 * Builds the narrow layout's side panel from two values, m_section and m_dropdownOpen, and builds
 * the content again whenever one of them is set. Section rows report to m_onSelect; the account
 * rows start BusinessActions, which receive a Place with this drawer, its runner and the callbacks
 * that close the dropdown or the panel. A DrawerItem is one such row: its look is fixed when it is
 * created, and it passes a tap to a single callback.
 */
#include "AppDrawer.h"

#include "BusinessSwitcher.h"
#include "MemberCard.h"
#include "NavigationEntries.h"
#include "services/team/TeamService.h"
#include "theme/AppColors.h"
#include "widgets/ActionRunner.h"
#include "widgets/AppGlyphs.h"
#include "widgets/PageSlot.h"
#include "widgets/Text.h"
#include "widgets/UiParts.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QColor &accentBrown = AppColors::brand;
const QColor &gold = AppColors::gold;
const QColor &grey = AppColors::secondaryText;

} // namespace

DrawerItem::DrawerItem(const QString &label, const QString &icon, bool selected, std::function<void()> onTap,
                       bool isNew, const QColor &colour, QWidget *parent)
    : QWidget(parent), m_selected(selected), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("drawerItem:") + label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(44);
    // An explicit colour wins, then selected, then new; the default QColor() is invalid and means
    // no colour was given. A row both selected and new is brown with a dot and shows no "NEW" tag.
    const QColor tone = colour.isValid() ? colour : selected ? accentBrown : isNew ? gold : grey;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(12);
    auto *iconLabel = Text::label(icon, 16, QFont::Normal, tone, this);
    iconLabel->setFixedWidth(20);
    iconLabel->setAlignment(Qt::AlignCenter);
    row->addWidget(iconLabel);
    row->addWidget(Text::label(label, 14, selected ? QFont::DemiBold : QFont::Normal, tone, this,
                               QStringLiteral("drawerLabel")),
                   1);
    if (selected) {
        auto *dot = new QLabel(this);
        dot->setObjectName(QStringLiteral("selectedDot"));
        dot->setFixedSize(6, 6);
        row->addWidget(dot);
    } else if (isNew) {
        auto *tag = Text::label(QStringLiteral("NEW"), 10, QFont::Bold, gold, this, QStringLiteral("newTag"));
        row->addWidget(Text::keepTagSize(tag));
    }
}

// Qt paints a widget before its children, so the wash lies behind the icon and label. m_selected
// does not change after construction: another selection needs new rows, which _rebuild() makes.
void DrawerItem::paintEvent(QPaintEvent *)
{
    if (!m_selected)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(shape, AppColors::brandWash);
}

// The release reaches the row that was pressed even when the pointer has moved away, so letting go
// outside cancels the tap. The callback may rebuild or close the drawer, so it comes last.
void DrawerItem::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

AppDrawer::AppDrawer(QString section, SelectSection onSelect, std::function<void()> onBusinessChanged,
                     std::function<void()> closePanel, QWidget *parent)
    : QWidget(parent), m_section(std::move(section)), m_onSelect(std::move(onSelect)),
      m_onBusinessChanged(std::move(onBusinessChanged)), m_closePanel(std::move(closePanel))
{
    setObjectName(QStringLiteral("AppDrawer"));
    Text::fillBackground(this, AppColors::surface);
    setFixedWidth(panelWidth);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Created once for the drawer and not in _rebuild(), so a running action keeps its runner
    // while the rows are replaced.
    m_runner = new ActionRunner(this);
    _rebuild();
}

// Leaves m_dropdownOpen as it is, so an open dropdown stays open when the section changes.
void AppDrawer::refresh(const QString &section)
{
    m_section = section;
    _rebuild();
}

void AppDrawer::_closePanelIfNeeded()
{
    if (m_closePanel)
        m_closePanel();
}

// The `true` marks the place as a drawer: BusinessActions then closes the panel after a switch or
// before opening a screen, and words the leave question more fully. The first callback closes only
// the dropdown, as when the active business is picked again; it rebuilds because the switcher is
// given its open state on creation.
BusinessActions::Place AppDrawer::_place()
{
    return {this, m_runner, true,
            [this] {
                m_dropdownOpen = false;
                _rebuild();
            },
            [this] { _closePanelIfNeeded(); }, m_onBusinessChanged};
}

void AppDrawer::_rebuild()
{
    // m_content starts as null and is filled by this call, so it has to come before anything that
    // uses m_content as parent.
    QVBoxLayout *column = renewContent(m_layout, m_content, this);

    auto *header = new QWidget(m_content);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 18, 16, 14);
    headerRow->setSpacing(10);
    auto *icon = Text::label(QStringLiteral("Z"), 16, QFont::Bold, AppColors::brand, header, QStringLiteral("appIcon"));
    icon->setFixedSize(36, 36);
    icon->setAlignment(Qt::AlignCenter);
    headerRow->addWidget(icon);
    headerRow->addWidget(Text::label(QStringLiteral("Zentu"), 18, QFont::Bold, AppColors::darkText, header));
    headerRow->addStretch();
    column->addWidget(header);
    column->addWidget(UiParts::divider(m_content));

    auto *scroll = new QScrollArea(m_content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget;
    Text::fillBackground(list, AppColors::surface);
    auto *entries = new QVBoxLayout(list);
    entries->setContentsMargins(12, 12, 12, 12);
    entries->setSpacing(2);
    entries->addWidget(_buildBusinessDropdown());

    // Membership is read while building, here and for "Leave Business" below, so a change shows
    // only after the next rebuild.
    if (TeamService::isMember()) {
        QWidget *card = MemberCard::create({.tone = QStringLiteral("light"), .accent = accentBrown, .text = AppColors::darkText},
                                           list);
        entries->addSpacing(6);
        entries->addWidget(card);
    }

    for (const NavigationGroup &group : NavigationEntries::groups(QStringLiteral("MORE"))) {
        auto *label = Text::label(group.label, 11, QFont::Bold, AppColors::mutedText, list, QStringLiteral("drawerGroup:") + group.label);
        QFont spaced = label->font();
        spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        label->setFont(spaced);
        label->setContentsMargins(12, 14, 12, 4);
        entries->addWidget(label);
        for (const NavigationEntry &entry : group.entries) {
            // The entry belongs to the loop and is gone by the time of a tap, so the lambda holds
            // its own copy of the section, and of the callback too. The row counts as selected
            // only when its section equals m_section exactly.
            const QString section = entry.section;
            entries->addWidget(new DrawerItem(entry.section, entry.icon, m_section == entry.section,
                                              [onSelect = m_onSelect, section] { onSelect(section); }, entry.isNew,
                                              QColor(), list));
        }
    }
    entries->addSpacing(8);
    // _place() is called at the tap, not while building. The task is not awaited here; the action
    // carries on by itself after the handler returns.
    entries->addWidget(new DrawerItem(QStringLiteral("Delete Account"), AppGlyphs::bin, false,
                                      [this] { BusinessActions::deleteAccount(_place()); }, false, AppColors::error, list));
    if (TeamService::isMember())
        entries->addWidget(new DrawerItem(QStringLiteral("Leave Business"), AppGlyphs::logout, false,
                                          [this] { BusinessActions::leaveTeam(_place()); }, false, AppColors::error, list));
    entries->addWidget(UiParts::divider(list));
    entries->addWidget(new DrawerItem(QStringLiteral("Logout"), AppGlyphs::logout, false,
                                      [this] { BusinessActions::logout(_place()); }, false, AppColors::error, list));
    entries->addStretch();
    // The list was made without a parent and the scroll area takes ownership here. Being
    // resizable, it follows the viewport's width, so rows stretch instead of running off sideways.
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    column->addWidget(UiParts::divider(m_content));
    auto *footer = Text::label(QStringLiteral("Zentu v1.0.11"), 12, QFont::Normal, AppColors::mutedText, m_content,
                               QStringLiteral("drawerVersion"));
    footer->setContentsMargins(16, 12, 16, 14);
    column->addWidget(footer);
    m_layout->addWidget(m_content);
    // Content built while the drawer is already on screen would otherwise not be visible at once.
    m_content->show();
}

QWidget *AppDrawer::_buildBusinessDropdown()
{
    BusinessSwitcher::Options options;
    options.palette = &BusinessSwitcher::light();
    options.open = m_dropdownOpen;
    // Flips the flag and rebuilds, which replaces the very switcher that called: from closed, the
    // next one is created with `open` true.
    options.toggle = [this] {
        m_dropdownOpen = !m_dropdownOpen;
        _rebuild();
    };
    // Handed over as a function, so the switcher gets a Place when it asks for one.
    options.place = [this] { return _place(); };
    return new BusinessSwitcher(std::move(options), m_content);
}
