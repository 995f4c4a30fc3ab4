/*
 * Shows customers and suppliers as two tabs of cards over one live query that holds both kinds, so
 * a reload always refreshes both totals. Controls change the tab, view mode or query first and
 * then reload; the query's change signal leads to _render, which redraws everything from that
 * state. Scrolling near the end appends a page to the current tab's list. Opening, archiving,
 * deleting and restoring go through one action runner, and a success may set a flag that its
 * reload hook turns into a full load.
 */
#include "CustomersSuppliersScreen.h"

#include "screens/parties/PartyCard.h"
#include "screens/parties/PartyDetailScreen.h"
#include "screens/parties/PartyFormScreen.h"
#include "screens/parties/PartyManageDialog.h"
#include "services/core/LiveQuery.h"
#include "services/parties/PartyService.h"
#include "theme/AppStyle.h"
#include "utils/NumberText.h"
#include "widgets/ActionRunner.h"
#include "widgets/AppGlyphs.h"
#include "widgets/CircularProgressIndicator.h"
#include "widgets/GuardedAsyncButton.h"
#include "widgets/IconButton.h"
#include "widgets/Navigator.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <type_traits>

namespace {

const QString truckGlyph = QStringLiteral("\u26DF"); // a lorry

QString glyphOf(const Customer &)
{
    return AppGlyphs::person;
}

QString glyphOf(const Supplier &)
{
    return truckGlyph;
}

QStringList details(const Customer &c)
{
    return {c.phone, c.email, c.address};
}

QStringList details(const Supplier &s)
{
    return {s.phone, s.email, s.state, s.address};
}

QStringList tags(const PartyRecord &p)
{
    // Values are trimmed, so a field holding only spaces gives no tag. Phone and state show their
    // text, while email and GST show only that they are present: a phone of " 555 " with an email
    // gives "Phone 555" and "Email".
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

// A tab or the empty list's button: filled in the brand colour while it is the one chosen.
void markButton(QPushButton *button, bool filled)
{
    AppStyle::mark(button, AppStyle::PartyButton);
    AppStyle::setState(button, "filled", filled);
}

QLabel *marked(QLabel *label, AppStyle::Look look)
{
    // Handing the label back lets it be created and styled within one expression.
    AppStyle::mark(label, look);
    return label;
}

// Shows the screen `make` builds on top and keeps what it closed with.
QCoro::Task<QString> openAndAwait(std::function<QWidget *()> make, std::shared_ptr<QVariant> result)
{
    *result = co_await Navigator::push(make());
    co_return QString();
}

// The manage dialog's choice; none when the user left the party be.
QCoro::Task<std::optional<PartyManageDialog::Choice>> askManage(QWidget *parent, QString kind, QString name)
{
    // The parent, kind and name feed the dialog; kind and name are taken by value so the coroutine
    // holds its own copies while the user decides.
    QCoro::Task<PartyManageDialog::Choice> asking = PartyManageDialog::ask(parent, kind, name);
    const PartyManageDialog::Choice choice = co_await std::move(asking);
    if (choice == PartyManageDialog::Cancel)
        co_return std::nullopt;
    co_return choice;
}

QCoro::Task<QString> archiveOrDelete(const PartyKind &kind, qint64 id, PartyManageDialog::Choice choice)
{
    // Whatever is not Archive deletes the party, so Cancel has to be filtered out beforehand, as
    // askManage does. The kind is a reference used again after the wait, so it must outlive this
    // coroutine.
    if (choice == PartyManageDialog::Archive) {
        co_await PartyService::archive(kind, id);
        co_return kind.title() + QStringLiteral(" archived");
    }
    co_await PartyService::remove(kind, id);
    co_return kind.title() + QStringLiteral(" deleted");
}

QCoro::Task<QString> restore(const PartyKind &kind, qint64 id)
{
    co_await PartyService::restore(kind, id);
    co_return kind.title() + QStringLiteral(" restored");
}

} // namespace

// Both kinds, read one after the other.
struct CustomersSuppliersScreen::Lists {
    QList<Customer> customers;
    QList<Supplier> suppliers;
    qint64 customerTotal = 0;
    qint64 supplierTotal = 0;
    // Both flags stay false for archived lists, whose totals are simply the number of records
    // read.
    bool customersMoreThanTotal = false;
    bool suppliersMoreThanTotal = false;
};

QCoro::Task<CustomersSuppliersScreen::Lists> CustomersSuppliersScreen::_readLists(QString query, bool archived)
{
    // The query is a by-value parameter because it is used again after the first wait, when the
    // caller's string may be gone.
    Lists lists;
    if (archived) {
        QCoro::Task<QList<Customer>> customers = PartyService::archived<Customer>(query);
        lists.customers = co_await std::move(customers);
        QCoro::Task<QList<Supplier>> suppliers = PartyService::archived<Supplier>(query);
        lists.suppliers = co_await std::move(suppliers);
        // Archived parties are read without paging, so the list size is the total.
        lists.customerTotal = lists.customers.size();
        lists.supplierTotal = lists.suppliers.size();
        co_return lists;
    }
    // Offset 0 asks for the first page, at most pageSize records of each kind. Later pages come
    // through _loadMore.
    QCoro::Task<PartyPage<Customer>> customerSearch = PartyService::search<Customer>(pageSize, query, 0);
    const PartyPage<Customer> customers = co_await std::move(customerSearch);
    QCoro::Task<PartyPage<Supplier>> supplierSearch = PartyService::search<Supplier>(pageSize, query, 0);
    const PartyPage<Supplier> suppliers = co_await std::move(supplierSearch);
    lists.customers = customers.data;
    lists.suppliers = suppliers.data;
    lists.customerTotal = customers.totalCount;
    lists.supplierTotal = suppliers.totalCount;
    lists.customersMoreThanTotal = customers.moreThanTotal;
    lists.suppliersMoreThanTotal = suppliers.moreThanTotal;
    co_return lists;
}

CustomersSuppliersScreen::CustomersSuppliersScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CustomersSuppliersScreen"));
    // Single shot, so one pause leads to one load. The typed text becomes the effective query only
    // here; until then a live refresh still reads with the old one.
    m_searchPause.setSingleShot(true);
    m_searchPause.setInterval(searchPauseMs);
    connect(&m_searchPause, &QTimer::timeout, this, [this] {
        m_query = m_pendingQuery;
        _loadData();
    });
    m_runner = new ActionRunner(this);
    // A full load before an action's text, when the action asked for one; a failed load says itself.
    m_runner->setReload([this]() -> QCoro::Task<std::optional<QString>> {
        // The flag is cleared before the wait, so one request causes one load and a later action
        // starts with it unset.
        if (std::exchange(m_reloadAfterAction, false))
            co_await _loadData();
        co_return std::nullopt;
    });

