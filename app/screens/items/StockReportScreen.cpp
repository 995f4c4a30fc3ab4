#include "StockReportScreen.h"

#include "documents/DocumentSharing.h"
#include "documents/StockReportPdfService.h"
#include "models/RowRead.h"
#include "screens/documents/InvoicePreviewScreen.h"
#include "widgets/UiParts.h"
#include "services/core/BusinessGateway.h"
#include "services/core/PagedRead.h"
#include "services/items/ItemService.h"
#include "services/team/TeamService.h"
#include "utils/CurrencyFormat.h"
#include "utils/ErrorText.h"
#include "utils/NumberText.h"
#include "widgets/BottomSheet.h"
#include "widgets/CircularProgressIndicator.h"
#include "widgets/IconButton.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <cmath>

namespace {
const QString kColumns = QStringLiteral("id, name, sku, category, unit_of_measure, stock, purchase_price");
const QString kGreen = QStringLiteral("#2E7D32");
const QString kRed = QStringLiteral("#C62828");

qint64 wholeOr0(const QJsonValue &value)
{
    return qint64(std::trunc(RowRead::numberOrZero(value)));
}

QString textOrEmpty(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

bool hidesSensitiveData()
{
    const std::optional<TeamContext> context = TeamService::currentContext();
    return context && context->hideSensitiveData;
}

// One page of items: the business's, by name (and id, so pages never overlap).
QueryBuilder itemsPage(int offset)
{
    QueryBuilder query = BusinessGateway::from(QStringLiteral("items_with_figures")).select(kColumns);
    query.order(QStringLiteral("name")).order(QStringLiteral("id")).range(offset, offset + StockReportScreen::pageSize - 1);
    return query;
}

QList<qint64> idsOf(const QJsonArray &items)
{
    QList<qint64> ids;
    for (const QJsonValue &item : items) {
        const qint64 id = wholeOr0(item.toObject().value(QStringLiteral("id")));
        if (id > 0)
            ids.append(id);
    }
    return ids;
}

QCoro::Task<QHash<qint64, ItemStockValuation>> valuationsOf(QList<qint64> ids)
{
    if (ids.isEmpty())
        co_return {};
    co_return co_await ItemService::getOpenBatchValuations(ids);
}

QList<StockReportScreen::Row> rowsOf(const QJsonArray &items, const QHash<qint64, ItemStockValuation> &valuations)
{
    QList<StockReportScreen::Row> rows;
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const auto found = valuations.constFind(wholeOr0(item.value(QStringLiteral("id"))));
        rows.append(StockReportScreen::_rowOf(item, found == valuations.cend() ? nullptr : &*found));
    }
    return rows;
}

// A caption over a count.
QFrame *statCard(QWidget *parent, const QString &name, const QString &caption, qint64 count, const QString &color)
{
    QFrame *card = UiParts::card(parent);
    card->setObjectName(name);
    card->layout()->addWidget(UiParts::muted(caption, card));
    QLabel *value = UiParts::text(QString::number(count), card, 16, true, color);
    value->setObjectName(QStringLiteral("countText"));
    card->layout()->addWidget(value);
    return card;
}

// A label at the left, the value at the right.
QWidget *miniRow(QWidget *parent, const QString &label, const QString &value, bool emphasised = false)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(UiParts::muted(label, row), 1);
    QLabel *text = UiParts::text(value, row, 10, emphasised);
    text->setObjectName(label);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    text->setWordWrap(false);
    layout->addWidget(text);
    return row;
}
} // namespace

StockReportScreen::Row StockReportScreen::_rowOf(const QJsonObject &item, const ItemStockValuation *valuation)
{
    Row row;
    row.id = wholeOr0(item.value(QStringLiteral("id")));
    row.name = textOrEmpty(item.value(QStringLiteral("name")));
    row.sku = textOrEmpty(item.value(QStringLiteral("sku")));
    row.category = textOrEmpty(item.value(QStringLiteral("category")));
    row.unitOfMeasure = textOrEmpty(item.value(QStringLiteral("unit_of_measure")));
    row.stock = RowRead::numberOrZero(item.value(QStringLiteral("stock")));
    row.purchasePrice = RowRead::numberOrZero(item.value(QStringLiteral("purchase_price")));
    row.displayPurchasePrice = valuation ? valuation->averageCost() : row.purchasePrice;
    row.stockValue = valuation ? valuation->value : row.stock * row.purchasePrice;
    return row;
}

