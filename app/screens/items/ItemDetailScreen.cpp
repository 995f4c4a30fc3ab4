/*
 * Shows one item with its valuation, open batches, a FIFO preview and recent adjustments, and
 * opens the form that edits it. _loadData reads everything in one go through readDetails, stores
 * it in members and calls _redraw, which rebuilds the page from those members; the loading and
 * error states take the same path. _openEditItem sets m_changed after a saved edit, and the back
 * arrow pops with that flag so the opener knows whether its own copy is out of date. Cost figures
 * are left out while the current team context hides sensitive data.
 */
#include "ItemDetailScreen.h"

#include "screens/items/AddItemScreen.h"
#include "screens/items/ItemProfit.h"
#include "services/business/TaxService.h"
#include "services/items/ItemService.h"
#include "services/team/TeamService.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "utils/CurrencyFormat.h"
#include "utils/DateText.h"
#include "utils/IstTime.h"
#include "utils/NumberText.h"
#include "widgets/ActionRunner.h"
#include "widgets/Navigator.h"
#include "widgets/ScrollPage.h"
#include "widgets/UiParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QFrame *sectionCard(QWidget *parent, const QString &title, const QString &note)
{
    QFrame *card = UiParts::card(parent);
    card->layout()->addWidget(UiParts::text(title, card, 12, true));
    if (!note.isEmpty())
        card->layout()->addWidget(UiParts::muted(note, card));
    return card;
}

// A section card named `name` that lists entries; `emptyText` stands in for an empty list.
QFrame *listCard(QWidget *parent, const QString &name, const QString &title, const QString &note, bool empty,
                 const QString &emptyText)
{
    // The card is returned without entries even when the list has some; the caller adds them with
    // addEntry or its own rows.
    QFrame *card = sectionCard(parent, title, note);
    card->setObjectName(name);
    if (empty)
        card->layout()->addWidget(UiParts::muted(emptyText, card));
    return card;
}

// One entry of a list card: its title over its date, an amount at the right ("" for none), a
// line of labelled values named `metaName`, and a divider under it.
void addEntry(QFrame *card, const QString &title, const QString &date, const QString &amount, AppStyle::Look amountColour,
              const QStringList &values, const QString &metaName)
{
    auto *head = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->addWidget(UiParts::text(title, card, 10, true));
    titles->addWidget(UiParts::muted(date, card));
    head->addLayout(titles, 1);
    if (!amount.isEmpty())
        head->addWidget(UiParts::text(amount, card, 10, true, amountColour), 0, Qt::AlignTop);
    // QLayout itself has no addLayout, hence the cast. It is unchecked and relies on UiParts::card
    // giving its frame a QVBoxLayout.
    static_cast<QVBoxLayout *>(card->layout())->addLayout(head);
    // The values are HTML made by meta, so a raw string must not be passed in. The hard spaces
    // keep them apart, since rich text folds ordinary spaces into one.
    QLabel *metaLine = UiParts::text(values.join(QStringLiteral("&nbsp;&nbsp;&nbsp;")), card, 9);
    metaLine->setObjectName(metaName);
    metaLine->setTextFormat(Qt::RichText);
    card->layout()->addWidget(metaLine);
    card->layout()->addWidget(UiParts::divider(card));
}

// Label and value share the width 42 to 58, so the values of all rows start their column at the
// same place. The optional name goes on the value's label.
void addLine(QFrame *card, const QString &left, const QString &right, const QString &name = {})
{
    auto *line = new QHBoxLayout;
    QLabel *label = UiParts::text(left, card, 10, false, AppStyle::SecondaryText);
    line->addWidget(label, 42);
    QLabel *value = UiParts::text(right, card, 10, true);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (!name.isEmpty())
        value->setObjectName(name);
    line->addWidget(value, 58);
    static_cast<QVBoxLayout *>(card->layout())->addLayout(line);
}

// Label and value are escaped because the result is shown as rich text: a note such as "a < b"
// would otherwise be taken for markup. The three-argument arg fills all places in one pass, so a
// "%1" typed into a note stays as it is.
QString meta(const QString &label, const QString &value)
{
    return QStringLiteral("<span style='color:%1'>%2</span> <b>%3</b>")
        .arg(AppColors::mutedText.name(), label.toHtmlEscaped(), value.toHtmlEscaped());
}

// Everything the page shows of one item, read afresh.
struct ItemDetails {
    std::optional<Item> item;
    QList<OpenStockBatch> batches;
    QList<StockAdjustmentEntry> adjustments;
    // Empty when the valuation read has no entry for the item; _overview then falls back to the
    // purchase price.
    std::optional<ItemStockValuation> valuation;
    QList<TaxRate> taxRates;
};