    // The reader takes the query and view mode afresh each time it runs, so a change to either
    // must be stored before reload() is called. Changes to either table trigger it as well, with
    // realtimePauseMs as the pause.
    m_parties = new LiveQuery<Parties>([this] { return _readParties(m_query, m_viewMode == ViewMode::Archived); },
                                       {LiveTable::Customers, LiveTable::Suppliers}, this, realtimePauseMs);
    connect(m_parties, &LiveQueryBase::changed, this, &CustomersSuppliersScreen::_render);
    // A failed load says itself; the lists keep what they held.
    connect(m_parties, &LiveQueryBase::failed, this, [this](const QString &failure) { m_runner->say(failure); });

    // The order matters: _render writes to widgets that _build creates and reads m_parties, which
    // is set up above. The load's task is dropped on purpose, since a QCoro task starts at once
    // and runs on without its handle.
    _build();
    _render();
    _loadData();
}

void CustomersSuppliersScreen::_build()
{
    AppStyle::mark(this, AppStyle::Page);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("directoryScroll"));
    // The body follows the viewport's width, so cards wrap their text instead of scrolling
    // sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    AppStyle::mark(m_scroll, AppStyle::Transparent);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("directoryBody"));
    AppStyle::mark(body, AppStyle::Transparent);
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
    AppStyle::mark(intro, AppStyle::PartyIntro);
    column->addWidget(intro);

    column->addWidget(_buildTotals());
    _buildTabs(column);
    column->addWidget(_buildSearch());
    _buildListHeader(column);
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
    // Takes up spare height so that a short list stays at the top.
    column->addStretch(1);

    m_scroll->setWidget(body);
    outer->addWidget(m_scroll, 1);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _onScroll(); });

    // Added outside the scroll area, so the add button stays in place while the list moves.
    outer->addWidget(_buildBottomBar());
}

