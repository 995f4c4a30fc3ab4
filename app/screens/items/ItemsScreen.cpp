/*
 * Shows items as a scrolling list of cards that can be searched, switched between active and
 * archived, and extended page by page while active. One live query holds the rows, totals, tax
 * rates and valuations. Its loader reads the view mode and the applied query when it runs, so both
 * must be set before a reload is asked for. The query's changed signal leads to _redraw, which
 * rebuilds the cards from the rows held. Card actions and opened pages go through the action
 * runner, and the list is read again after a change.
 */
#include "ItemsScreen.h"

#include "screens/items/AddItemScreen.h"
#include "screens/items/ItemDetailScreen.h"
#include "screens/items/ItemProfit.h"
#include "theme/AppStyle.h"
#include "widgets/Pressable.h"
#include "widgets/UiParts.h"
#include "screens/items/StockReportScreen.h"
#include "services/business/TaxService.h"
#include "services/core/LiveQuery.h"
#include "services/items/ItemService.h"
#include "services/team/TeamService.h"
#include "utils/AdaptiveLayout.h"
#include "utils/CurrencyFormat.h"
#include "utils/NumberText.h"
#include "widgets/ActionRunner.h"
#include "widgets/CircularProgressIndicator.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/GuardedAsyncButton.h"
#include "widgets/IconButton.h"
#include "widgets/Navigator.h"
#include "widgets/SectionHeader.h"
#include "widgets/Text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {
// A card that opens its item when clicked anywhere but its action button.
class ItemCard : public QFrame, public Pressable {
public:
    ItemCard(std::function<void()> onClick, QWidget *parent) : QFrame(parent), m_onClick(std::move(onClick)) {}
    void press() override { m_onClick(); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release must still lie inside the card: pressing on it and dragging off before
        // letting go opens nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

QList<qint64> idsOf(const QList<Item> &items)
{
    QList<qint64> ids;
    for (const Item &item : items)
        if (item.id)
            ids.append(*item.id);
    return ids;
}

const QString separator = QStringLiteral("  •  ");

// What one read of the list brings: a page of items (or every archived one), the tax rates
// their cards name and the open-batch valuations behind their costs.

QCoro::Task<QHash<qint64, ItemStockValuation>> valuationsOf(QList<Item> items)
{
    // Items without an id are skipped. When no id is left the service is not called and the result
    // is an empty hash, which makes the cards fall back to the purchase price.
    const QList<qint64> ids = idsOf(items);
    if (ids.isEmpty())
        co_return {};
    co_return co_await ItemService::getOpenBatchValuations(ids);
}

// Reads the tax rates, the items and then their valuations one after another; the valuations come
// last because they need the ids of the items just read. Mode and query are taken by value, since
// the coroutine can outlive the call that started it.
QCoro::Task<ItemsPage> readFirstPage(ItemsScreen::ViewMode mode, QString query)
{
    ItemsPage page;
    page.rates = co_await TaxService::getTaxRates();
    if (mode == ItemsScreen::ViewMode::Archived) {
        page.items = co_await ItemService::getArchivedItems(query);
        // Archived items come in a single read, so their number is the total.
        page.total = page.items.size();
    } else {
        const PaginatedResult<Item> first = co_await ItemService::getItemsPaginated(ItemsScreen::pageSize, query, 0);
        page.items = first.items;
        page.total = first.totalCount;
        page.moreThanTotal = first.moreThanTotal;
        // An open-ended count means there is more by definition. With an exact one, 50 rows read
        // out of 120 give true and 50 out of 50 give false.
        page.hasMore = page.moreThanTotal || page.items.size() < page.total;
    }
    page.valuations = co_await valuationsOf(page.items);
    co_return page;
}

// Leaves the tax rates empty, because appendPage keeps those the first page brought. It does not
// work out hasMore either, as that depends on the rows of the earlier pages too.
QCoro::Task<ItemsPage> readNextPage(QString query, int offset)
{
    ItemsPage page;
    const PaginatedResult<Item> next = co_await ItemService::getItemsPaginated(ItemsScreen::pageSize, query, offset);
    page.items = next.items;
    page.total = next.totalCount;
    page.moreThanTotal = next.moreThanTotal;
    page.valuations = co_await valuationsOf(page.items);
    co_return page;
}

// A later page joins the pages read before it.
void appendPage(ItemsPage &pages, ItemsPage next)
{
    pages.items.append(next.items);
    // Inserting a hash overwrites the ids both sides hold, so the later valuation of an item wins.
    pages.valuations.insert(next.valuations);
    // A broad search's "more than" grows, and turns exact once its last page is read.
    if (pages.moreThanTotal) {
        pages.total = next.total;
        pages.moreThanTotal = next.moreThanTotal;
    }
    // Must follow the append, as it counts the joined rows: 50 held plus 50 new against an exact
    // total of 120 leaves more, and the next 20 end it. While the total is still open-ended there
    // is nothing to compare with, so an empty page is what stops the paging.
    pages.hasMore = pages.moreThanTotal ? !next.items.isEmpty() : pages.items.size() < next.total;
}
} // namespace

// The query exists before the widgets, and the widgets before the first _redraw, which writes to
// the labels, the bottom bar and the list. The read starts last, when its changed signal finds all
// of them in place.
ItemsScreen::ItemsScreen(QWidget *parent)
    : QWidget(parent)
    , m_runner(new ActionRunner(this))
    , m_pages(new LiveQuery<ItemsPage>([this] { return readFirstPage(m_viewMode, m_appliedQuery); }, {LiveTable::Items},
                                       this))
{
    connect(m_pages, &LiveQueryBase::changed, this, &ItemsScreen::_redraw);
    setObjectName(QStringLiteral("itemsScreen"));
    // The page's background and its fields come from the application's sheet, by this name.
    setAttribute(Qt::WA_StyledBackground);

    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(300);
    // An action's message follows the list read afresh; a failed read shows in the list itself.
    m_runner->setReload([this]() -> QCoro::Task<std::optional<QString>> {
        co_await _loadItems();
        co_return std::nullopt;
    });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *centerRow = new QHBoxLayout;
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("itemsContent"));
    m_content = content;
    centerRow->addWidget(content);
    outer->addLayout(centerRow, 1);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 8);
    column->setSpacing(10);

    column->addWidget(UiParts::muted(QStringLiteral("Manage your products, stock-ready items, pricing, barcode, category, "
                                                    "HSN, and tax template details."),
                                     content));
    QFrame *strip = UiParts::card(content);
    auto *stripRow = new QHBoxLayout;
    m_countTitle = UiParts::text(QString(), strip, 11, true);
    m_countValue = UiParts::text(QStringLiteral("0"), strip, 16, true, AppStyle::BrandText);
    m_countValue->setObjectName(QStringLiteral("countValue"));
    m_countValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    stripRow->addWidget(m_countTitle, 1);
    stripRow->addWidget(m_countValue);
    // The cast relies on UiParts::card giving its frame a QVBoxLayout; another layout there would
    // make this call undefined.
    static_cast<QVBoxLayout *>(strip->layout())->addLayout(stripRow);
    column->addWidget(strip);

    _buildSearch(content, column);
    _buildListHeader(content, column);

    m_scroll = new QScrollArea(content);
    m_list = UiParts::cardList(m_scroll, QStringLiteral("itemsList"));
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _onScroll(); });
    // The range can change without the value moving, as when cards are added or the window is
    // resized, so the distance to the end is tested again then too.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { _onScroll(); });
    column->addWidget(m_scroll, 1);

    outer->addWidget(_buildBottomBar());

    _redraw();
    // The returned task is dropped on purpose here: a QCoro task starts at once and runs on
    // without being awaited.
    _loadItems();
}

