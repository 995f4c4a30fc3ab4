/*
 * Draws one page of cards from a single LiveQuery, which is its only source: the screen keeps no
 * copy of the rows. A change in the query leads to _redraw, which throws the body away and builds
 * the load state, the empty panel or the card list from what the query holds now. Reads are
 * started by the constructor, the reload button, the retry of the load state and a detail page
 * that reports a change; their results come back through the same signal.
 */
#include "LowStockItemsScreen.h"

#include "screens/items/ItemDetailScreen.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "widgets/ScrollPage.h"
#include "widgets/UiParts.h"
#include "services/core/LiveQuery.h"
#include "services/items/ItemService.h"
#include "utils/NumberText.h"
#include "widgets/ActionRunner.h"
#include "widgets/Navigator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

LowStockItemsScreen::LowStockItemsScreen(QWidget *parent)
    : QWidget(parent)
    , m_items(new LiveQuery<QList<Item>>(&ItemService::getLowStockItems, {LiveTable::Items}, this))
    , m_runner(new ActionRunner(this))
{
    // _redraw works on m_body, which is set further down, so no read may be started before the
    // layout exists.
    connect(m_items, &LiveQueryBase::changed, this, &LowStockItemsScreen::_redraw);
    setObjectName(QStringLiteral("lowStockItemsScreen"));
    AppStyle::mark(this, AppStyle::Page);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    ScreenTopBar *bar = UiParts::appBar(this, QStringLiteral("Low Stock Items"), [this] { Navigator::pop(this); });
    // Reloading by hand, as pulling the page down does.
    QPushButton *reload = bar->addAction(QStringLiteral("⟳"), QStringLiteral("Reload"), QStringLiteral("reloadButton"));
    connect(reload, &QPushButton::clicked, this, [this] { _loadLowStockItems(); });
    outer->addWidget(bar);
    auto *host = new QWidget(this);
    m_body = new QVBoxLayout(host);
    m_body->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(host, 1);

    // Fills the body before the first read has answered.
    _redraw();
    _loadLowStockItems();
}

QCoro::Task<void> LowStockItemsScreen::_loadLowStockItems()
{
    return m_items->reload();
}

bool LowStockItemsScreen::isLoading() const
{
    return m_items->isLoading();
}

const QList<Item> &LowStockItemsScreen::items() const
{
    // Hands out a reference, so a caller that needs the rows across a reload takes its own copy.
    return m_items->rows();
}

std::optional<QString> LowStockItemsScreen::errorText() const
{
    // A fixed sentence stands in for the query's own failure, whose details do not reach the page.
    return m_items->isFailed() ? std::optional(QStringLiteral("Failed to load low stock items.")) : std::nullopt;
}

void LowStockItemsScreen::_redraw()
{
    UiParts::clear(m_body);
    // Loading and failure are settled before emptiness is looked at; otherwise a list that has not
    // been read would claim that nothing is low.
    if (UiParts::addLoadState(m_body, this, isLoading(), errorText(), [this] { _loadLowStockItems(); }))
        return;
    if (items().isEmpty()) {
        m_body->addWidget(UiParts::emptyPanel(this, QStringLiteral("No low stock items"),
                                              QStringLiteral("All items are currently above the low stock threshold.")));
        return;
    }
    auto *scroll = new ScrollPage({.background = AppColors::background, .columnMargins = QMargins(20, 16, 20, 20),
                                    .spacing = 10, .horizontalScrollBar = true, .contentName = QStringLiteral("lowStockPage")},
                                   this);
    QWidget *page = scroll->column();
    QVBoxLayout *column = scroll->columnLayout();
    m_body->addWidget(scroll);

    QFrame *summary = UiParts::card(page);
    auto *summaryRow = new QHBoxLayout;
    summaryRow->addWidget(UiParts::text(QStringLiteral("⚠"), summary, 16, false, AppStyle::ErrorText));
    auto *summaryTexts = new QVBoxLayout;
    summaryTexts->addWidget(UiParts::text(QStringLiteral("Needs attention"), summary, 11, true));
    QLabel *count = UiParts::muted(QString::number(items().size()) + QStringLiteral(" item(s) are running low in stock."), summary);
    count->setObjectName(QStringLiteral("summaryText"));
    summaryTexts->addWidget(count);
    summaryRow->addLayout(summaryTexts, 1);
    // The cast relies on UiParts::card giving its frame a QVBoxLayout; another kind of layout
    // there would make it undefined behaviour.
    static_cast<QVBoxLayout *>(summary->layout())->addLayout(summaryRow);
    column->addWidget(summary);

    for (const Item &item : items()) {
        auto *card = new QPushButton(page);
        card->setObjectName(QStringLiteral("lowStockCard"));
        card->setMinimumHeight(72);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(14, 10, 14, 10);
        row->addWidget(UiParts::text(QStringLiteral("▣"), card, 16, false, AppStyle::BrandText));
        auto *texts = new QVBoxLayout;
        texts->addWidget(UiParts::text(item.name, card, 11, true));
        // Trimming only decides the case: a category of blanks counts as not set, while " Bolts"
        // is shown with its leading space.
        texts->addWidget(UiParts::muted(item.category.trimmed().isEmpty() ? QStringLiteral("Category not set") : item.category, card));
        auto *labels = new QHBoxLayout;
        QLabel *stock = UiParts::text(QStringLiteral("Stock ") + NumberText::quantity(item.stock) + QLatin1Char(' ')
                                          + item.unitOfMeasure,
                                      card, 9, true, AppStyle::ErrorText);
        stock->setObjectName(QStringLiteral("stockLabel"));
        stock->setWordWrap(false);
        labels->addWidget(stock);
        if (!item.sku.trimmed().isEmpty()) {
            QLabel *sku = UiParts::muted(QStringLiteral("SKU ") + item.sku, card);
            sku->setObjectName(QStringLiteral("skuLabel"));
            sku->setWordWrap(false);
            labels->addWidget(sku);
        }
        labels->addStretch();
        texts->addLayout(labels);
        row->addLayout(texts, 1);
        row->addWidget(UiParts::text(QStringLiteral("›"), card, 16, false, AppStyle::Muted));
        // Mouse events pass the labels and reach the button. The loop comes after the last label,
        // since findChildren sees only those that exist by then.
        for (QLabel *label : card->findChildren<QLabel *>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A push button's own size hint knows nothing of a layout inside it, so the height comes
        // from the row. It replaces the 72 set above.
        card->setMinimumHeight(row->sizeHint().height());
        // The item is captured by value, because a reload replaces the list the loop runs over.
        connect(card, &QPushButton::clicked, this, [this, item] { _openItem(item); });
        column->addWidget(card);
    }
    column->addStretch();
}

// The item is a copy in the coroutine's frame, so it outlives the card that was clicked.
QCoro::Task<void> LowStockItemsScreen::_openItem(Item item)
{
    // A detail page that changed the item answers true: the list reads again.
    auto reading = m_runner->load([item] { return Navigator::push(new ItemDetailScreen(item)); }, [this](QVariant changed) {
        // A page closed without an answer gives an invalid QVariant, which reads as false, so
        // nothing is reloaded.
        if (changed.toBool())
            _loadLowStockItems();
    });
    co_await reading;
}