// The two totals.
QWidget *CustomersSuppliersScreen::_buildTotals()
{
    auto *strip = new QFrame;
    strip->setObjectName(QStringLiteral("statStrip"));
    AppStyle::mark(strip, AppStyle::Card);
    auto *figures = new QHBoxLayout(strip);
    figures->setContentsMargins(18, 12, 18, 12);
    // Builds one captioned figure and returns its value label, which _render fills later; "0"
    // stands there until then. Equal stretch gives both figures the same share of the strip.
    auto figure = [&](const QString &label, const QString &name) {
        auto *box = new QVBoxLayout;
        auto *caption = marked(new QLabel(label), AppStyle::PartyCaption);
        auto *value = marked(new QLabel(QStringLiteral("0")), AppStyle::PartyFigure);
        value->setObjectName(name);
        box->addWidget(caption);
        box->addWidget(value);
        figures->addLayout(box, 1);
        return value;
    };
    m_customerFigure = figure(QStringLiteral("Customers"), QStringLiteral("customerTotal"));
    m_supplierFigure = figure(QStringLiteral("Suppliers"), QStringLiteral("supplierTotal"));
    return strip;
}

void CustomersSuppliersScreen::_buildTabs(QVBoxLayout *column)
{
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
}

QWidget *CustomersSuppliersScreen::_buildSearch()
{
    auto *searchBox = new QFrame;
    searchBox->setObjectName(QStringLiteral("searchBox"));
    AppStyle::mark(searchBox, AppStyle::PartySearchBox);
    auto *searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(12, 2, 6, 2);
    auto *lens = marked(new QLabel(QStringLiteral("\u26B2")), AppStyle::PartyQuiet);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setAccessibleName(QStringLiteral("Search parties"));
    m_search->setMinimumHeight(38);
    m_clear = new QToolButton;
    m_clear->setObjectName(QStringLiteral("clearSearch"));
    m_clear->setText(AppGlyphs::close);
    m_clear->setAutoRaise(true);
    IconButton::mark(m_clear);
    // An empty new field has sent no textChanged yet, so the button must be hidden by hand at
    // first.
    m_clear->hide();
    searchRow->addWidget(lens);
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_clear);
    // textEdited reports only the user's typing, while textChanged also reports clear(). Searching
    // hangs on the first, so emptying the field in code starts no pause; the clear button hangs on
    // the second, so it disappears in both cases.
    connect(m_search, &QLineEdit::textEdited, this, &CustomersSuppliersScreen::_onSearchChanged);
    connect(m_search, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_clear->setVisible(!text.trimmed().isEmpty()); });
    connect(m_clear, &QToolButton::clicked, this, &CustomersSuppliersScreen::_clearSearch);
    return searchBox;
}

// The list's title, its active/archived filter and its count.
void CustomersSuppliersScreen::_buildListHeader(QVBoxLayout *column)
{
    auto *header = new QHBoxLayout;
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("listTitle"));
    AppStyle::mark(m_title, AppStyle::PartyListTitle);
    m_viewModeButton = new QToolButton;
    m_viewModeButton->setObjectName(QStringLiteral("viewModeButton"));
    m_viewModeButton->setToolTip(QStringLiteral("Filter records"));
    m_viewModeButton->setAutoRaise(true);
    IconButton::mark(m_viewModeButton);
    auto *menu = new QMenu(m_viewModeButton);
    menu->setObjectName(QStringLiteral("viewModeMenu"));
    // The order of these two actions is relied on: _render ticks them by position, 0 for active
    // and 1 for archived.
    QAction *showActive = menu->addAction(QStringLiteral("Show Active"));
    QAction *showArchived = menu->addAction(QStringLiteral("Show Archived"));
    showActive->setCheckable(true);
    showArchived->setCheckable(true);
    connect(showActive, &QAction::triggered, this, [this] { _setViewMode(ViewMode::Active); });
    connect(showArchived, &QAction::triggered, this, [this] { _setViewMode(ViewMode::Archived); });
    IconButton::attachMenu(m_viewModeButton, menu, QStringLiteral("Filter records"));
    m_count = new QLabel;
    m_count->setObjectName(QStringLiteral("listCount"));
    AppStyle::mark(m_count, AppStyle::PartyQuiet);
    header->addWidget(m_title);
    header->addWidget(m_viewModeButton);
    header->addStretch(1);
    header->addWidget(m_count);
    column->addLayout(header);
}