void ItemsScreen::_buildSearch(QWidget *content, QVBoxLayout *column)
{
    auto *searchRow = new QHBoxLayout;
    m_search = new QLineEdit(content);
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setAccessibleName(QStringLiteral("Search items"));
    m_search->setPlaceholderText(QStringLiteral("Search by name, SKU, barcode, category, or HSN"));
    QLabel *lens = UiParts::text(QStringLiteral("⌕"), m_search, 13, false, AppStyle::Muted);
    lens->move(10, 4);
    searchRow->addWidget(m_search, 1);
    m_clear = new QPushButton(QStringLiteral("✕"), content);
    m_clear->setObjectName(QStringLiteral("clearSearchButton"));
    m_clear->setFixedSize(36, 36);
    IconButton::mark(m_clear);
    AppStyle::mark(m_clear, AppStyle::OutlinedButton);
    m_clear->hide();
    searchRow->addWidget(m_clear);
    column->addLayout(searchRow);
    // textEdited reports only what the user types. The clear() calls in this class do not raise
    // it, so they cannot start a delayed search of their own.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) { _onSearchChanged(text); });
    connect(m_clear, &QPushButton::clicked, this, [this] {
        m_search->clear();
        m_clear->hide();
        // A search still waiting on the timer would otherwise fire after this and bring the
        // removed text back as the applied query.
        m_searchTimer->stop();
        m_appliedQuery.clear();
        _loadItems();
    });
}

