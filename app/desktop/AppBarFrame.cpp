/*
 * Lays out an app bar above a slot for the section's page, and shows the drawer as two overlays, a
 * scrim and the panel, that stand outside the column layout. The owner calls rebuild() with the
 * section, titles and body; the section is remembered for a drawer opened later, and an open
 * drawer is refreshed at once. openDrawer() creates the overlays and starts filtering events, and
 * closeDrawer() undoes both, whether a tap on the scrim, Escape or the drawer itself asked for it.
 */
#include "AppBarFrame.h"

#include "AppDrawer.h"
#include "theme/AppColors.h"
#include "widgets/AppGlyphs.h"
#include "widgets/Text.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

AppBarFrame::AppBarFrame(SelectSection onSelect, std::function<void()> onBusinessChanged, QWidget *parent)
    : QWidget(parent), m_onSelect(std::move(onSelect)), m_onBusinessChanged(std::move(onBusinessChanged))
{
    setObjectName(QStringLiteral("AppBarFrame"));
    Text::fillBackground(this, AppColors::background);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setFixedHeight(60);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 16, 0);
    row->setSpacing(8);
    auto *menu = new QPushButton(AppGlyphs::menu, bar);
    menu->setObjectName(QStringLiteral("menuButton"));
    menu->setToolTip(QStringLiteral("Open navigation menu"));
    menu->setCursor(Qt::PointingHandCursor);
    connect(menu, &QPushButton::clicked, this, &AppBarFrame::openDrawer);
    row->addWidget(menu);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_title = Text::label(QString(), 18, QFont::DemiBold, AppColors::darkText, bar, QStringLiteral("appBarTitle"));
    m_businessName = Text::label(QString(), 12, QFont::Normal, AppColors::mutedText, bar, QStringLiteral("appBarBusiness"));
    titles->addWidget(m_title);
    titles->addWidget(m_businessName);
    row->addLayout(titles, 1);
    column->addWidget(bar);

    auto *page = new QWidget(this);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    m_body.setLayout(pageLayout);
    column->addWidget(page, 1);
}

void AppBarFrame::rebuild(const QString &section, const QString &title, const QString &businessName, QWidget *body)
{
    m_section = section;
    m_title->setText(title);
    m_businessName->setText(businessName);
    // A hidden label takes no room in the layout, so without a business name the title stands
    // alone in the bar.
    m_businessName->setVisible(!businessName.isEmpty());
    m_body.put(body);
    if (m_drawer)
        m_drawer->refresh(section);
}

QWidget *AppBarFrame::takeBody()
{
    return m_body.take();
}

void AppBarFrame::openDrawer()
{
    if (m_drawer)
        return;
    m_scrim = new QWidget(this);
    m_scrim->setObjectName(QStringLiteral("drawerScrim"));
    m_scrim->setAttribute(Qt::WA_StyledBackground, true);
    m_scrim->installEventFilter(this);
    // Installed only while the drawer is open, since this filter sees the events of the whole
    // application.
    qApp->installEventFilter(this);
    m_scrim->show();
    m_drawer = new AppDrawer(m_section, m_onSelect, m_onBusinessChanged, [this] { closeDrawer(); }, this);
    m_drawer->show();
    // Being outside any layout, the overlays need their geometry set by hand. The scrim is raised
    // before the drawer, so the order from the bottom is page, scrim, panel.
    _placeDrawer();
    m_scrim->raise();
    m_drawer->raise();
}

void AppBarFrame::closeDrawer()
{
    if (m_scrim) {
        m_scrim->hide();
        m_scrim->deleteLater();
    }
    if (m_drawer) {
        m_drawer->setProperty("closed", true); // handlers that awaited a screen find it gone
        m_drawer->hide();
        m_drawer->deleteLater(); // its own tap may be what closes it
    }
    // Cleared now although deletion comes later: isDrawerOpen() answers false at once, and
    // openDrawer() can build a new pair before the old one is gone.
    m_scrim = nullptr;
    m_drawer = nullptr;
    qApp->removeEventFilter(this);
}

void AppBarFrame::_placeDrawer()
{
    // The scrim also lies under the panel. In a frame 800 wide the drawer covers 304, which leaves
    // 496 to tap for closing.
    if (m_scrim)
        m_scrim->setGeometry(rect());
    if (m_drawer)
        m_drawer->setGeometry(0, 0, AppDrawer::panelWidth, height());
}

void AppBarFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _placeDrawer();
}

bool AppBarFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scrim && event->type() == QEvent::MouseButtonRelease) {
        closeDrawer(); // a tap beside the drawer dismisses it
        return true;
    }
    // Escape closes the open drawer wherever the keyboard is in this window (the application
    // hands every key press to this filter first; with no focus it goes to the window itself).
    if (m_drawer && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        auto *target = qobject_cast<QWidget *>(watched);
        // Another window, such as a dialog, keeps its own Escape. The filter also sees the key on
        // its way through objects that are not widgets; the cast gives null for those and they
        // pass on.
        if (target && target->window() == window()) {
            closeDrawer();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

AppDrawer *AppBarFrame::drawer() const
{
    return m_drawer;
}

bool AppBarFrame::isDrawerOpen() const
{
    return m_drawer != nullptr;
}