QWidget *CustomersSuppliersScreen::_buildBottomBar()
{
    auto *bottom = new QWidget;
    bottom->setObjectName(QStringLiteral("bottomBar"));
    auto *bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(24, 8, 24, 16);
    // One guarded button per tab, so each keeps its own label while it runs.
    m_addCustomerButton = new GuardedAsyncButton(QStringLiteral("Add Customer"), QStringLiteral("+"),
                                                 [this] { return _openAddForm(Tab::Customers); });
    m_addCustomerButton->setObjectName(QStringLiteral("addCustomerButton"));
    m_addSupplierButton = new GuardedAsyncButton(QStringLiteral("Add Supplier"), QStringLiteral("+"),
                                                 [this] { return _openAddForm(Tab::Suppliers); });
    m_addSupplierButton->setObjectName(QStringLiteral("addSupplierButton"));
    for (GuardedAsyncButton *button : {m_addCustomerButton, m_addSupplierButton}) {
        button->setMinimumHeight(46);
        bottomRow->addWidget(button);
    }
    return bottom;
}

void CustomersSuppliersScreen::_render()
{
    // Everything below is derived from the tab, view mode and held lists, so the method can be
    // repeated at any time once _build has run.
    const bool customersTab = m_tab == Tab::Customers;
    const bool active = m_viewMode == ViewMode::Active;
    m_customerFigure->setText(NumberText::matchCount(_parties().customers.total, _parties().customers.moreThanTotal));
    m_supplierFigure->setText(NumberText::matchCount(_parties().suppliers.total, _parties().suppliers.moreThanTotal));
    markButton(m_customersTab, customersTab);
    markButton(m_suppliersTab, !customersTab);
    m_search->setPlaceholderText(customersTab ? QStringLiteral("Search customers by name, phone, email, GST")
                                              : QStringLiteral("Search suppliers by name, phone, email, GST"));
    m_title->setText(active ? (customersTab ? QStringLiteral("Customers") : QStringLiteral("Suppliers"))
                            : (customersTab ? QStringLiteral("Archived Customers") : QStringLiteral("Archived Suppliers")));
    m_viewModeButton->setText(active ? AppGlyphs::menu : AppGlyphs::box);
    const QList<QAction *> modes = IconButton::menuOf(m_viewModeButton)->actions();
    // Set on every render, because a click on a checkable action toggles its tick by itself, even
    // when that mode was already chosen.
    modes.at(0)->setChecked(active);
    modes.at(1)->setChecked(!active);
    // Compares the records read so far with the total for the current tab. With 120 matches the
    // first number is 50 after the first page, 100 after the second and 120 after the third.
    m_count->setText(QStringLiteral("%1 of %2")
                         .arg(customersTab ? _parties().customers.records.size() : _parties().suppliers.records.size())
                         .arg(customersTab ? NumberText::matchCount(_parties().customers.total, _parties().customers.moreThanTotal)
                                           : NumberText::matchCount(_parties().suppliers.total, _parties().suppliers.moreThanTotal)));
    // A full load replaces the list with the large indicator. The small one below the list appears
    // only when a further page is being read and no full load is running.
    m_progress->setVisible(isLoading());
    m_list->setVisible(!isLoading());
    m_moreProgress->setVisible(!isLoading() && isLoadingMore());
    // The buttons' parent is the bottom bar, so the whole bar goes away in the archived view,
    // where nothing can be added. Which button shows inside it depends on the tab.
    m_addCustomerButton->parentWidget()->setVisible(active);
    m_addCustomerButton->setVisible(customersTab);
    m_addSupplierButton->setVisible(!customersTab);
    _renderList();
}