// The list's heading, its active/archived filter, the stock report and how many rows are read.
void ItemsScreen::_buildListHeader(QWidget *content, QVBoxLayout *column)
{
    auto *headerRow = new QHBoxLayout;
    m_header = new SectionHeader(QString(), content);
    headerRow->addWidget(m_header);
    m_filter = new QPushButton(QStringLiteral("Filter ▾"), content);
    m_filter->setObjectName(QStringLiteral("filterButton"));
    m_filter->setToolTip(QStringLiteral("Filter items"));
    m_filter->setFixedHeight(36);
    AppStyle::mark(m_filter, AppStyle::OutlinedButton);
    connect(m_filter, &QPushButton::clicked, this, [this] {
        QMenu menu(this);
        QAction *active = menu.addAction(QStringLiteral("Show Active"));
        QAction *archived = menu.addAction(QStringLiteral("Show Archived"));
        QFont strong = menu.font();
        strong.setBold(true);
        (m_viewMode == ViewMode::Active ? active : archived)->setFont(strong);
        // exec blocks until the menu closes and returns null when it is dismissed, which matches
        // neither branch and leaves the list as it is. Choosing the mode already shown still
        // clears the search and reads again.
        QAction *chosen = menu.exec(m_filter->mapToGlobal(QPoint(0, m_filter->height())));
        if (chosen == active)
            _setItemViewMode(ViewMode::Active);
        else if (chosen == archived)
            _setItemViewMode(ViewMode::Archived);
    });
    headerRow->addWidget(m_filter);
    // The stock report: every item's stock and value, and its PDF.
    auto *report = new QPushButton(QStringLiteral("Stock Report"), content);
    report->setObjectName(QStringLiteral("stockReportButton"));
    report->setToolTip(QStringLiteral("Stock value, item-wise stock and the PDF"));
    report->setFixedHeight(36);
    AppStyle::mark(report, AppStyle::OutlinedButton);
    // Nothing waits for the report's result, so closing it does not itself reload the list.
    connect(report, &QPushButton::clicked, this, [] { Navigator::push(new StockReportScreen); });
    headerRow->addWidget(report);
    headerRow->addStretch();
    m_loadedText = UiParts::muted(QString(), content);
    m_loadedText->setObjectName(QStringLiteral("loadedText"));
    m_loadedText->setWordWrap(false);
    headerRow->addWidget(m_loadedText);
    column->addLayout(headerRow);
}

