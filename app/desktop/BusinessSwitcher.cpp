/*
 * Builds the box that names the active business and, when open, a dropdown beneath it for changing
 * business or running a business action. The constructor reads the team state from TeamService
 * once and lays out child widgets from it, so a later change shows only in a newly built switcher.
 * Looks come from one of two shared palettes, and behaviour from the callbacks in the options.
 * Taps in the dropdown ask the owner for a Place at that moment and hand it to BusinessActions,
 * which does the work.
 */
#include "BusinessSwitcher.h"

#include "DesktopNavItem.h"
#include "SidebarPalette.h"
#include "services/team/TeamService.h"
#include "theme/AppColors.h"
#include "widgets/AppGlyphs.h"
#include "widgets/InitialSquare.h"
#include "widgets/TapFrame.h"
#include "widgets/Text.h"
#include "widgets/UiParts.h"

#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

// Takes the first character in upper case, so "acme" gives "A". An empty name, as when there is no
// team context, gives "B", so the square is not left blank.
QString initialOf(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("B") : name.left(1).toUpper();
}

// References rather than copies: the colours are read when light() first fills its palette, not
// while this file's globals are set up.
const QColor &brown = AppColors::brand;
const QColor &grey = AppColors::secondaryText;

} // namespace

// The palette is built on the first call and then shared by every dark switcher. It lives until
// the program ends, which is why Options can hold a plain pointer to it.
const BusinessSwitcher::Palette &BusinessSwitcher::dark()
{
    static const Palette palette = [] {
        Palette p;
        p.tone = QStringLiteral("dark");
        p.frameMargins = QMargins(0, 0, 0, 6);
        p.frameSpacing = 6;
        p.boxMargins = QMargins(10, 8, 10, 8);
        p.collapsedBoxMargins = QMargins(6, 8, 6, 8);
        p.nameColour = AppColors::onBrand;
        p.roleColour = SidebarPalette::muted;
        p.arrowColour = SidebarPalette::text;
        p.activeInitialText = AppColors::onBrand;
        p.otherInitialText = AppColors::onBrand;
        p.panelMargins = QMargins(6, 6, 6, 6);
        p.leadingDivider = false;
        // A factory, because each divider needs a widget of its own; _buildDropdown calls it with
        // the panel as parent.
        p.divider = [](QWidget *parent) -> QWidget * { return new DesktopNavDivider(parent); };
        p.rowInitialSize = 24;
        // Makes _buildDropdown put the "activeRow" property on the active business's row. The
        // light palette keeps the default false and tells that row apart by its text and check
        // alone.
        p.shadeActiveRow = true;
        p.activeNameColour = AppColors::onBrand;
        p.otherNameColour = SidebarPalette::text;
        p.checkColour = SidebarPalette::accent;
        p.createColour = SidebarPalette::accent;
        p.joinColour = SidebarPalette::text;
        p.deleteColour = SidebarPalette::danger;
        return p;
    }();
    return palette;
}

// Built once and shared in the same way as dark(). It sets a frame name, which makes the
// constructor turn on a styled background for the whole switcher.
const BusinessSwitcher::Palette &BusinessSwitcher::light()
{
    static const Palette palette = [] {
        Palette p;
        p.tone = QStringLiteral("light");
        p.frameName = QStringLiteral("businessSwitcherFrame");
        p.frameMargins = QMargins(1, 1, 1, 1);
        p.frameSpacing = 0;
        p.boxMargins = QMargins(10, 10, 10, 10);
        // Reads boxMargins, so it has to stay after the line that sets them.
        p.collapsedBoxMargins = p.boxMargins;
        p.nameColour = AppColors::darkText;
        p.roleColour = AppColors::mutedText;
        p.arrowColour = AppColors::mutedText;
        p.activeInitialText = AppColors::onBrand;
        p.otherInitialText = grey;
        // No top margin, since the leading divider opens the panel and should sit directly under
        // the box.
        p.panelMargins = QMargins(6, 0, 6, 6);
        p.leadingDivider = true;
        p.divider = UiParts::divider;
        p.rowInitialSize = 28;
        p.activeNameColour = brown;
        p.otherNameColour = grey;
        p.checkColour = brown;
        p.createColour = brown;
        p.joinColour = grey;
        p.deleteColour = AppColors::error;
        return p;
    }();
    return palette;
}