void CustomersSuppliersScreen::_renderList()
{
    // Empties the layout from the front until takeAt returns null. Taking an item leaves its
    // widget a visible child of m_list, so the widget is hidden at once. Its deletion is deferred
    // because the rebuild may have been set off by one of the card's own signals.
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        // A taken item belongs to the caller, and deleting it does not delete its widget.
        delete item;
    }
    // Stops before the empty box, so "none found" is not claimed while a load is still under way.
    if (isLoading())
        return;
    if (m_tab == Tab::Customers)
        _addCards(_parties().customers.records);
    else
        _addCards(_parties().suppliers.records);
    if (m_listLayout->count() == 0)
        m_listLayout->addWidget(_emptyBox());
}

template <typename Record>
void CustomersSuppliersScreen::_addCards(const QList<Record> &records)
{
    const bool active = m_viewMode == ViewMode::Active;
    // Each callback copies the party or its id, not a reference into the list, because a live
    // refresh can replace the list while the card is still on screen.
    for (const Record &party : records) {
        QList<PartyCard::Action> actions;
        if (active) {
            actions << PartyCard::Action{QStringLiteral("editButton"), QStringLiteral("✎"), QStringLiteral("Edit"), [this, party] {
                // The list is reloaded only if the form closes with true, so leaving it unsaved
                // costs no load.
                _open([party] { return new PartyFormScreen(party, true); },
                      [](const QVariant &result) { return result == QVariant(true); });
            }};
            // _manage dereferences the id without checking it, so this condition is what keeps a
            // record without an id away from it.
            if (party.id)
                actions << PartyCard::Action{QStringLiteral("deleteButton"), QStringLiteral("\u2716"), QStringLiteral("Delete"),
                                             [this, party] { _manage(party); }};
        } else if (party.id) {
            // The record type is given explicitly, since an id alone does not tell _restore which
            // kind it belongs to.
            actions << PartyCard::Action{QStringLiteral("restoreButton"), QStringLiteral("↺"), QStringLiteral("Restore"),
                                         [this, id = *party.id] { _restore<Record>(id); }};
        }
        // The party's detail screen; a full load when it closes, whatever it answers: documents may
        // have been paid from there.
        m_listLayout->addWidget(new PartyCard({glyphOf(party), party.name, details(party), tags(party)}, actions, [this, party] {
            _open([party] { return new PartyDetailScreen(party); }, [](const QVariant &) { return true; });
        }));
    }
}

QWidget *CustomersSuppliersScreen::_emptyBox()
{
    const bool customersTab = m_tab == Tab::Customers;
    const bool active = m_viewMode == ViewMode::Active;
    // Looks at the query the lists were asked for, not at text still waiting for the search pause.
    const bool searched = !m_query.trimmed().isEmpty();
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("emptyBox"));
    AppStyle::mark(box, AppStyle::PartyEmptyBox);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(20, 28, 20, 28);
    column->setSpacing(6);
    column->setAlignment(Qt::AlignHCenter);
    auto *icon = new QLabel(customersTab ? AppGlyphs::group : truckGlyph);
    AppStyle::mark(icon, AppStyle::PartyEmptyGlyph);
    const QString kind = customersTab ? QStringLiteral("customers") : QStringLiteral("suppliers");
    auto *title = new QLabel(active ? QStringLiteral("No %1 found").arg(kind) : QStringLiteral("No archived %1").arg(kind));
    title->setObjectName(QStringLiteral("emptyTitle"));
    AppStyle::mark(title, AppStyle::PartyEmptyTitle);
    const QString one = customersTab ? QStringLiteral("customer") : QStringLiteral("supplier");
    // A search takes precedence over the view mode. Without one, the active suppliers tab reads
    // "Start by adding your first supplier." and the archived one "Archived suppliers will appear
    // here."
    auto *text = new QLabel(searched ? QStringLiteral("Try a different search value.")
                            : active ? QStringLiteral("Start by adding your first %1.").arg(one)
                                     : QStringLiteral("Archived %1 will appear here.").arg(kind));
    text->setObjectName(QStringLiteral("emptyText"));
    AppStyle::mark(text, AppStyle::PartyQuiet);
    for (QLabel *label : {icon, title, text}) {
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label, 0, Qt::AlignHCenter);
    }
    // Offered only where an empty list means there are no parties yet, not that a search or the
    // archive came up empty.
    if (active && !searched) {
        auto *add = new QPushButton(customersTab ? QStringLiteral("Add Customer") : QStringLiteral("Add Supplier"));
        add->setObjectName(QStringLiteral("emptyAddButton"));
        markButton(add, true);
        // Clicks the bottom bar's button instead of opening the form itself, so both ways in share
        // that button's guard.
        connect(add, &QPushButton::clicked, this,
                [this, customersTab] { (customersTab ? m_addCustomerButton : m_addSupplierButton)->click(); });
        column->addSpacing(8);
        column->addWidget(add, 0, Qt::AlignHCenter);
    }
    return box;
}