// The reads run one after the other, and an exception in any of them ends the whole read. The page
// therefore gets a complete set or a failure, not a mix of new and old parts.
QCoro::Task<ItemDetails> readDetails(qint64 id)
{
    ItemDetails details;
    details.item = co_await ItemService::getItemById(id);
    details.batches = co_await ItemService::getOpenBatchesForItem(id);
    details.adjustments = co_await ItemService::getRecentAdjustmentsForItem(id);
    const QList<qint64> ids{id}; // a local: GCC 12 mishandles braced temporaries inside co_await
    const auto valuations = co_await ItemService::getOpenBatchValuations(ids);
    // Tested first because value() would return a default valuation for a missing id, which would
    // look like a real one and keep _overview from using its fallback.
    if (valuations.contains(id))
        details.valuation = valuations.value(id);
    details.taxRates = co_await TaxService::getTaxRates();
    co_return details;
}
} // namespace

QString ItemDetailScreen::_formatDate(const QString &stored)
{
    return DateText::instantDateTime(stored);
}

ItemDetailScreen::ItemDetailScreen(Item item, QWidget *parent)
    : QWidget(parent), m_item(std::move(item)), m_runner(new ActionRunner(this))
{
    setObjectName(QStringLiteral("itemDetailScreen"));
    AppStyle::mark(this, AppStyle::Page);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The lambda reads m_changed at the moment of the click, so an edit saved after the page was
    // built is reported too.
    ScreenTopBar *bar = UiParts::appBar(this, QStringLiteral("Item Details"), [this] { Navigator::pop(this, m_changed); });
    QPushButton *edit = bar->addAction(QStringLiteral("✎"), QStringLiteral("Edit Item"), QStringLiteral("editButton"));
    connect(edit, &QPushButton::clicked, this, [this] { _openEditItem(); });
    outer->addWidget(bar);
    // The bar stays outside m_body. _redraw clears only this inner layout, so going back remains
    // possible while the page loads or shows an error.
    auto *host = new QWidget(this);
    m_body = new QVBoxLayout(host);
    m_body->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(host, 1);
    // A saved edit is said once the page shows it; a failed read shows in the page itself.
    m_runner->setReload([this]() -> QCoro::Task<std::optional<QString>> {
        co_await _loadData();
        // Reports no failure in any case, because _loadData has already put one in m_error and on
        // the page.
        co_return std::nullopt;
    });
    _redraw();
    _loadData();
}

// Moves the page through its states: loading, then either content or an error. Each change of
// m_loading and m_error is followed by _redraw, as nothing else brings them to the screen. The
// retry action and the runner's reload come through here as well.
QCoro::Task<void> ItemDetailScreen::_loadData()
{
    // Without an id there is nothing to read, so the page goes straight to the error; a retry ends
    // here again.
    if (!m_item.id) {
        m_error = QStringLiteral("This item could not be opened.");
        m_loading = false;
        _redraw();
        co_return;
    }
    m_loading = true;
    // An earlier error is dropped before the redraw, so that a retry shows the loading state and
    // not the old message.
    m_error.reset();
    _redraw();
    auto reading = m_runner->load([id = *m_item.id] { return readDetails(id); },
                                                                   [this](ItemDetails details) {
                                                                       // If the item itself was not found, the one already
                                                                       // held stays on the page, while the lists and the
                                                                       // valuation are replaced all the same.
                                                                       if (details.item)
                                                                           m_item = *details.item;
                                                                       m_batches = details.batches;
                                                                       m_adjustments = details.adjustments;
                                                                       m_valuation = details.valuation;
                                                                       m_taxRates = details.taxRates;
                                                                       m_loading = false;
                                                                       _redraw();
                                                                   });
    const std::optional<QString> failure = co_await reading;
    // A failure is answered only while the screen is open.
    if (failure) {
        // A fixed sentence is shown and the failure's own text is not used. Lists from an earlier
        // read stay in the members but are not drawn while m_error is set.
        m_error = QStringLiteral("Failed to load item details.");
        m_loading = false;
        _redraw();
    }
}

// The edit form does the writing itself. The first lambda only opens it with a copy of the item
// and turns its result into a choice: true goes on, while false or no result gives nullopt and
// ends the action. The second has no work left and just supplies the message, and the third
// records the change for the back arrow.
QCoro::Task<void> ItemDetailScreen::_openEditItem()
{
    auto asking = m_runner->askThenRun(
        [item = m_item]() -> QCoro::Task<std::optional<bool>> {
            const QVariant saved = co_await Navigator::push(new AddItemScreen(item));
            co_return saved.toBool() ? std::optional(true) : std::nullopt;
        },
        [](bool) -> QCoro::Task<QString> { co_return QStringLiteral("Item updated successfully"); },
        [this] { m_changed = true; });
    co_await asking;
}