QWidget *ItemsScreen::_buildBottomBar()
{
    m_bottomBar = new QFrame(this);
    m_bottomBar->setObjectName(QStringLiteral("itemsBottomBar"));
    auto *bottom = new QHBoxLayout(m_bottomBar);
    bottom->setContentsMargins(20, 10, 20, 10);
    m_addButton = new GuardedAsyncButton(QStringLiteral("Add Item"), QStringLiteral("+"), [this] { return _openAddItem(); },
                                         m_bottomBar);
    m_addButton->setObjectName(QStringLiteral("addItemButton"));
    bottom->addWidget(m_addButton);
    return m_bottomBar;
}

void ItemsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The limit is reckoned again at each resize and covers only the content column; the bottom
    // bar sits outside it and keeps the full width.
    m_content->setMaximumWidth(int(AdaptiveLayout::contentMaxWidth(this, 1280, 1020)));
}

// Waits for a pause in typing before it reads. Each edit restarts the 300 ms timer, so typing "r",
// "ri", "ric" with shorter gaps than that leads to one read, for "ric".
void ItemsScreen::_onSearchChanged(const QString &text)
{
    m_clear->setVisible(!text.isEmpty());
    m_searchTimer->stop();
    // Drops the connection made for the previous edit. Without this the handlers would pile up,
    // and one timeout would run a read for each text typed so far.
    m_searchTimer->disconnect();
    connect(m_searchTimer, &QTimer::timeout, this, [this, text] {
        m_appliedQuery = text;
        _loadItems();
    });
    m_searchTimer->start();
}

// Starts the other list without a search. Mode and query are set before the reload because the
// loader reads them then, and the timer is stopped so that a pending search from the old list
// cannot be applied to the new one.
void ItemsScreen::_setItemViewMode(ViewMode mode)
{
    m_viewMode = mode;
    m_appliedQuery.clear();
    m_search->clear();
    m_clear->hide();
    m_searchTimer->stop();
    _loadItems();
}

QCoro::Task<void> ItemsScreen::_loadItems()
{
    // Passes the query's own task on instead of being a coroutine itself, so callers may await the
    // read or let it run.
    return m_pages->reload();
}

QCoro::Task<void> ItemsScreen::_loadMoreItems()
{
    // Checked again here although _onScroll has tested most of it, because only this line keeps
    // archived mode out of paging. A second call during a running read ends at once, so the same
    // page is not appended twice.
    if (m_viewMode != ViewMode::Active || !hasMore() || isLoadingMore() || isLoading())
        co_return;
    // Query and offset are fixed before the read starts, so the page asked for continues the rows
    // now held. With 50 rows read the offset is 50, the first row not yet shown.
    const QString query = m_appliedQuery;
    const int offset = int(items().size());
    auto reading = m_pages->extend([query, offset] { return readNextPage(query, offset); }, &appendPage);
    co_await reading;
}

bool ItemsScreen::isLoading() const
{
    return m_pages->isLoading();
}

bool ItemsScreen::isLoadingMore() const
{
    return m_pages->isExtending();
}

bool ItemsScreen::hasMore() const
{
    // Before a first read has loaded, the answer is true, as nothing is known yet about the end of
    // the list. Callers that start a read therefore test isLoading as well.
    return !m_pages->hasLoaded() || m_pages->rows().hasMore;
}

const QList<Item> &ItemsScreen::items() const
{
    return m_pages->rows().items;
}

qint64 ItemsScreen::totalCount() const
{
    return m_pages->rows().total;
}

std::optional<QString> ItemsScreen::errorText() const
{
    if (!m_pages->isFailed())
        return std::nullopt;
    // One fixed sentence whatever the cause; the details of the failure are not passed on to the
    // list.
    return QStringLiteral("Failed to load items. Please check your connection.");
}

void ItemsScreen::_onScroll()
{
    if (isLoadingMore() || !hasMore() || isLoading())
        return;
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // Starts the next page 300 pixels before the end, so that rows can arrive before the user gets
    // there: with a maximum of 2000 it starts at 1700. A maximum of 0 means nothing can be
    // scrolled, and no page is asked for.
    if (bar->value() >= bar->maximum() - 300 && bar->maximum() > 0)
        _loadMoreItems();
}

