#include "CustomersSuppliersScreen.h"

#include "screens/parties/AddCustomerScreen.h"
#include "screens/parties/AddSupplierScreen.h"
#include "screens/parties/CustomerDetailScreen.h"
#include "screens/parties/PartyCard.h"
#include "screens/parties/SupplierDetailScreen.h"
#include "screens/parties/PartyManageDialog.h"
#include "services/parties/CustomerService.h"
#include "services/parties/SupplierService.h"
#include "theme/AppColors.h"
#include "utils/ErrorText.h"
#include "widgets/AppGlyphs.h"
#include "widgets/CircularProgressIndicator.h"
#include "widgets/GuardedAsyncButton.h"
#include "widgets/IconButton.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString personGlyph = AppGlyphs::person;
const QString truckGlyph = QStringLiteral("\u26DF"); // a lorry

// Starts a screen step from a click; the step checks itself that its screen is still open.
template <typename Step>
QCoro::Task<void> launch(QPointer<CustomersSuppliersScreen> screen, Step step)
{
    if (screen)
        co_await step(screen.data());
}

QStringList customerDetails(const Customer &c)
{
    return {c.phone, c.email, c.address};
}

QStringList supplierDetails(const Supplier &s)
{
    return {s.phone, s.email, s.state, s.address};
}

template <typename Party>
QStringList tags(const Party &p)
{
    QStringList out;
    if (!p.phone.trimmed().isEmpty())
        out << QStringLiteral("Phone ") + p.phone.trimmed();
    if (!p.email.trimmed().isEmpty())
        out << QStringLiteral("Email");
    if (!p.state.trimmed().isEmpty())
        out << p.state.trimmed();
    if (!p.gstNumber.trimmed().isEmpty())
        out << QStringLiteral("GST");
    return out;
}

QString buttonStyle(bool filled)
{
    return filled ? QStringLiteral("QPushButton { background: %1; color: white; border: 1px solid %1; border-radius: 10px;"
                                   " padding: 8px 18px; font-weight: 600; }")
                        .arg(AppColors::brand.name())
                  : QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
                                   " padding: 8px 18px; font-weight: 600; }")
                        .arg(AppColors::surface.name(), AppColors::darkText.name(), AppColors::border.name());
}

} // namespace

CustomersSuppliersScreen::CustomersSuppliersScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CustomersSuppliersScreen"));
    m_searchPause.setSingleShot(true);
    m_searchPause.setInterval(searchPauseMs);
    connect(&m_searchPause, &QTimer::timeout, this, [this] {
        m_query = m_pendingQuery;
        _startLoad();
    });
    m_realtimePause.setSingleShot(true);
    m_realtimePause.setInterval(realtimePauseMs);
    connect(&m_realtimePause, &QTimer::timeout, this, [this] { _startLoad(); });

    _build();
    _render();
    _startLoad();

    m_realtimeCallback = RealtimeService::callback([self = QPointer<CustomersSuppliersScreen>(this)] {
        if (self)
            self->_onRealtimeChange();
    });
    RealtimeService::subscribe(QStringLiteral("customers"), m_realtimeCallback, QStringLiteral("business_id"));
    RealtimeService::subscribe(QStringLiteral("suppliers"), m_realtimeCallback, QStringLiteral("business_id"));
}

CustomersSuppliersScreen::~CustomersSuppliersScreen()
{
    RealtimeService::unsubscribe(QStringLiteral("customers"), m_realtimeCallback);
    RealtimeService::unsubscribe(QStringLiteral("suppliers"), m_realtimeCallback);
    m_searchPause.stop();
    m_realtimePause.stop();
}