QCoro::Task<void> CustomersSuppliersScreen::_loadData()
{
    return m_parties->reload();
}

QCoro::Task<CustomersSuppliersScreen::Parties> CustomersSuppliersScreen::_readParties(QString query, bool archived)
{
    const Lists lists = co_await _readLists(std::move(query), archived);
    Parties parties;
    // The values are positional and must follow the field order of Held: records, total,
    // moreThanTotal, offset, more. The offset starts at the number of records just read.
    parties.customers = {lists.customers, lists.customerTotal, lists.customersMoreThanTotal, int(lists.customers.size()), false};
    parties.suppliers = {lists.suppliers, lists.supplierTotal, lists.suppliersMoreThanTotal, int(lists.suppliers.size()), false};
    Held<Customer> &customers = parties.customers;
    Held<Supplier> &suppliers = parties.suppliers;
    // With 120 customers and 50 read, 50 < 120 leaves more to fetch; with 30 of 30 nothing is
    // left. When moreThanTotal is set, the total is only a lower bound, so reaching it proves
    // nothing and more stays true. Archived lists arrive whole.
    customers.more = !archived && (customers.moreThanTotal || customers.offset < customers.total);
    suppliers.more = !archived && (suppliers.moreThanTotal || suppliers.offset < suppliers.total);
    co_return parties;
}

const CustomersSuppliersScreen::Parties &CustomersSuppliersScreen::_parties() const
{
    return m_parties->rows();
}

bool CustomersSuppliersScreen::isLoading() const
{
    return m_parties->isLoading();
}

bool CustomersSuppliersScreen::isLoadingMore() const
{
    return m_parties->isExtending();
}

const QList<Customer> &CustomersSuppliersScreen::customers() const
{
    return _parties().customers.records;
}

const QList<Supplier> &CustomersSuppliersScreen::suppliers() const
{
    return _parties().suppliers.records;
}

qint64 CustomersSuppliersScreen::customerTotal() const
{
    return _parties().customers.total;
}

qint64 CustomersSuppliersScreen::supplierTotal() const
{
    return _parties().suppliers.total;
}

namespace {
// The pages of one kind among both kinds' pages.
template <typename Record, typename Pages>
auto &heldIn(Pages &parties)
{
    // Chosen at compile time from the record type. Pages is deduced, so the private Parties type
    // need not be named here, and a const argument gives back a const reference.
    if constexpr (std::is_same_v<Record, Customer>)
        return parties.customers;
    else
        return parties.suppliers;
}
} // namespace

template <typename Record>
QCoro::Task<void> CustomersSuppliersScreen::_loadMore()
{
    const Held<Record> &held = heldIn<Record>(_parties());
    // Archived lists have no further pages, and a second request during a running one would ask
    // for the same offset again.
    if (m_viewMode != ViewMode::Active || isLoadingMore() || !held.more)
        co_return;
    // Shown straight away instead of waiting for a render.
    m_moreProgress->setVisible(!isLoading());
    // A page asked for lists a full load has replaced is dropped; a failed one is dropped without
    // a word, and the next scroll asks for the same page again.
    auto reading = m_parties->extend(
        [query = m_query, offset = held.offset] { return PartyService::search<Record>(pageSize, query, offset); },
        [](Parties &parties, PartyPage<Record> page) {
            // The page is added to the lists handed in here, not through the reference taken
            // before the wait.
            Held<Record> &now = heldIn<Record>(parties);
            now.records += page.data;
            // Advances by what arrived, not by pageSize: with 120 matches, offset 100 and a last
            // page of 20 it becomes 120, and the test below then ends the paging.
            now.offset += int(page.data.size());
            // A broad search's "more than" grows, and turns exact once its last page is read.
            if (now.moreThanTotal) {
                now.total = page.totalCount;
                now.moreThanTotal = page.moreThanTotal;
            }
            // While the total is still a lower bound, only an empty page ends the paging.
            // Otherwise the offset is compared with the count this page reported, which may be
            // newer than the total on display.
            now.more = now.moreThanTotal ? !page.data.isEmpty() : now.offset < page.totalCount;
        });
    co_await reading;
}

