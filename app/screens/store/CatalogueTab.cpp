/*
 * Loads the items and their publish flags through one live query and draws them as cards with a
 * switch. A change in the query filters the items again and redraws; typing in the search field
 * filters and replaces just the cards. A flipped switch is put back at once, the change is saved
 * through the runner, and the runner's reload brings the new state in through the query. Filtering
 * has to come before drawing, since the cards are built from the filtered list.
 */
#include "CatalogueTab.h"

#include "StoreParts.h"
#include "StoreTexts.h"
#include "services/core/LiveQuery.h"
#include "services/items/ItemService.h"
#include "services/store/CataloguePublishingService.h"
#include "utils/CurrencyFormat.h"
#include "widgets/ActionRunner.h"
#include "widgets/ToggleSwitch.h"
#include "widgets/UiParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

// The result of one whole read. Items and flags are replaced together, so a card does not pair an
// item from one read with a flag from another.
struct CatalogueTab::Catalogue {
    QList<Item> items;
    // Holds the published ids alone; an id that is missing here counts as unpublished.
    QSet<qint64> published;
};

namespace {
QCoro::Task<QList<Item>> readItems()
{
    auto reading = ItemService::getItems();
    co_return co_await std::move(reading);
}
} // namespace

CatalogueTab::CatalogueTab(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("catalogueTab"));
    m_catalogue = new LiveQuery<Catalogue>(
        []() -> QCoro::Task<Catalogue> {
            Catalogue catalogue;
            QCoro::Task<QList<Item>> items = readItems();
            catalogue.items = co_await std::move(items);
            auto reading = CataloguePublishingService::getPublishMap();
            const auto map = co_await std::move(reading);
            for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
                if (entry.value().isPublished)
                    catalogue.published.insert(entry.key());
            co_return catalogue;
        },
        {LiveTable::Items}, this);
    connect(m_catalogue, &LiveQueryBase::changed, this, [this] {
        _applyFilter();
        _render();
    });
    m_runner = new ActionRunner(this);
    // Answers no text of its own: how the read went is taken from the query when _render() runs.
    m_runner->setReload([this]() -> QCoro::Task<std::optional<QString>> {
        auto reloading = _load();
        co_await std::move(reloading);
        co_return std::nullopt;
    });
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    // The layout has to exist before the first draw, and the read starts last, so a change it
    // signals finds the tab ready.
    _render();
    _load();
}

void CatalogueTab::mousePressEvent(QMouseEvent *event)
{
    UiParts::dropFocusWithin(this);
    QWidget::mousePressEvent(event);
}

bool CatalogueTab::isPublished(qint64 itemId) const
{
    return m_catalogue->rows().published.contains(itemId);
}

bool CatalogueTab::hasLoaded() const
{
    return m_catalogue->hasLoaded();
}

std::optional<QString> CatalogueTab::failure() const
{
    return m_catalogue->isFailed() ? std::optional(m_catalogue->failure()) : std::nullopt;
}

const QList<Item> &CatalogueTab::_items() const
{
    return m_catalogue->rows().items;
}

QCoro::Task<void> CatalogueTab::_load()
{
    return m_catalogue->refresh();
}

// The item is taken by value because the save goes on after the click, and a redraw in the
// meantime may delete the switch whose handler held it.
QCoro::Task<void> CatalogueTab::_toggle(Item item, bool publish)
{
    if (!item.id)
        co_return;
    // Each item's switch is busy on its own; the switch keeps showing the stored value, and the
    // reload after the change shows the new one.
    const qint64 id = *item.id;
    const ActionRunner::Action saving = [publish, id]() -> QCoro::Task<QString> {
        auto saved = CataloguePublishingService::setItemPublished(publish, id);
        co_await std::move(saved);
        co_return QString();
    };
    // The key carries the id, so item 7 saves under "publish 7" and does not make item 8 busy. The
    // empty argument is the success step: nothing is done here, as the reload moves the switch.
    auto running = m_runner->runAs(QStringLiteral("publish ") + QString::number(id), saving, {},
                                   QStringLiteral("Failed to update item: "));
    co_await std::move(running);
}

void CatalogueTab::_applyFilter()
{
    // Trimmed and lower-cased once for the whole pass: "  Tea " searches as "tea", and a query of
    // blanks keeps the full list. The items keep their order.
    const QString query = m_query.trimmed().toLower();
    m_shown.clear();
    for (const Item &item : _items()) {
        if (query.isEmpty() || StoreTexts::matches(item.name, query) || StoreTexts::matches(item.sku, query)
            || StoreTexts::matches(item.category, query))
            m_shown.append(item);
    }
}