void CustomersSuppliersScreen::_build()
{
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#CustomersSuppliersScreen { background: %1; }").arg(AppColors::background.name()));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("directoryScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, #directoryBody { background: transparent; }"));
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("directoryBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(14);
    // The cards' wrapped texts make the column's height depend on its width; keeping the
    // minimum size current tells the scroll area whenever the list grows.
    column->setSizeConstraint(QLayout::SetMinimumSize);

    auto *intro = new QLabel(QStringLiteral("Manage your customers and suppliers. Track contacts and build long-term "
                                            "business relationships."));
    intro->setObjectName(QStringLiteral("directoryIntro"));
    intro->setWordWrap(true);
    intro->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(AppColors::mutedText.name()));
    column->addWidget(intro);

    // The two totals.
    auto *strip = new QFrame;
    strip->setObjectName(QStringLiteral("statStrip"));
    strip->setStyleSheet(QStringLiteral("#statStrip { background: %1; border: 1px solid %2; border-radius: 14px; }")
                             .arg(AppColors::surface.name(), AppColors::border.name()));
    auto *figures = new QHBoxLayout(strip);
    figures->setContentsMargins(18, 12, 18, 12);
    auto figure = [&](const QString &label, const QString &name) {
        auto *box = new QVBoxLayout;
        auto *caption = new QLabel(label);
        caption->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppColors::mutedText.name()));
        auto *value = new QLabel(QStringLiteral("0"));
        value->setObjectName(name);
        value->setStyleSheet(QStringLiteral("color: %1; font-size: 22px; font-weight: 700;").arg(AppColors::darkText.name()));
        box->addWidget(caption);
        box->addWidget(value);
        figures->addLayout(box, 1);
        return value;
    };
    m_customerFigure = figure(QStringLiteral("Customers"), QStringLiteral("customerTotal"));
    m_supplierFigure = figure(QStringLiteral("Suppliers"), QStringLiteral("supplierTotal"));
    column->addWidget(strip);

    auto *tabs = new QHBoxLayout;
    tabs->setSpacing(10);
    m_customersTab = new QPushButton(QStringLiteral("Customers"));
    m_customersTab->setObjectName(QStringLiteral("customersTab"));
    m_suppliersTab = new QPushButton(QStringLiteral("Suppliers"));
    m_suppliersTab->setObjectName(QStringLiteral("suppliersTab"));
    for (QPushButton *button : {m_customersTab, m_suppliersTab}) {
        button->setCursor(Qt::PointingHandCursor);
        tabs->addWidget(button, 1);
    }
    connect(m_customersTab, &QPushButton::clicked, this, [this] { _setTab(Tab::Customers); });
    connect(m_suppliersTab, &QPushButton::clicked, this, [this] { _setTab(Tab::Suppliers); });
    column->addLayout(tabs);

    auto *searchBox = new QFrame;
    searchBox->setObjectName(QStringLiteral("searchBox"));
    searchBox->setStyleSheet(QStringLiteral("#searchBox { background: %1; border: 1px solid %2; border-radius: 10px; }"
                                            "QLineEdit { border: none; background: transparent; }")
                                 .arg(AppColors::surface.name(), AppColors::border.name()));
    auto *searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(12, 2, 6, 2);
    auto *lens = new QLabel(QStringLiteral("\u26B2"));
    lens->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::mutedText.name()));
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setMinimumHeight(38);
    m_clear = new QToolButton;
    m_clear->setObjectName(QStringLiteral("clearSearch"));
    m_clear->setText(AppGlyphs::close);
    m_clear->setAutoRaise(true);
    IconButton::mark(m_clear);
    m_clear->hide();
    searchRow->addWidget(lens);
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_clear);
    connect(m_search, &QLineEdit::textEdited, this, &CustomersSuppliersScreen::_onSearchChanged);
    connect(m_search, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_clear->setVisible(!text.trimmed().isEmpty()); });
    connect(m_clear, &QToolButton::clicked, this, &CustomersSuppliersScreen::_clearSearch);
    column->addWidget(searchBox);

    auto *header = new QHBoxLayout;
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("listTitle"));
    m_title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700; color: %1;").arg(AppColors::darkText.name()));
    m_viewModeButton = new QToolButton;
    m_viewModeButton->setObjectName(QStringLiteral("viewModeButton"));
    m_viewModeButton->setToolTip(QStringLiteral("Filter records"));
    m_viewModeButton->setPopupMode(QToolButton::InstantPopup);
    m_viewModeButton->setAutoRaise(true);
    IconButton::mark(m_viewModeButton);
    auto *menu = new QMenu(m_viewModeButton);
    menu->setObjectName(QStringLiteral("viewModeMenu"));
    QAction *showActive = menu->addAction(QStringLiteral("Show Active"));
    QAction *showArchived = menu->addAction(QStringLiteral("Show Archived"));
    showActive->setCheckable(true);
    showArchived->setCheckable(true);
    connect(showActive, &QAction::triggered, this, [this] { _setViewMode(ViewMode::Active); });
    connect(showArchived, &QAction::triggered, this, [this] { _setViewMode(ViewMode::Archived); });
    m_viewModeButton->setMenu(menu);
    m_count = new QLabel;
    m_count->setObjectName(QStringLiteral("listCount"));
    m_count->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::mutedText.name()));
    header->addWidget(m_title);
    header->addWidget(m_viewModeButton);
    header->addStretch(1);
    header->addWidget(m_count);
    column->addLayout(header);

    m_progress = new CircularProgressIndicator;
    m_progress->setObjectName(QStringLiteral("loadingProgress"));
    column->addWidget(m_progress, 0, Qt::AlignHCenter);
    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("partyList"));
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(10);
    column->addWidget(m_list);
    m_moreProgress = new CircularProgressIndicator(nullptr, 3);
    m_moreProgress->setObjectName(QStringLiteral("loadingMoreProgress"));
    m_moreProgress->setDiameter(22);
    column->addWidget(m_moreProgress, 0, Qt::AlignHCenter);
    column->addStretch(1);

    m_scroll->setWidget(body);
    outer->addWidget(m_scroll, 1);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _onScroll(); });

    auto *bottom = new QWidget;
    bottom->setObjectName(QStringLiteral("bottomBar"));
    auto *bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(24, 8, 24, 16);
    // One guarded button per tab, so each keeps its own label while it runs.
    const QPointer<CustomersSuppliersScreen> self(this);
    m_addCustomerButton = new GuardedAsyncButton(QStringLiteral("Add Customer"), QStringLiteral("+"), [self] {
        return launch(self, [](auto *s) { return s->_openAddForm(Tab::Customers); });
    });
    m_addCustomerButton->setObjectName(QStringLiteral("addCustomerButton"));
    m_addSupplierButton = new GuardedAsyncButton(QStringLiteral("Add Supplier"), QStringLiteral("+"), [self] {
        return launch(self, [](auto *s) { return s->_openAddForm(Tab::Suppliers); });
    });
    m_addSupplierButton->setObjectName(QStringLiteral("addSupplierButton"));
    for (GuardedAsyncButton *button : {m_addCustomerButton, m_addSupplierButton}) {
        button->setMinimumHeight(46);
        bottomRow->addWidget(button);
    }
    outer->addWidget(bottom);
}

