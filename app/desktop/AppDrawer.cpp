#include "AppDrawer.h"

#include "NavigationEntries.h"
#include "services/team/TeamService.h"
#include "theme/AppColors.h"
#include "widgets/AppGlyphs.h"
#include "widgets/Text.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QColor accentBrown{0x6B, 0x5A, 0x4E};
const QColor gold{0xC0, 0x8B, 0x5E};
const QColor grey{0x5C, 0x53, 0x4C};

class TapRow : public QWidget {
public:
    TapRow(std::function<void()> onTap, QWidget *parent) : QWidget(parent), m_onTap(std::move(onTap))
    {
        setAttribute(Qt::WA_StyledBackground, true);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

QWidget *thinLine(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    Text::fillBackground(line, AppColors::border);
    return line;
}

QString initialOf(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("B") : name.left(1).toUpper();
}

QLabel *initialSquare(const QString &initial, int size, bool gradient, QWidget *parent)
{
    auto *square = Text::label(initial, size / 2, QFont::Bold, gradient ? QColor(Qt::white) : grey, parent,
                               QStringLiteral("businessInitial"));
    square->setFixedSize(size, size);
    square->setAlignment(Qt::AlignCenter);
    square->setStyleSheet(gradient ? QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #6B5A4E,"
                                                    " stop:1 #8A7768); border-radius: 8px; color: white;")
                                   : QStringLiteral("background: #EDEAE6; border-radius: 8px; color: #5C534C;"));
    return square;
}

} // namespace

DrawerItem::DrawerItem(const QString &label, const QString &icon, bool selected, std::function<void()> onTap,
                       bool isNew, const QColor &colour, QWidget *parent)
    : QWidget(parent), m_selected(selected), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("drawerItem:") + label);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(44);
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
        dot->setStyleSheet(QStringLiteral("background: #6B5A4E; border-radius: 3px;"));
        row->addWidget(dot);
    } else if (isNew) {
        auto *tag = Text::label(QStringLiteral("NEW"), 10, QFont::Bold, gold, this, QStringLiteral("newTag"));
        tag->setStyleSheet(QStringLiteral("background: rgba(192,139,94,0.16); border-radius: 6px; padding: 1px 6px;"));
        row->addWidget(Text::keepTagSize(tag));
    }
}

void DrawerItem::paintEvent(QPaintEvent *)
{
    if (!m_selected)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(shape, QColor(0x6B, 0x5A, 0x4E, 0x1A));
}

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
    _rebuild();
}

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

BusinessActions::Place AppDrawer::_place()
{
    QPointer<AppDrawer> self(this);
    return {this, true,
            [self] {
                if (self) {
                    self->m_dropdownOpen = false;
                    self->_rebuild();
                }
            },
            [self] {
                if (self)
                    self->_closePanelIfNeeded();
            },
            m_onBusinessChanged};
}

void AppDrawer::_rebuild()
{
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(m_content);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 18, 16, 14);
    headerRow->setSpacing(10);
    auto *icon = Text::label(QStringLiteral("Z"), 16, QFont::Bold, AppColors::brand, header, QStringLiteral("appIcon"));
    icon->setFixedSize(36, 36);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("background: white; border: 1px solid %1; border-radius: 10px;").arg(AppColors::border.name()));
    headerRow->addWidget(icon);
    headerRow->addWidget(Text::label(QStringLiteral("Zentu"), 18, QFont::Bold, AppColors::darkText, header));
    headerRow->addStretch();
    column->addWidget(header);
    column->addWidget(thinLine(m_content));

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

    if (TeamService::isMember()) {
        const auto context = TeamService::currentContext();
        QString name;
        if (context)
            name = context->memberName ? *context->memberName : context->activeBusinessName;
        auto *card = new QWidget(list);
        card->setObjectName(QStringLiteral("memberCard"));
        card->setAttribute(Qt::WA_StyledBackground, true);
        card->setStyleSheet(QStringLiteral("#memberCard { background: rgba(107,90,78,0.08); border-radius: 10px; }"));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(10, 8, 10, 8);
        row->addWidget(Text::label(AppGlyphs::badge, 14, QFont::Normal, accentBrown, card));
        auto *label = Text::elided(name, 13, QFont::Normal, AppColors::darkText, card, QStringLiteral("memberCardName"));
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(label, 1);
        auto *tag = Text::label(QStringLiteral("MEMBER"), 10, QFont::Bold, accentBrown, card);
        tag->setStyleSheet(QStringLiteral("background: rgba(107,90,78,0.14); border-radius: 5px; padding: 1px 6px;"));
        row->addWidget(Text::keepTagSize(tag));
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
            const QString section = entry.section;
            entries->addWidget(new DrawerItem(entry.section, entry.icon, m_section == entry.section,
                                              [onSelect = m_onSelect, section] { onSelect(section); }, entry.isNew,
                                              QColor(), list));
        }
    }
    entries->addSpacing(8);
    QPointer<AppDrawer> self(this);
    entries->addWidget(new DrawerItem(QStringLiteral("Delete Account"), AppGlyphs::bin, false,
                                      [self] { if (self) BusinessActions::deleteAccount(self->_place()); }, false,
                                      AppColors::error, list));
    if (TeamService::isMember())
        entries->addWidget(new DrawerItem(QStringLiteral("Leave Business"), AppGlyphs::logout, false,
                                          [self] { if (self) BusinessActions::leaveTeam(self->_place()); }, false,
                                          AppColors::error, list));
    entries->addWidget(thinLine(list));
    entries->addWidget(new DrawerItem(QStringLiteral("Logout"), AppGlyphs::logout, false,
                                      [self] { if (self) BusinessActions::logout(self->_place()); }, false,
                                      AppColors::error, list));
    entries->addStretch();
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    column->addWidget(thinLine(m_content));
    auto *footer = Text::label(QStringLiteral("Zentu v1.0.11"), 12, QFont::Normal, AppColors::mutedText, m_content,
                               QStringLiteral("drawerVersion"));
    footer->setContentsMargins(16, 12, 16, 14);
    column->addWidget(footer);
    m_layout->addWidget(m_content);
    m_content->show();
}