void CatalogueTab::_render()
{
    // The search field lives as long as the list is shown, so typing keeps its focus.
    const std::optional<QString> failed = failure();
    // A failure or an emptied catalogue takes the page down, search field included. m_query
    // outlives it, so a field built later starts with the text typed before.
    const bool showList = !failed && !_items().isEmpty();
    if (showList && m_content) {
        _renderList();
        return;
    }
    UiParts::clear(m_root);
    // Both pointers led into the page just cleared. Left set, m_content would make the next call
    // skip the rebuild and draw into a deleted list.
    m_content = nullptr;
    m_list = nullptr;
    if (failed) {
        // Retry puts the failure away at once and reads again.
        QWidget *panel = UiParts::errorPanel(this, *failed, [this] { m_catalogue->reload(); });
        panel->setObjectName(QStringLiteral("catalogueLoadError"));
        m_root->addWidget(panel);
        return;
    }
    if (_items().isEmpty()) {
        QLabel *empty = UiParts::muted(QStringLiteral("No items found"), this);
        empty->setObjectName(QStringLiteral("catalogueEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        m_root->addWidget(empty, 1);
        return;
    }
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(StoreParts::searchField(m_content, QStringLiteral("Search items..."), QStringLiteral("catalogueSearch"), m_query,
                                              [this](const QString &text) {
                                                  m_query = text;
                                                  _applyFilter();
                                                  _renderList();
                                              }));
    auto *scroll = new QScrollArea(m_content);
    scroll->setObjectName(QStringLiteral("catalogueScroll"));
    m_list = UiParts::cardList(scroll, QStringLiteral("catalogueList"));
    column->addWidget(scroll, 1);
    m_root->addWidget(m_content);
    _renderList();
}

void CatalogueTab::_renderList()
{
    UiParts::clear(m_list);
    QWidget *host = m_list->parentWidget();
    // The list is on show just when the catalogue has items, so nothing to show here means that
    // the query matched none.
    if (m_shown.isEmpty()) {
        QLabel *none = UiParts::muted(QStringLiteral("No matching items"), host);
        none->setObjectName(QStringLiteral("catalogueNoMatch"));
        none->setAlignment(Qt::AlignCenter);
        m_list->addWidget(none);
    }
    for (const Item &item : m_shown) {
        // Items without an id share the key 0, which serves in object names alone: such an item
        // reads as unpublished and _toggle() ignores it.
        const QString key = QString::number(item.id.value_or(0));
        QFrame *card = UiParts::card(host);
        card->setObjectName(QStringLiteral("itemCard:") + key);
        auto *row = new QHBoxLayout;
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(UiParts::text(item.name, card, 11, true));
        texts->addWidget(UiParts::text(CurrencyFormat::format(item.sellPrice), card, 10));
        QLabel *stock = UiParts::muted(QStringLiteral("Stock: ") + StoreTexts::stockFigure(item.stock) + QLatin1Char(' ')
                                           + item.unitOfMeasure,
                                       card);
        stock->setObjectName(QStringLiteral("stockLine"));
        texts->addWidget(stock);
        row->addLayout(texts, 1);
        auto *toggle = new ToggleSwitch(card);
        toggle->setObjectName(QStringLiteral("publishSwitch:") + key);
        toggle->setAccessibleName(QStringLiteral("Publish ") + item.name);
        const bool published = item.id && isPublished(*item.id);
        // Set before the signal is connected, so showing the stored state is not taken for a
        // request to change it.
        toggle->setChecked(published);
        // Any way of flipping it (the pointer, Space, an assistive tool's toggle) asks for the
        // change; the switch keeps the stored state until the reload after it moves it.
        connect(toggle, &ToggleSwitch::toggled, this, [this, toggle, item, published](bool wanted) {
            if (wanted == published)
                return;
            // Putting the switch back would emit toggled again without the blocker. With false
            // stored and a flip to true, the switch returns to false in silence and a save of true
            // starts.
            const QSignalBlocker keep(toggle);
            toggle->setChecked(published);
            _toggle(item, wanted);
        });
        row->addWidget(toggle, 0, Qt::AlignVCenter);
        // The cast relies on UiParts::card() giving its card a QVBoxLayout; another layout type
        // there would break this line.
        static_cast<QVBoxLayout *>(card->layout())->addLayout(row);
        m_list->addWidget(card);
    }
    m_list->addStretch();
}