void CustomersSuppliersScreen::_render()
{
    const bool customersTab = m_tab == Tab::Customers;
    const bool active = m_viewMode == ViewMode::Active;
    m_customerFigure->setText(QString::number(m_customerTotal));
    m_supplierFigure->setText(QString::number(m_supplierTotal));
    m_customersTab->setStyleSheet(buttonStyle(customersTab));
    m_suppliersTab->setStyleSheet(buttonStyle(!customersTab));
    m_search->setPlaceholderText(customersTab ? QStringLiteral("Search customers by name, phone, email, GST")
                                              : QStringLiteral("Search suppliers by name, phone, email, GST"));
    m_title->setText(active ? (customersTab ? QStringLiteral("Customers") : QStringLiteral("Suppliers"))
                            : (customersTab ? QStringLiteral("Archived Customers") : QStringLiteral("Archived Suppliers")));
    m_viewModeButton->setText(active ? AppGlyphs::menu : AppGlyphs::box);
    const QList<QAction *> modes = m_viewModeButton->menu()->actions();
    modes.at(0)->setChecked(active);
    modes.at(1)->setChecked(!active);
    m_count->setText(QStringLiteral("%1 of %2")
                         .arg(customersTab ? m_customers.size() : m_suppliers.size())
                         .arg(customersTab ? m_customerTotal : m_supplierTotal));
    m_progress->setVisible(m_loading);
    m_list->setVisible(!m_loading);
    m_moreProgress->setVisible(!m_loading && m_loadingMore);
    m_addCustomerButton->parentWidget()->setVisible(active);
    m_addCustomerButton->setVisible(customersTab);
    m_addSupplierButton->setVisible(!customersTab);
    _renderList();
}