// Prefers the average cost of the item's open batches. An item without an id or without a
// valuation falls back to its purchase price, and the profit on the card follows the same figure.
double ItemsScreen::_currentDisplayCost(const Item &item) const
{
    if (item.id && m_pages->rows().valuations.contains(*item.id))
        return m_pages->rows().valuations.value(*item.id).averageCost();
    return item.purchasePrice;
}

// Blank SKU and category are left out together with their separator. The tax part is added in both
// cases, so the line is not empty even for an item with neither.
QString ItemsScreen::_itemMetaLine(const Item &item) const
{
    QStringList parts;
    if (!item.sku.trimmed().isEmpty())
        parts.append(QStringLiteral("SKU ") + item.sku.trimmed());
    if (!item.category.trimmed().isEmpty())
        parts.append(item.category.trimmed());
    const std::optional<TaxRate> rate = ItemProfit::templateOf(item, m_pages->rows().rates);
    parts.append(rate ? rate->name + QLatin1Char(' ') + NumberText::taxRate(rate->totalRate) + QLatin1Char('%')
                      : QStringLiteral("No Tax"));
    return parts.join(separator);
}

QString ItemsScreen::_itemMetricsLine(const Item &item) const
{
    const std::optional<TeamContext> context = TeamService::currentContext();
    QStringList parts{QStringLiteral("Stock ") + NumberText::quantity(item.stock)};
    // Where sensitive data is hidden the profit goes along with the cost, because the cost could
    // be worked back from the profit and the sell price.
    if (context && context->hideSensitiveData) {
        parts.append(QStringLiteral("Sell ") + CurrencyFormat::format(item.sellPrice));
    } else {
        const double cost = _currentDisplayCost(item);
        parts.append(QStringLiteral("Cost ") + CurrencyFormat::format(cost));
        parts.append(QStringLiteral("Sell ") + CurrencyFormat::format(item.sellPrice));
        // Reckoned on the price without tax, as the item's invoice lines are.
        const double profit = ItemProfit::perUnit(item, ItemProfit::templateOf(item, m_pages->rows().rates), cost);
        parts.append(QStringLiteral("Profit ") + CurrencyFormat::format(profit));
    }
    return parts.join(separator);
}

QList<ItemsScreen::Action> ItemsScreen::actionsFor(const Item &item) const
{
    QList<Action> actions;
    if (m_viewMode == ViewMode::Active)
        actions = {Action::Edit, Action::Archive};
    else
        actions = {Action::Restore};
    // Deleting is offered in both modes, but only at zero stock. The tolerance lets through the
    // tiny remainder that fractional quantities can leave, such as 0.1 + 0.2 - 0.3, while 0.001
    // still blocks it. Taking the absolute value keeps negative stock from passing as empty.
    if (std::abs(item.stock) < 0.0001)
        actions.append(Action::Delete);
    return actions;
}