StockReportScreen::StockReportScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("stockReportScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#stockReportScreen { background: #F5F3F0; }"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    QWidget *bar = UiParts::appBar(this, QStringLiteral("Stock Report"), [this] { Navigator::pop(this); });
    // Reloading by hand, as pulling the page down does.
    auto *reload = new QPushButton(bar);
    IconButton::makeTitleAction(reload, QStringLiteral("⟳"), QStringLiteral("reloadButton"), QStringLiteral("Reload"));
    connect(reload, &QPushButton::clicked, this, [this] {
        if (!m_loading)
            _loadReport();
    });
    bar->layout()->addWidget(reload);
    m_exportButton = new QPushButton(QStringLiteral("PDF"), bar);
    m_exportButton->setObjectName(QStringLiteral("exportPdfButton"));
    m_exportButton->setToolTip(QStringLiteral("Export PDF"));
    m_exportButton->setFixedSize(48, 40);
    IconButton::mark(m_exportButton);
    m_exportButton->setStyleSheet(QStringLiteral(
        "QPushButton { border: none; font-size: 12px; font-weight: bold; color: #C62828; }"
        "QPushButton:disabled { color: #A09890; }"));
    connect(m_exportButton, &QPushButton::clicked, this, [this] { _exportPdf(); });
    bar->layout()->addWidget(m_exportButton);
    auto *busy = new CircularProgressIndicator(bar, 2);
    busy->setDiameter(18);
    m_exportBusy = busy;
    m_exportBusy->setObjectName(QStringLiteral("exportBusy"));
    m_exportBusy->hide();
    bar->layout()->addWidget(m_exportBusy);
    outer->addWidget(bar);

    auto *host = new QWidget(this);
    m_stack = new QStackedLayout(host);
    m_loadingPanel = UiParts::loadingPanel(host);
    m_stack->addWidget(m_loadingPanel);
    m_scroll = new QScrollArea(host);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->viewport()->setStyleSheet(QStringLiteral("background: #F5F3F0;"));
    m_stack->addWidget(m_scroll);
    outer->addWidget(host, 1);
    // Only the user's scrolling reads further pages; a page that grew does not.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _onScroll(); });

    _redraw();
    _loadReport();
}

QCoro::Task<void> StockReportScreen::_loadReport()
{
    QPointer<StockReportScreen> self(this);
    m_loading = true;
    m_offset = 0;
    _redraw();

    std::optional<Summary> summary;
    try {
        const QString function = QStringLiteral("get_stock_report_summary");
        const QJsonObject params;
        const QJsonObject reply = co_await BusinessGateway::rpcAs<QJsonObject>(function, params);
        Summary taken;
        taken.totalItems = wholeOr0(reply.value(QStringLiteral("total_items")));
        taken.inStock = wholeOr0(reply.value(QStringLiteral("in_stock")));
        taken.outOfStock = wholeOr0(reply.value(QStringLiteral("out_of_stock")));
        taken.totalStockValue = RowRead::numberOrZero(reply.value(QStringLiteral("total_stock_value")));
        summary = taken;
    } catch (...) {
        // Counted on this side below.
    }
    if (!self)
        co_return;

    QList<Row> rows;
    std::optional<QString> listError;
    try {
        QueryBuilder page = itemsPage(0);
        const QJsonValue reply = co_await page.data();
        const QJsonArray items = JsonReply::to<QJsonArray>(reply);
        const QList<qint64> ids = idsOf(items);
        const QHash<qint64, ItemStockValuation> valuations = co_await valuationsOf(ids);
        rows = rowsOf(items, valuations);
    } catch (...) {
        listError = ErrorText::forDisplay(std::current_exception());
    }
    if (!self)
        co_return;

    if (!summary) {
        Summary counted;
        try {
            // Every item of the business, page by page: the figures cover them all.
            QueryBuilder all = BusinessGateway::from(QStringLiteral("items_with_figures"))
                                   .select(QStringLiteral("id, stock, purchase_price"));
            all.order(QStringLiteral("id"));
            const QJsonArray items = co_await PagedRead::all(all);
            const QList<qint64> ids = idsOf(items);
            const QHash<qint64, ItemStockValuation> valuations = co_await valuationsOf(ids);
            for (const Row &row : rowsOf(items, valuations)) {
                ++counted.totalItems;
                if (row.stock > 0)
                    ++counted.inStock;
                counted.totalStockValue += row.stockValue;
            }
        } catch (...) {
            counted = Summary{};
            for (const Row &row : rows) {
                ++counted.totalItems;
                if (row.stock > 0)
                    ++counted.inStock;
                counted.totalStockValue += row.stockValue;
            }
        }
        counted.outOfStock = counted.totalItems - counted.inStock;
        summary = counted;
    }
    if (!self)
        co_return;
    m_summary = *summary;
    m_rows = rows;
    m_listError = listError;
    m_offset = int(rows.size());
    m_hasMore = !listError && rows.size() >= pageSize;
    m_loading = false;
    _redraw();
}