// With a valuation, cost and value come from the open batches. Without one, the item's purchase
// price stands in for both: 10 in stock at a price of 25 give an average cost of 25 and a value of
// 250. When hide is set, value, average cost and profit are left out, but stock and sell price
// stay.
QWidget *ItemDetailScreen::_overview(QWidget *parent, bool hide)
{
    const double averageCost = m_valuation ? m_valuation->averageCost() : m_item.purchasePrice;
    const double currentValue = m_valuation ? m_valuation->value : m_item.stock * m_item.purchasePrice;
    const double profit = ItemProfit::perUnit(m_item, ItemProfit::templateOf(m_item, m_taxRates), averageCost);
    QFrame *card = sectionCard(parent, QStringLiteral("Overview"), {});
    QList<std::pair<QString, QString>> rows;
    rows.append({QStringLiteral("Current Stock"), NumberText::quantity(m_item.stock) + QLatin1Char(' ') + m_item.unitOfMeasure});
    if (!hide) {
        rows.append({QStringLiteral("Current Value"), CurrencyFormat::format(currentValue)});
        rows.append({QStringLiteral("Avg Cost"), CurrencyFormat::format(averageCost)});
    }
    rows.append({QStringLiteral("Sell Price"), CurrencyFormat::format(m_item.sellPrice)});
    if (!hide)
        rows.append({QStringLiteral("Est. Profit"), CurrencyFormat::format(profit)});
    // Optional texts get a row only if they hold more than blanks, so no label stands without a
    // value.
    if (!m_item.sku.trimmed().isEmpty())
        rows.append({QStringLiteral("SKU"), m_item.sku});
    if (!m_item.category.trimmed().isEmpty())
        rows.append({QStringLiteral("Category"), m_item.category});
    if (!m_item.hsnCode.trimmed().isEmpty())
        rows.append({QStringLiteral("HSN"), m_item.hsnCode});
    // The value labels are named after their row, for example "overview:SKU", so changing a row's
    // label changes its object name too. Dividers go between rows only: five rows get four.
    for (int i = 0; i < rows.size(); ++i) {
        addLine(card, rows[i].first, rows[i].second, QStringLiteral("overview:") + rows[i].first);
        if (i + 1 < rows.size())
            card->layout()->addWidget(UiParts::divider(card));
    }
    return card;
}