QWidget *ItemsScreen::_card(const Item &item, QWidget *parent)
{
    // The item is captured by value: the card may be clicked long after the reference passed in
    // here has gone.
    auto *card = new ItemCard([this, item] { _openItemDetails(item); }, parent);
    card->setObjectName(QStringLiteral("itemCard"));
    card->setCursor(Qt::PointingHandCursor);
    AppStyle::mark(card, AppStyle::Card);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 10, 12);
    QLabel *icon = UiParts::text(QStringLiteral("▣"), card, 16, false, AppStyle::ItemTile);
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    QLabel *name = UiParts::text(item.name, card, 11, true);
    name->setObjectName(QStringLiteral("itemName"));
    // The name takes the card's width before it wraps.
    titleRow->addWidget(name, 1);
    if (item.isArchived) {
        QLabel *badge = UiParts::text(QStringLiteral("Archived"), card, 8, true);
        badge->setObjectName(QStringLiteral("archivedBadge"));
        badge->setWordWrap(false);
        AppStyle::mark(badge, AppStyle::SoftBadge);
        titleRow->addWidget(Text::keepTagSize(badge), 0, Qt::AlignTop);
    }
    texts->addLayout(titleRow);
    QLabel *metaLine = UiParts::muted(_itemMetaLine(item), card);
    metaLine->setObjectName(QStringLiteral("itemMeta"));
    // Room for two lines of text and a small margin; a longer line is cut off there, which keeps
    // the cards at a similar height.
    metaLine->setMaximumHeight(metaLine->fontMetrics().lineSpacing() * 2 + 2);
    texts->addWidget(metaLine);
    QLabel *metrics = UiParts::text(_itemMetricsLine(item), card, 9);
    metrics->setObjectName(QStringLiteral("itemMetrics"));
    metrics->setWordWrap(false);
    texts->addWidget(metrics);
    row->addLayout(texts, 1);

    auto *menuButton = new QToolButton(card);
    menuButton->setObjectName(QStringLiteral("itemActions"));
    menuButton->setToolTip(QStringLiteral("Item actions"));
    menuButton->setText(QStringLiteral("⋮"));
    IconButton::mark(menuButton);
    AppStyle::mark(menuButton, AppStyle::MoreButton);
    // Owned by the button and so by the card, which means that clearing the list also frees the
    // menu and its actions.
    auto *menu = new QMenu(menuButton);
    for (Action action : actionsFor(item)) {
        const QString label = action == Action::Edit      ? QStringLiteral("Edit")
                              : action == Action::Archive ? QStringLiteral("Archive Item")
                              : action == Action::Restore ? QStringLiteral("Restore Item")
                                                          : QStringLiteral("Delete Permanently");
        QAction *entry = menu->addAction(label);
        // After the menu has closed: the action reloads the list, which rebuilds this card.
        connect(entry, &QAction::triggered, this, [this, item, action] { _handleItemAction(item, action); },
                Qt::QueuedConnection);
    }
    IconButton::attachMenu(menuButton, menu, QStringLiteral("Item actions"));
    row->addWidget(menuButton, 0, Qt::AlignTop);
    return card;
}

// Rebuilds the whole view from the query's present state and keeps nothing of the previous cards.
// It starts no read of its own, so it may run as often as the state changes.
void ItemsScreen::_redraw()
{
    const bool active = m_viewMode == ViewMode::Active;
    m_countTitle->setText(active ? QStringLiteral("Active Items") : QStringLiteral("Archived Items"));
    const ItemsPage &pages = m_pages->rows();
    m_countValue->setText(NumberText::matchCount(pages.total, pages.moreThanTotal));
    m_header->setText(active ? QStringLiteral("Inventory List • Active") : QStringLiteral("Inventory List • Archived"));
    // Counts as 0 during a load, whatever rows the query still holds at that moment.
    const qsizetype loadedCount = isLoading() ? 0 : pages.items.size();
    m_loadedText->setText(QString::number(loadedCount) + QStringLiteral(" of ")
                          + NumberText::matchCount(pages.total, pages.moreThanTotal));
    m_bottomBar->setVisible(active);

    UiParts::clear(m_list);
    QWidget *host = m_scroll->widget();
    // A true answer means that the loading or error state now fills the list, so no cards or empty
    // panel may follow. The callback lets that state start the read again.
    if (UiParts::addLoadState(m_list, host, isLoading(), errorText(), [this] { _loadItems(); }))
        return;
    if (pages.items.isEmpty()) {
        // The search is tested first: an empty result under a query says nothing about whether
        // items exist, so the offer to add a first item appears only without one.
        if (!m_appliedQuery.isEmpty())
            m_list->addWidget(UiParts::emptyPanel(host, QStringLiteral("No matching items found"),
                                                  QStringLiteral("Try a different search value.")));
        else if (active)
            m_list->addWidget(UiParts::emptyPanel(host, QStringLiteral("No items added yet"),
                                                  QStringLiteral("Start by creating your first inventory item."),
                                                  QStringLiteral("Add First Item"), [this] { _openAddItem(); }));
        else
            m_list->addWidget(UiParts::emptyPanel(host, QStringLiteral("No archived items"),
                                                  QStringLiteral("Archived items will appear here.")));
        return;
    }
    for (const Item &item : pages.items)
        m_list->addWidget(_card(item, host));
    // The ring stands below the last card as long as pages remain, and goes with the redraw after
    // the last one.
    if (hasMore()) {
        auto *ring = new CircularProgressIndicator(host, 2);
        ring->setObjectName(QStringLiteral("moreIndicator"));
        ring->setDiameter(22);
        m_list->addWidget(ring, 0, Qt::AlignHCenter);
    }
    // Takes up the spare height, so that a short list stays at the top and its cards are not
    // spread out.
    m_list->addStretch();
}

