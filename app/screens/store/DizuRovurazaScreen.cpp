/*
 * Lays out a scrolling page with an intro line, a row of exclusive tab buttons and an area that
 * holds one tab page at a time. A checked button and a direct call both end in showTab(), which
 * checks the matching button and swaps the page.
 */
#include "DizuRovurazaScreen.h"

#include "CatalogueTab.h"
#include "OnlineOrdersTab.h"
#include "StoreSettingsTab.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "widgets/ScrollPage.h"
#include "widgets/UiParts.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

DizuRovurazaScreen::DizuRovurazaScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DizuRovurazaScreen"));
    setAttribute(Qt::WA_StyledBackground);
    AppStyle::mark(this, AppStyle::Page);
    ScrollPage::Options options;
    options.background = AppColors::background;
    options.columnMargins = QMargins(24, 20, 24, 20);
    options.spacing = 14;
    options.maxColumnWidth = 1100;
    ScrollPage *page = ScrollPage::filling(this, options);
    page->setObjectName(QStringLiteral("storeScroll"));
    QWidget *column = page->column();
    QVBoxLayout *layout = page->columnLayout();

    QLabel *intro = UiParts::muted(
        QStringLiteral("Manage your online catalogue, incoming orders, and DizuRovuraza settings in one place."), column);
    intro->setObjectName(QStringLiteral("storeIntro"));
    layout->addWidget(intro);

    auto *bar = new QWidget(column);
    bar->setObjectName(QStringLiteral("storeTabs"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_tabs = new QButtonGroup(this);
    m_tabs->setExclusive(true);
    const QList<std::pair<Tab, QString>> labels{
        {Tab::Catalogue, QStringLiteral("Catalogue")}, {Tab::Orders, QStringLiteral("Orders")}, {Tab::Settings, QStringLiteral("Settings")}};
    for (const auto &[tab, label] : labels) {
        auto *button = new QPushButton(label, bar);
        button->setObjectName(QStringLiteral("storeTab:") + label);
        button->setCheckable(true);
        AppStyle::mark(button, AppStyle::Chip);
        // The button's id is its Tab value: showTab() finds the button by it, and the toggle
        // handler casts it back.
        m_tabs->addButton(button, int(tab));
        row->addWidget(button);
    }
    row->addStretch();
    layout->addWidget(bar);

    auto *area = new QWidget(column);
    area->setObjectName(QStringLiteral("storeTabArea"));
    area->setFixedHeight(tabHeight);
    m_area = new QVBoxLayout(area);
    m_area->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area);
    layout->addStretch();

    // Must run before the connection below. With no page yet, a toggle handled during this call
    // would get past the guard in showTab() and build a second page.
    showTab(Tab::Catalogue);
    // A tab opens when its button becomes the checked one: a click, the keyboard or an assistive
    // tool's toggle alike.
    connect(m_tabs, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            showTab(Tab(id));
    });
}

void DizuRovurazaScreen::showTab(Tab tab)
{
    // The test of m_page lets the first call through, when m_tab already reads Catalogue but no
    // page stands.
    if (m_page && tab == m_tab)
        return;
    // Set before the button is checked: that emits idToggled, which calls showTab() again, and the
    // nested call returns early because the tab already matches.
    m_tab = tab;
    m_tabs->button(int(tab))->setChecked(true);
    if (m_page) {
        m_area->removeWidget(m_page);
        m_page->hide();
        // Deletion waits for the event loop, so the old page stays valid if the call came from
        // inside it; until then it is hidden.
        m_page->deleteLater();
    }
    switch (tab) {
    case Tab::Catalogue:
        m_page = new CatalogueTab(this);
        break;
    case Tab::Orders:
        m_page = new OnlineOrdersTab(this);
        break;
    case Tab::Settings:
        m_page = new StoreSettingsTab(this);
        break;
    }
    m_area->addWidget(m_page);
}