void CustomersSuppliersScreen::_renderList()
{
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    if (m_loading)
        return;
    const bool active = m_viewMode == ViewMode::Active;
    const QPointer<CustomersSuppliersScreen> self(this);
    if (m_tab == Tab::Customers) {
        for (const Customer &c : m_customers) {
            QList<PartyCard::Action> actions;
            if (active) {
                actions << PartyCard::Action{QStringLiteral("editButton"), QStringLiteral("✎"), QStringLiteral("Edit"),
                                             [self, c] { launch(self, [c](auto *s) { return s->_editCustomer(c); }); }};
                if (c.id)
                    actions << PartyCard::Action{QStringLiteral("deleteButton"), QStringLiteral("\u2716"), QStringLiteral("Delete"),
                                                 [self, c] { launch(self, [c](auto *s) { return s->_manageCustomer(c); }); }};
            } else if (c.id) {
                actions << PartyCard::Action{QStringLiteral("restoreButton"), QStringLiteral("↺"), QStringLiteral("Restore"),
                                             [self, id = *c.id] { launch(self, [id](auto *s) { return s->_restoreCustomer(id); }); }};
            }
            m_listLayout->addWidget(new PartyCard({personGlyph, c.name, customerDetails(c), tags(c)}, actions,
                                                  [self, c] { launch(self, [c](auto *s) { return s->_openCustomer(c); }); }));
        }
    } else {
        for (const Supplier &s : m_suppliers) {
            QList<PartyCard::Action> actions;
            if (active) {
                actions << PartyCard::Action{QStringLiteral("editButton"), QStringLiteral("✎"), QStringLiteral("Edit"),
                                             [self, s] { launch(self, [s](auto *me) { return me->_editSupplier(s); }); }};
                if (s.id)
                    actions << PartyCard::Action{QStringLiteral("deleteButton"), QStringLiteral("\u2716"), QStringLiteral("Delete"),
                                                 [self, s] { launch(self, [s](auto *me) { return me->_manageSupplier(s); }); }};
            } else if (s.id) {
                actions << PartyCard::Action{QStringLiteral("restoreButton"), QStringLiteral("↺"), QStringLiteral("Restore"),
                                             [self, id = *s.id] { launch(self, [id](auto *me) { return me->_restoreSupplier(id); }); }};
            }
            m_listLayout->addWidget(new PartyCard({truckGlyph, s.name, supplierDetails(s), tags(s)}, actions,
                                                  [self, s] { launch(self, [s](auto *me) { return me->_openSupplier(s); }); }));
        }
    }
    if (m_listLayout->count() == 0)
        m_listLayout->addWidget(_emptyBox());
}