// Item is taken by value because the coroutine suspends while a page, a dialog or the service is
// busy, and a reload in that time may replace the rows it came from. Edit and delete ask first;
// archive and restore run directly.
QCoro::Task<void> ItemsScreen::_handleItemAction(Item item, Action action)
{
    const qint64 id = item.id.value_or(0);
    const QString quoted = QLatin1Char('"') + item.name + QLatin1Char('"');
    if (action == Action::Edit) {
        auto asking = m_runner->askThenRun(
            [item]() -> QCoro::Task<std::optional<bool>> {
                const QVariant saved = co_await Navigator::push(new AddItemScreen(item));
                // Closing the editor without saving gives nothing instead of false, so the success
                // message is not reached.
                co_return saved.toBool() ? std::optional(true) : std::nullopt;
            },
            [](bool) -> QCoro::Task<QString> { co_return QStringLiteral("Item updated successfully"); });
        co_await asking;
    } else if (action == Action::Archive) {
        auto acting = m_runner->run([id, quoted]() -> QCoro::Task<QString> {
            co_await ItemService::archiveItem(id);
            co_return quoted + QStringLiteral(" archived");
        });
        co_await acting;
    } else if (action == Action::Restore) {
        auto acting = m_runner->run([id, quoted]() -> QCoro::Task<QString> {
            co_await ItemService::restoreItem(id);
            co_return quoted + QStringLiteral(" restored");
        });
        co_await acting;
    } else {
        // The last branch is the permanent delete, the one action left. A refused confirmation
        // gives nothing, and deleteItem runs only in the second step, after a yes.
        auto asking = m_runner->askThenRun(
            [this, quoted]() -> QCoro::Task<std::optional<bool>> {
                const bool confirmed = co_await ConfirmDialog::ask(this, QStringLiteral("Delete Item"),
                                                                   QStringLiteral("Are you sure you want to delete ") + quoted
                                                                       + QLatin1Char('?'),
                                                                   QStringLiteral("Delete"));
                co_return confirmed ? std::optional(true) : std::nullopt;
            },
            [id](bool) -> QCoro::Task<QString> {
                co_await ItemService::deleteItem(id);
                co_return QStringLiteral("Item deleted");
            });
        co_await asking;
    }
}

QCoro::Task<void> ItemsScreen::_openAddItem()
{
    // Adding belongs to the active list. The check comes before the page is created, so no widget
    // is built that nobody would show.
    if (m_viewMode != ViewMode::Active)
        co_return;
    co_await _openAndReload(new AddItemScreen());
}

QCoro::Task<void> ItemsScreen::_openItemDetails(Item item)
{
    co_await _openAndReload(new ItemDetailScreen(item));
}

QCoro::Task<void> ItemsScreen::_openAndReload(QWidget *screen)
{
    // A page that changed an item answers true: the list reads again.
    auto reading = m_runner->load([screen] { return Navigator::push(screen); }, [this](QVariant changed) {
        // A page closed without a result gives an invalid QVariant, which converts to false, so
        // merely looking at an item keeps the rows and the scroll position.
        if (changed.toBool())
            _loadItems();
    });
    co_await reading;
}