void CustomersSuppliersScreen::_onScroll()
{
    if (isLoadingMore())
        return;
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    // Begins loading before the very end is reached: with a maximum of 2000, a value of 1700 or
    // more asks for the next page. If the maximum is 300 or less, any scroll does.
    if (bar->value() < bar->maximum() - loadMoreDistance)
        return;
    if (m_tab == Tab::Customers && _parties().customers.more)
        _loadMore<Customer>();
    else if (m_tab == Tab::Suppliers && _parties().suppliers.more)
        _loadMore<Supplier>();
}

void CustomersSuppliersScreen::_onSearchChanged(const QString &text)
{
    m_pendingQuery = text;
    // Starting a running timer restarts it, so quick typing leads to a single load, searchPauseMs
    // after the last keystroke.
    m_searchPause.start();
}

void CustomersSuppliersScreen::_clearSearch()
{
    m_search->clear();
    // Without this stop, a pause already running would fire later and bring the old typed text
    // back as the query.
    m_searchPause.stop();
    m_query.clear();
    _loadData();
}

void CustomersSuppliersScreen::_setTab(Tab tab)
{
    // Stored before the reload, so the render that follows draws the new tab. The search is
    // cleared as well, even when the tab was already the current one.
    m_tab = tab;
    _clearSearch();
}

void CustomersSuppliersScreen::_setViewMode(ViewMode mode)
{
    // The reader looks at the mode when it runs, so it has to be set before _clearSearch starts
    // the load.
    m_viewMode = mode;
    _clearSearch();
}

QCoro::Task<void> CustomersSuppliersScreen::_open(std::function<QWidget *()> make,
                                                  std::function<bool(const QVariant &)> reloadAfter)
{
    // Shared between the two callbacks: the first writes what the screen closed with, the second
    // reads it to decide on a reload. Both hold the pointer by value, so the value lasts as long
    // as either needs it.
    auto result = std::make_shared<QVariant>();
    QCoro::Task<bool> running = m_runner->run([make, result] { return openAndAwait(make, result); },
                                              [this, result, reloadAfter] { m_reloadAfterAction = reloadAfter(*result); });
    co_await std::move(running);
}

QCoro::Task<void> CustomersSuppliersScreen::_openAddForm(Tab tab)
{
    QCoro::Task<void> opening = _open(
        [tab]() -> QWidget * {
            // An empty record with false opens the form for adding, whereas the cards' edit action
            // passes the party with true.
            if (tab == Tab::Customers)
                return new PartyFormScreen(Customer(), false);
            return new PartyFormScreen(Supplier(), false);
        },
        [](const QVariant &result) { return result == QVariant(true); });
    co_await std::move(opening);
}

template <typename Record>
QCoro::Task<void> CustomersSuppliersScreen::_manage(Record party)
{
    // Kept as a pointer so the callbacks can copy it cheaply and still hand a reference to
    // archiveOrDelete. The kind it points to must therefore last until the action ends.
    const PartyKind *kind = &PartyKind::of<Record>();
    QCoro::Task<bool> managing = m_runner->askThenRun(
        [this, title = kind->title(), name = party.name] { return askManage(this, title, name); },
        [kind, id = *party.id](PartyManageDialog::Choice choice) { return archiveOrDelete(*kind, id, choice); },
        [this] { m_reloadAfterAction = true; });
    co_await std::move(managing);
}

template <typename Record>
QCoro::Task<void> CustomersSuppliersScreen::_restore(qint64 id)
{
    QCoro::Task<bool> restoring =
        m_runner->run([id] { return restore(PartyKind::of<Record>(), id); }, [this] { m_reloadAfterAction = true; });
    co_await std::move(restoring);
}

void CustomersSuppliersScreen::mousePressEvent(QMouseEvent *event)
{
    // Only focus held inside this screen is cleared; a focused widget elsewhere keeps it. The
    // press is still passed on to QWidget below.
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    QWidget::mousePressEvent(event);
}