QWidget *CustomersSuppliersScreen::_emptyBox()
{
    const bool customersTab = m_tab == Tab::Customers;
    const bool active = m_viewMode == ViewMode::Active;
    const bool searched = !m_query.trimmed().isEmpty();
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("emptyBox"));
    box->setStyleSheet(QStringLiteral("#emptyBox { background: %1; border: 1px dashed %2; border-radius: 14px; }")
                           .arg(AppColors::surface.name(), AppColors::border.name()));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(20, 28, 20, 28);
    column->setSpacing(6);
    column->setAlignment(Qt::AlignHCenter);
    auto *icon = new QLabel(customersTab ? AppGlyphs::group : truckGlyph);
    icon->setStyleSheet(QStringLiteral("font-size: 30px;"));
    const QString kind = customersTab ? QStringLiteral("customers") : QStringLiteral("suppliers");
    auto *title = new QLabel(active ? QStringLiteral("No %1 found").arg(kind) : QStringLiteral("No archived %1").arg(kind));
    title->setObjectName(QStringLiteral("emptyTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600; color: %1;").arg(AppColors::darkText.name()));
    const QString one = customersTab ? QStringLiteral("customer") : QStringLiteral("supplier");
    auto *text = new QLabel(searched ? QStringLiteral("Try a different search value.")
                            : active ? QStringLiteral("Start by adding your first %1.").arg(one)
                                     : QStringLiteral("Archived %1 will appear here.").arg(kind));
    text->setObjectName(QStringLiteral("emptyText"));
    text->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::mutedText.name()));
    for (QLabel *label : {icon, title, text}) {
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label, 0, Qt::AlignHCenter);
    }
    if (active && !searched) {
        auto *add = new QPushButton(customersTab ? QStringLiteral("Add Customer") : QStringLiteral("Add Supplier"));
        add->setObjectName(QStringLiteral("emptyAddButton"));
        add->setStyleSheet(buttonStyle(true));
        connect(add, &QPushButton::clicked, this,
                [button = QPointer(customersTab ? m_addCustomerButton : m_addSupplierButton)] {
                    if (button)
                        button->click();
                });
        column->addSpacing(8);
        column->addWidget(add, 0, Qt::AlignHCenter);
    }
    return box;
}

void CustomersSuppliersScreen::_startLoad()
{
    launch(QPointer(this), [](auto *s) { return s->_loadData(); });
}