QCoro::Task<void> StockReportScreen::_loadMoreItems()
{
    if (m_loadingMore || !m_hasMore || m_loading)
        co_return;
    QPointer<StockReportScreen> self(this);
    m_loadingMore = true;
    if (m_moreMark)
        m_moreMark->show();
    const int offset = m_offset;
    QList<Row> rows;
    bool failed = false;
    try {
        QueryBuilder page = itemsPage(offset);
        const QJsonValue reply = co_await page.data();
        const QJsonArray items = JsonReply::to<QJsonArray>(reply);
        const QList<qint64> ids = idsOf(items);
        const QHash<qint64, ItemStockValuation> valuations = co_await valuationsOf(ids);
        rows = rowsOf(items, valuations);
    } catch (...) {
        // Quietly: the next scroll near the end tries again.
        failed = true;
    }
    if (!self)
        co_return;
    m_loadingMore = false;
    if (m_moreMark)
        m_moreMark->hide();
    // A reload that ran meanwhile has its own first page.
    if (failed || m_loading || offset != m_offset)
        co_return;
    m_rows += rows;
    m_offset += int(rows.size());
    m_hasMore = rows.size() >= pageSize;
    _appendCards(rows);
}

void StockReportScreen::_onScroll()
{
    if (m_loadingMore || !m_hasMore || m_loading)
        return;
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // A range of 0 is a page whose layout has not run yet, not a page scrolled to its end.
    if (bar->maximum() > 0 && bar->value() >= bar->maximum() - 300)
        _loadMoreItems();
}

void StockReportScreen::_redraw()
{
    if (m_loading) {
        m_stack->setCurrentWidget(m_loadingPanel);
        return;
    }
    const bool hide = hidesSensitiveData();
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("stockReportPage"));
    page->setStyleSheet(QStringLiteral("#stockReportPage { background: transparent; }"));
    m_column = new QVBoxLayout(page);
    m_column->setContentsMargins(20, 16, 20, 20);
    m_column->setSpacing(12);

    m_column->addWidget(UiParts::muted(QStringLiteral("Review stock value, inventory count, and item-wise stock summary."), page));

    auto *hero = new QFrame(page);
    hero->setObjectName(QStringLiteral("heroStockCard"));
    hero->setStyleSheet(QStringLiteral("#heroStockCard { background: #2C2520; border-radius: 16px; }"));
    auto *heroLayout = new QVBoxLayout(hero);
    heroLayout->setContentsMargins(20, 18, 20, 18);
    heroLayout->addWidget(UiParts::text(QStringLiteral("Total Stock Value"), hero, 10, false, QStringLiteral("#E8E2DA")));
    QLabel *total = UiParts::text(hide ? QStringLiteral("Hidden") : CurrencyFormat::format(m_summary.totalStockValue), hero,
                                  22, true, QStringLiteral("#FFFFFF"));
    total->setObjectName(QStringLiteral("totalStockValue"));
    heroLayout->addWidget(total);
    heroLayout->addWidget(UiParts::text(QStringLiteral("Based on open batch valuation"), hero, 9, false, QStringLiteral("#B8AEA4")));
    m_column->addWidget(hero);

    m_column->addWidget(UiParts::text(QStringLiteral("Inventory Snapshot"), page, 12, true));
    auto *pair = new QHBoxLayout;
    pair->setSpacing(12);
    pair->addWidget(statCard(page, QStringLiteral("totalItemsCard"), QStringLiteral("Total Items"), m_summary.totalItems, {}), 1);
    pair->addWidget(statCard(page, QStringLiteral("inStockCard"), QStringLiteral("In Stock"), m_summary.inStock, kGreen), 1);
    m_column->addLayout(pair);
    m_column->addWidget(statCard(page, QStringLiteral("outOfStockCard"), QStringLiteral("Out of Stock"), m_summary.outOfStock, kRed));

    m_column->addWidget(UiParts::text(QStringLiteral("Item-wise Stock"), page, 12, true));
    m_list = new QVBoxLayout;
    m_list->setSpacing(10);
    m_column->addLayout(m_list);
    if (m_listError) {
        QFrame *card = UiParts::card(page);
        card->setObjectName(QStringLiteral("listErrorCard"));
        card->layout()->addWidget(UiParts::text(QStringLiteral("The items could not be loaded."), card, 10, true));
        card->layout()->addWidget(UiParts::muted(*m_listError, card));
        auto *retry = new QPushButton(QStringLiteral("Retry"), card);
        retry->setObjectName(QStringLiteral("retryButton"));
        retry->setStyleSheet(UiParts::outlinedButtonStyle());
        connect(retry, &QPushButton::clicked, this, [this] { _loadReport(); });
        card->layout()->addWidget(retry);
        m_list->addWidget(card);
    } else if (m_rows.isEmpty()) {
        QFrame *card = UiParts::card(page);
        card->setObjectName(QStringLiteral("noItemsCard"));
        card->layout()->addWidget(UiParts::muted(QStringLiteral("No items found"), card));
        m_list->addWidget(card);
    }
    auto *more = new QWidget(page);
    auto *moreLayout = new QHBoxLayout(more);
    moreLayout->addWidget(new CircularProgressIndicator(more), 0, Qt::AlignCenter);
    more->setObjectName(QStringLiteral("loadingMoreMark"));
    more->setVisible(m_loadingMore);
    m_moreMark = more;
    m_column->addWidget(more);
    m_column->addStretch();

    m_scroll->setWidget(page); // deletes the page shown before
    _appendCards(m_rows);
    m_stack->setCurrentWidget(m_scroll);
}