// Without a team context the list and the name are empty, and the box still gets built with
// fallback texts. The order matters: the palette and team values first, then the box, then the
// dropdown only if it is both expanded and open.
BusinessSwitcher::BusinessSwitcher(Options options, QWidget *parent) : QWidget(parent), m_options(std::move(options))
{
    const Palette &p = *m_options.palette;
    const auto context = TeamService::currentContext();
    const QList<BusinessAccess> businesses = context ? context->availableBusinesses : QList<BusinessAccess>();
    const QString name = context ? context->activeBusinessName : QString();
    const QString activeId = TeamService::activeBusinessId();
    // Stays "Owner" when no entry of the list has the active id, which includes the case of an
    // empty list.
    QString role = QStringLiteral("Owner");
    for (const BusinessAccess &access : businesses)
        if (access.businessId == activeId) {
            role = access.roleLabel();
            break;
        }

    // Style sheet rules can select on these dynamic properties. They are set before the widget is
    // first shown, as a later change would not restyle it by itself.
    setProperty("tone", p.tone);
    setProperty("open", m_options.open);
    if (!p.frameName.isEmpty()) {
        setObjectName(p.frameName);
        // A QWidget subclass does not paint a style sheet background without this attribute.
        setAttribute(Qt::WA_StyledBackground, true);
    }
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(p.frameMargins);
    column->setSpacing(p.frameSpacing);

    const bool collapsed = m_options.collapsed;
    // Collapsed, the box gets an empty callback instead of the owner's toggle.
    auto *box = new TapFrame(collapsed ? std::function<void()>() : m_options.toggle, this);
    box->setObjectName(QStringLiteral("businessSwitcher"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(collapsed ? p.collapsedBoxMargins : p.boxMargins);
    row->setSpacing(10);
    QLabel *initial = initialSquare(initialOf(name), 32, box, QStringLiteral("businessInitial"), p.activeInitialText);
    initial->setProperty("active", true);
    // An empty alignment lets the square take its layout cell; collapsed, it is centred in the
    // narrow box.
    row->addWidget(initial, 0,
                   collapsed ? Qt::AlignHCenter : Qt::Alignment());
    if (collapsed) {
        box->setToolTip(name + QLatin1Char('\n') + role);
        column->addWidget(box);
        // Leaves before the dropdown, so a collapsed switcher shows none even when options.open is
        // true.
        return;
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *nameLabel = Text::elided(name.isEmpty() ? QStringLiteral("My Business") : name, 14, QFont::DemiBold,
                                  p.nameColour, box, QStringLiteral("switcherName"));
    // Ignored drops the label's own width hint, so a long name is cut to the space left over
    // instead of widening the box.
    nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(nameLabel);
    texts->addWidget(Text::label(role, 12, QFont::Normal, p.roleColour, box, QStringLiteral("switcherRole")));
    row->addLayout(texts, 1);
    row->addWidget(Text::label(m_options.open ? QStringLiteral("\u25B4") : AppGlyphs::downArrow, 14, QFont::Normal,
                               p.arrowColour, box));
    column->addWidget(box);
    if (m_options.open)
        column->addWidget(_buildDropdown(businesses, activeId));
}

// Fills a panel that belongs to this switcher: a row for each business, a divider, then the
// actions. The callbacks capture copies and never this, because a tap can make the owner replace
// the switcher while the action is still going on.
QWidget *BusinessSwitcher::_buildDropdown(const QList<BusinessAccess> &businesses, const QString &activeId)
{
    const Palette &p = *m_options.palette;
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("businessDropdown"));
    if (p.tone == QLatin1String("dark"))
        panel->setAttribute(Qt::WA_StyledBackground, true);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(p.panelMargins);
    column->setSpacing(2);
    if (p.leadingDivider)
        column->addWidget(p.divider(panel));

    const auto place = m_options.place;
    for (const BusinessAccess &business : businesses) {
        const bool active = business.businessId == activeId;
        // Each row keeps its own copy of the business. The Place is asked for on the tap, and
        // beforeAction is not run here, so closing the dropdown is left to switchBusiness through
        // the Place. The returned task is dropped; a QCoro task starts at once and goes on without
        // its handle.
        auto *row = new TapFrame([place, business] { BusinessActions::switchBusiness(place(), business); }, panel);
        row->setObjectName(QStringLiteral("businessRow:") + business.businessName);
        if (active && p.shadeActiveRow)
            row->setProperty("activeRow", true);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(8, 6, 8, 6);
        line->setSpacing(8);
        QLabel *initial = initialSquare(initialOf(business.businessName), p.rowInitialSize, row,
                                        QStringLiteral("businessInitial"),
                                        active ? p.activeInitialText : p.otherInitialText);
        initial->setProperty("active", active);
        line->addWidget(initial);
        auto *label = Text::elided(business.businessName, 13, active ? QFont::DemiBold : QFont::Normal,
                                  active ? p.activeNameColour : p.otherNameColour, row);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(label, 1);
        if (active)
            line->addWidget(Text::label(AppGlyphs::check, 13, QFont::Normal, p.checkColour, row,
                                        QStringLiteral("activeCheck")));
        column->addWidget(row);
    }
    column->addWidget(p.divider(panel));

    using Action = QCoro::Task<void> (*)(BusinessActions::Place);
    // Adds one action row. The outer lambda may capture by reference because it is used only
    // inside this function; the inner one outlives it and therefore names its captures by value.
    auto action = [&](const QString &icon, const QString &label, const QColor &colour, Action run) {
        auto *row = new TapFrame([place, before = m_options.beforeAction, run] {
            // The owner may rebuild (and so drop) this switcher first; only copies are used here.
            const BusinessActions::Place where = place();
            // May be empty, and calling an empty std::function throws. It runs after the Place was
            // fetched and before the action, so the dropdown is closed by the time the action
            // starts.
            if (before)
                before();
            run(where);
        }, panel);
        row->setObjectName(QStringLiteral("dropdownAction:") + label);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(8, 7, 8, 7);
        line->setSpacing(8);
        line->addWidget(Text::label(icon, 14, QFont::Normal, colour, row));
        line->addWidget(Text::label(label, 13, QFont::Normal, colour, row), 1);
        column->addWidget(row);
    };
    action(AppGlyphs::plus, QStringLiteral("Create Business"), p.createColour, &BusinessActions::createBusiness);
    action(AppGlyphs::personPlus, QStringLiteral("Join a Business"), p.joinColour, &BusinessActions::joinTeam);
    // The divider belongs to the owner's part: without ownership neither it nor the delete row is
    // added, and the panel ends with the join row.
    if (TeamService::isOwner()) {
        column->addWidget(p.divider(panel));
        action(AppGlyphs::bin, QStringLiteral("Delete Business"), p.deleteColour, &BusinessActions::deleteBusiness);
    }
    return panel;
}