QCoro::Task<void> CustomersSuppliersScreen::_loadData()
{
    QPointer<CustomersSuppliersScreen> self(this);
    const quint64 ticket = ++m_loadTicket;
    const QString query = m_query;
    const bool archived = m_viewMode == ViewMode::Archived;
    m_loading = true;
    _render();

    QList<Customer> customers;
    QList<Supplier> suppliers;
    qint64 customerTotal = 0, supplierTotal = 0;
    std::exception_ptr failure;
    try {
        if (archived) {
            customers = co_await CustomerService::getArchivedCustomers(query);
            suppliers = co_await SupplierService::getArchivedSuppliers(query);
            customerTotal = customers.size();
            supplierTotal = suppliers.size();
        } else {
            const PartyPage<Customer> customerPage = co_await CustomerService::getCustomersPaginated(pageSize, query, 0);
            const PartyPage<Supplier> supplierPage = co_await SupplierService::getSuppliersPaginated(pageSize, 0, query);
            customers = customerPage.data;
            suppliers = supplierPage.data;
            customerTotal = customerPage.totalCount;
            supplierTotal = supplierPage.totalCount;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A later load owns the lists now.
    if (!self || ticket != m_loadTicket)
        co_return;
    m_loading = false;
    if (failure) {
        _render();
        MessageBar::show(this, ErrorText::forDisplay(failure));
        co_return;
    }
    m_customers = customers;
    m_suppliers = suppliers;
    m_customerTotal = customerTotal;
    m_supplierTotal = supplierTotal;
    m_customerOffset = int(customers.size());
    m_supplierOffset = int(suppliers.size());
    m_moreCustomers = !archived && m_customerOffset < customerTotal;
    m_moreSuppliers = !archived && m_supplierOffset < supplierTotal;
    ++m_listsGeneration;
    _render();
}

QCoro::Task<void> CustomersSuppliersScreen::_loadMoreCustomers()
{
    if (m_viewMode != ViewMode::Active || m_loadingMore || !m_moreCustomers)
        co_return;
    QPointer<CustomersSuppliersScreen> self(this);
    const quint64 generation = m_listsGeneration;
    m_loadingMore = true;
    m_moreProgress->setVisible(!m_loading);
    std::optional<PartyPage<Customer>> page;
    try {
        page = co_await CustomerService::getCustomersPaginated(pageSize, m_query, m_customerOffset);
    } catch (...) {
    }
    if (!self)
        co_return;
    m_loadingMore = false;
    // Dropped when it failed, or when a full load has replaced the lists it was asked for.
    if (page && generation == m_listsGeneration) {
        m_customers += page->data;
        m_customerOffset += int(page->data.size());
        m_moreCustomers = m_customerOffset < page->totalCount;
    }
    _render();
}

QCoro::Task<void> CustomersSuppliersScreen::_loadMoreSuppliers()
{
    if (m_viewMode != ViewMode::Active || m_loadingMore || !m_moreSuppliers)
        co_return;
    QPointer<CustomersSuppliersScreen> self(this);
    const quint64 generation = m_listsGeneration;
    m_loadingMore = true;
    m_moreProgress->setVisible(!m_loading);
    std::optional<PartyPage<Supplier>> page;
    try {
        page = co_await SupplierService::getSuppliersPaginated(pageSize, m_supplierOffset, m_query);
    } catch (...) {
    }
    if (!self)
        co_return;
    m_loadingMore = false;
    if (page && generation == m_listsGeneration) {
        m_suppliers += page->data;
        m_supplierOffset += int(page->data.size());
        m_moreSuppliers = m_supplierOffset < page->totalCount;
    }
    _render();
}

void CustomersSuppliersScreen::_onScroll()
{
    if (m_loadingMore)
        return;
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    if (bar->value() < bar->maximum() - loadMoreDistance)
        return;
    const QPointer<CustomersSuppliersScreen> self(this);
    if (m_tab == Tab::Customers && m_moreCustomers)
        launch(self, [](auto *s) { return s->_loadMoreCustomers(); });
    else if (m_tab == Tab::Suppliers && m_moreSuppliers)
        launch(self, [](auto *s) { return s->_loadMoreSuppliers(); });
}

void CustomersSuppliersScreen::_onSearchChanged(const QString &text)
{
    m_pendingQuery = text;
    m_searchPause.start();
}

void CustomersSuppliersScreen::_clearSearch()
{
    m_search->clear();
    m_searchPause.stop();
    m_query.clear();
    _startLoad();
}

void CustomersSuppliersScreen::_setTab(Tab tab)
{
    m_tab = tab;
    m_query.clear();
    m_search->clear();
    m_searchPause.stop();
    _startLoad();
}

void CustomersSuppliersScreen::_setViewMode(ViewMode mode)
{
    m_viewMode = mode;
    m_query.clear();
    m_search->clear();
    m_searchPause.stop();
    _startLoad();
}

void CustomersSuppliersScreen::_onRealtimeChange()
{
    m_realtimePause.start();
}

QCoro::Task<void> CustomersSuppliersScreen::_openAddForm(Tab tab)
{
    QPointer<CustomersSuppliersScreen> self(this);
    QWidget *form = tab == Tab::Customers ? static_cast<QWidget *>(new AddCustomerScreen())
                                            : static_cast<QWidget *>(new AddSupplierScreen());
    const QVariant result = co_await Navigator::push(form);
    if (self && result == QVariant(true))
        co_await self->_loadData();
}

QCoro::Task<void> CustomersSuppliersScreen::_openCustomer(Customer customer)
{
    QPointer<CustomersSuppliersScreen> self(this);
    co_await Navigator::push(new CustomerDetailScreen(customer));
    // Documents may have been paid from there: the balances shown here follow.
    if (self)
        co_await self->_loadData();
}

QCoro::Task<void> CustomersSuppliersScreen::_openSupplier(Supplier supplier)
{
    QPointer<CustomersSuppliersScreen> self(this);
    co_await Navigator::push(new SupplierDetailScreen(supplier));
    if (self)
        co_await self->_loadData();
}

QCoro::Task<void> CustomersSuppliersScreen::_editCustomer(Customer customer)
{
    QPointer<CustomersSuppliersScreen> self(this);
    const QVariant result = co_await Navigator::push(new AddCustomerScreen(customer));
    if (self && result == QVariant(true))
        co_await self->_loadData();
}

QCoro::Task<void> CustomersSuppliersScreen::_editSupplier(Supplier supplier)
{
    QPointer<CustomersSuppliersScreen> self(this);
    const QVariant result = co_await Navigator::push(new AddSupplierScreen(supplier));
    if (self && result == QVariant(true))
        co_await self->_loadData();
}

QCoro::Task<void> CustomersSuppliersScreen::_act(std::function<QCoro::Task<void>()> action, QString done)
{
    QPointer<CustomersSuppliersScreen> self(this);
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        MessageBar::show(this, ErrorText::forDisplay(failure));
        co_return;
    }
    co_await _loadData();
    if (self)
        MessageBar::show(self, done);
}

QCoro::Task<void> CustomersSuppliersScreen::_manageCustomer(Customer customer)
{
    QPointer<CustomersSuppliersScreen> self(this);
    const auto choice = co_await PartyManageDialog::ask(this, QStringLiteral("Customer"), customer.name);
    if (!self || !customer.id)
        co_return;
    const qint64 id = *customer.id;
    if (choice == PartyManageDialog::Archive)
        {
            const std::function<QCoro::Task<void>()> action = [id] { return CustomerService::archiveCustomer(id); };
            const QString done = QStringLiteral("Customer archived");
            co_await _act(action, done);
        }
    else if (choice == PartyManageDialog::Delete)
        {
            const std::function<QCoro::Task<void>()> action = [id] { return CustomerService::deleteCustomer(id); };
            const QString done = QStringLiteral("Customer deleted");
            co_await _act(action, done);
        }
}

QCoro::Task<void> CustomersSuppliersScreen::_manageSupplier(Supplier supplier)
{
    QPointer<CustomersSuppliersScreen> self(this);
    const auto choice = co_await PartyManageDialog::ask(this, QStringLiteral("Supplier"), supplier.name);
    if (!self || !supplier.id)
        co_return;
    const qint64 id = *supplier.id;
    if (choice == PartyManageDialog::Archive)
        {
            const std::function<QCoro::Task<void>()> action = [id] { return SupplierService::archiveSupplier(id); };
            const QString done = QStringLiteral("Supplier archived");
            co_await _act(action, done);
        }
    else if (choice == PartyManageDialog::Delete)
        {
            const std::function<QCoro::Task<void>()> action = [id] { return SupplierService::deleteSupplier(id); };
            const QString done = QStringLiteral("Supplier deleted");
            co_await _act(action, done);
        }
}

QCoro::Task<void> CustomersSuppliersScreen::_restoreCustomer(qint64 id)
{
    {
        const std::function<QCoro::Task<void>()> action = [id] { return CustomerService::restoreCustomer(id); };
        const QString done = QStringLiteral("Customer restored");
        co_await _act(action, done);
    }
}

QCoro::Task<void> CustomersSuppliersScreen::_restoreSupplier(qint64 id)
{
    {
        const std::function<QCoro::Task<void>()> action = [id] { return SupplierService::restoreSupplier(id); };
        const QString done = QStringLiteral("Supplier restored");
        co_await _act(action, done);
    }
}

void CustomersSuppliersScreen::mousePressEvent(QMouseEvent *event)
{
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    QWidget::mousePressEvent(event);
}