QWidget *AppDrawer::_buildBusinessDropdown()
{
    const auto context = TeamService::currentContext();
    const QList<BusinessAccess> businesses = context ? context->availableBusinesses : QList<BusinessAccess>();
    const QString name = context ? context->activeBusinessName : QString();
    QString role = QStringLiteral("Owner");
    for (const BusinessAccess &access : businesses)
        if (access.businessId == TeamService::activeBusinessId())
            role = access.roleLabel();

    auto *frame = new QWidget(m_content);
    frame->setObjectName(QStringLiteral("businessSwitcherFrame"));
    frame->setAttribute(Qt::WA_StyledBackground, true);
    frame->setStyleSheet(QStringLiteral("#businessSwitcherFrame { background: white; border: 1px solid %1; border-radius: 12px; }")
                             .arg(m_dropdownOpen ? QStringLiteral("#CFC7BF") : AppColors::border.name()));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    QPointer<AppDrawer> self(this);
    auto *box = new TapRow([self] {
        if (self) {
            self->m_dropdownOpen = !self->m_dropdownOpen;
            self->_rebuild();
        }
    }, frame);
    box->setObjectName(QStringLiteral("businessSwitcher"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    row->addWidget(initialSquare(initialOf(name), 32, true, box));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *nameLabel = Text::elided(name.isEmpty() ? QStringLiteral("My Business") : name, 14, QFont::DemiBold,
                                  AppColors::darkText, box, QStringLiteral("switcherName"));
    nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(nameLabel);
    texts->addWidget(Text::label(role, 12, QFont::Normal, AppColors::mutedText, box, QStringLiteral("switcherRole")));
    row->addLayout(texts, 1);
    row->addWidget(Text::label(m_dropdownOpen ? QStringLiteral("\u25B4") : AppGlyphs::downArrow, 14, QFont::Normal,
                               AppColors::mutedText, box));
    column->addWidget(box);
    if (m_dropdownOpen)
        column->addWidget(_buildDropdownContent(businesses));
    return frame;
}

QWidget *AppDrawer::_buildDropdownContent(const QList<BusinessAccess> &businesses)
{
    auto *panel = new QWidget(m_content);
    panel->setObjectName(QStringLiteral("businessDropdown"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(6, 0, 6, 6);
    column->setSpacing(2);
    column->addWidget(thinLine(panel));
    QPointer<AppDrawer> self(this);
    const QString activeId = TeamService::activeBusinessId();
    for (const BusinessAccess &business : businesses) {
        const bool active = business.businessId == activeId;
        auto *row = new TapRow([self, business] {
            if (self)
                BusinessActions::switchBusiness(self->_place(), business);
        }, panel);
        row->setObjectName(QStringLiteral("businessRow:") + business.businessName);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(8, 6, 8, 6);
        line->setSpacing(8);
        line->addWidget(initialSquare(initialOf(business.businessName), 28, active, row));
        auto *label = Text::elided(business.businessName, 13, active ? QFont::DemiBold : QFont::Normal,
                                  active ? accentBrown : grey, row);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(label, 1);
        if (active)
            line->addWidget(Text::label(AppGlyphs::check, 13, QFont::Normal, accentBrown, row, QStringLiteral("activeCheck")));
        column->addWidget(row);
    }
    column->addWidget(thinLine(panel));
    auto action = [&](const QString &icon, const QString &label, const QColor &colour, std::function<void()> run) {
        auto *row = new TapRow(std::move(run), panel);
        row->setObjectName(QStringLiteral("dropdownAction:") + label);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(8, 7, 8, 7);
        line->setSpacing(8);
        line->addWidget(Text::label(icon, 14, QFont::Normal, colour, row));
        line->addWidget(Text::label(label, 13, QFont::Normal, colour, row), 1);
        column->addWidget(row);
    };
    action(AppGlyphs::plus, QStringLiteral("Create Business"), accentBrown,
           [self] { if (self) BusinessActions::createBusiness(self->_place()); });
    action(AppGlyphs::personPlus, QStringLiteral("Join a Business"), grey,
           [self] { if (self) BusinessActions::joinTeam(self->_place()); });
    if (TeamService::isOwner()) {
        column->addWidget(thinLine(panel));
        action(AppGlyphs::bin, QStringLiteral("Delete Business"), AppColors::error,
               [self] { if (self) BusinessActions::deleteBusiness(self->_place()); });
    }
    return panel;
}