void StockReportScreen::_appendCards(const QList<Row> &rows)
{
    if (!m_list)
        return;
    const bool hide = hidesSensitiveData();
    QWidget *page = m_scroll->widget();
    for (const Row &row : rows)
        m_list->addWidget(_card(row, hide));
    if (page)
        page->adjustSize();
}

QWidget *StockReportScreen::_card(const Row &row, bool hide)
{
    QFrame *card = UiParts::card(m_scroll->widget());
    card->setObjectName(QStringLiteral("stockRowCard"));
    card->layout()->addWidget(
        UiParts::text(row.name.isEmpty() ? QStringLiteral("Unnamed Item") : row.name, card, 11, true));
    const auto orDash = [](const QString &text) { return text.isEmpty() ? QStringLiteral("—") : text; };
    card->layout()->addWidget(UiParts::muted(QStringLiteral("SKU: ") + orDash(row.sku), card));
    card->layout()->addWidget(UiParts::muted(QStringLiteral("Category: ") + orDash(row.category), card));
    card->layout()->addWidget(miniRow(card, QStringLiteral("Stock"),
                                      NumberText::quantity(row.stock) + QLatin1Char(' ')
                                          + (row.unitOfMeasure.isEmpty() ? QStringLiteral("Piece") : row.unitOfMeasure)));
    if (!hide) {
        card->layout()->addWidget(miniRow(card, QStringLiteral("Avg Batch Cost"), CurrencyFormat::format(row.displayPurchasePrice)));
        card->layout()->addWidget(miniRow(card, QStringLiteral("Stock Value"), CurrencyFormat::format(row.stockValue), true));
    }
    return card;
}

void StockReportScreen::_setExporting(bool exporting)
{
    m_exporting = exporting;
    m_exportButton->setEnabled(!exporting);
    m_exportButton->setVisible(!exporting);
    m_exportBusy->setVisible(exporting);
}

QCoro::Task<void> StockReportScreen::_exportPdf()
{
    if (m_exporting)
        co_return;
    QPointer<StockReportScreen> self(this);
    _setExporting(true);
    try {
        const StockReportPdfResult result = co_await StockReportPdfService::generateStockReportPdf();
        if (self) {
            auto *sheet = new QWidget;
            sheet->setObjectName(QStringLiteral("stockReportExportSheet"));
            auto *layout = new QVBoxLayout(sheet);
            layout->setContentsMargins(16, 8, 16, 16);
            const auto entry = [&](const QString &name, const QString &text, const QString &choice) {
                auto *button = new QPushButton(text, sheet);
                button->setObjectName(name);
                button->setMinimumHeight(48);
                button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 12px; border: none;"
                                                     " font-size: 14px; color: #2C2520; }"
                                                     "QPushButton:hover { background: #F5F3F0; }"));
                connect(button, &QPushButton::clicked, sheet, [sheet, choice] { BottomSheet::close(sheet, choice); });
                layout->addWidget(button);
            };
            entry(QStringLiteral("previewPdfButton"), QStringLiteral("👁  Preview PDF"), QStringLiteral("preview"));
            entry(QStringLiteral("sharePdfButton"), QStringLiteral("⇪  Share PDF"), QStringLiteral("share"));
            layout->addStretch();
            BottomSheet::Options options;
            options.initial = 0.3;
            options.minimum = 0.2;
            const QVariant choice = co_await BottomSheet::open(this, sheet, options);
            if (self && choice.toString() == QLatin1String("preview")) {
                Navigator::push(new InvoicePreviewScreen(result.bytes, StockReportPdfService::fileName,
                                                         QStringLiteral("Stock Report"), std::nullopt, std::nullopt,
                                                         QStringLiteral("Stock Report")));
            } else if (choice.toString() == QLatin1String("share")) {
                const QStringList paths{result.filePath};
                co_await DocumentSharing::shareFiles(paths);
            }
        }
    } catch (...) {
        if (self)
            MessageBar::show(this, QStringLiteral("PDF error: ") + ErrorText::of(std::current_exception()));
    }
    if (self)
        _setExporting(false);
}