// Throws away the old content and builds the page anew, so nothing is updated in place and no
// pointer to a label or card should be kept between calls.
void ItemDetailScreen::_redraw()
{
    UiParts::clear(m_body);
    // True means that the loading or error state has taken the page, and the members below are not
    // ready to be shown. The lambda is the way to try again.
    if (UiParts::addLoadState(m_body, this, m_loading, m_error, [this] { _loadData(); }))
        return;
    // Asked at each redraw and not stored, so the page follows the context that holds at that
    // moment. With no team context nothing is hidden.
    const std::optional<TeamContext> context = TeamService::currentContext();
    const bool hide = context && context->hideSensitiveData;
    const QString unit = m_item.unitOfMeasure;

    auto *scroll = new ScrollPage({.background = AppColors::background, .columnMargins = QMargins(20, 20, 20, 28),
                                    .spacing = 14, .horizontalScrollBar = true, .contentName = QStringLiteral("detailPage")},
                                   this);
    QWidget *page = scroll->column();
    QVBoxLayout *column = scroll->columnLayout();
    m_body->addWidget(scroll);

    QLabel *name = UiParts::text(m_item.name, page, 18, true);
    name->setObjectName(QStringLiteral("itemName"));
    column->addWidget(name);
    column->addWidget(UiParts::muted(QStringLiteral("Current stock, valuation, open FIFO batches, and recent stock adjustments."), page));
    column->addWidget(_overview(page, hide));

    QFrame *batches = listCard(page, QStringLiteral("openBatchesCard"), QStringLiteral("Open Batches"),
                               QStringLiteral("Only active batches are loaded here. Fully consumed batches stay out of "
                                              "this screen to keep loading fast."),
                               m_batches.isEmpty(), QStringLiteral("No active batch is left for this item."));
    for (const OpenStockBatch &batch : m_batches) {
        const bool bill = batch.purchaseBillId.has_value();
        QStringList items{meta(QStringLiteral("Remaining"), NumberText::quantity(batch.remainingQuantity) + QLatin1Char(' ') + unit),
                          meta(QStringLiteral("Original"), NumberText::quantity(batch.originalQuantity) + QLatin1Char(' ') + unit)};
        // Worth what is left and not what was bought: 4 remaining of 10 at 50 give 200.
        if (!hide)
            items.append(meta(QStringLiteral("Value"), CurrencyFormat::format(batch.remainingQuantity * batch.purchasePrice)));
        if (bill) {
            // A bill without a number is named by its id, so id 42 reads "#42".
            const QString number = batch.purchaseBillNumber.trimmed();
            items.append(meta(QStringLiteral("Purchase Bill"),
                              number.isEmpty() ? QStringLiteral("#") + QString::number(*batch.purchaseBillId) : number));
        }
        // With hidden figures the amount is an empty string, for which addEntry adds no label at
        // the right.
        addEntry(batches, bill ? QStringLiteral("Purchase Bill Batch") : QStringLiteral("Manual / Adjustment Batch"),
                 QStringLiteral("Created ") + _formatDate(batch.createdAt),
                 hide ? QString() : CurrencyFormat::format(batch.purchasePrice), AppStyle::Text, items,
                 QStringLiteral("batchMeta"));
    }
    column->addWidget(batches);

    QFrame *fifo = listCard(page, QStringLiteral("fifoCard"), QStringLiteral("FIFO Preview"),
                            QStringLiteral("This shows which active batches will be consumed first on the next sale."),
                            m_batches.isEmpty(), QStringLiteral("No open batch is available for FIFO preview."));
    // Shows at most three batches; mid copes with a shorter list. Nothing here sorts, so the
    // preview holds only if the service returns the batches in the order they are consumed, oldest
    // first.
    for (const OpenStockBatch &batch : m_batches.mid(0, 3)) {
        QString title = NumberText::quantity(batch.remainingQuantity) + QLatin1Char(' ') + unit;
        if (!hide)
            title += QStringLiteral(" at ") + CurrencyFormat::format(batch.purchasePrice);
        auto *line = new QHBoxLayout;
        auto *texts = new QVBoxLayout;
        QLabel *titleLabel = UiParts::text(title, fifo, 10, true);
        titleLabel->setObjectName(QStringLiteral("fifoLine"));
        texts->addWidget(titleLabel);
        texts->addWidget(UiParts::muted(batch.purchaseBillId ? QStringLiteral("Purchase bill batch")
                                                             : QStringLiteral("Manual / adjustment batch"),
                                        fifo));
        line->addLayout(texts, 1);
        if (!hide)
            line->addWidget(UiParts::text(CurrencyFormat::format(batch.remainingQuantity * batch.purchasePrice), fifo, 10, true));
        static_cast<QVBoxLayout *>(fifo->layout())->addLayout(line);
    }
    column->addWidget(fifo);

    QFrame *history = listCard(page, QStringLiteral("adjustmentsCard"), QStringLiteral("Recent Adjustments"),
                               QStringLiteral("Limited recent adjustments only. Full inactive history is intentionally "
                                              "not loaded here."),
                               m_adjustments.isEmpty(), QStringLiteral("No stock adjustment history found for this item."));
    for (const StockAdjustmentEntry &entry : m_adjustments) {
        // Sign, type text and colour all come from this one flag. The quantity is printed right
        // after the sign, so it is expected as a plain amount: a decrease of 5 Kg reads "-5 Kg".
        const bool up = entry.isIncrease();
        QStringList items{meta(QStringLiteral("Type"), up ? QStringLiteral("Increase") : QStringLiteral("Decrease"))};
        // The rate is shown only for an entry that carries a unit cost, and never to a member who
        // may not see costs.
        if (entry.unitCost && !hide)
            items.append(meta(QStringLiteral("Rate"), CurrencyFormat::format(*entry.unitCost)));
        if (!entry.note.trimmed().isEmpty())
            items.append(meta(QStringLiteral("Note"), entry.note.trimmed()));
        addEntry(history, StockAdjustmentEntry::reasonLabel(entry.reason), _formatDate(entry.createdAt),
                 (up ? QStringLiteral("+") : QStringLiteral("-")) + NumberText::quantity(entry.quantity) + QLatin1Char(' ') + unit,
                 up ? AppStyle::Success : AppStyle::ErrorText, items, QStringLiteral("adjustmentMeta"));
    }
    column->addWidget(history);
    // Takes up the spare height, so that the cards of a short page stay at the top and are not
    // spread out.
    column->addStretch();
}
