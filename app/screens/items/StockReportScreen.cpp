/*
 * Shows stock totals above a list of item cards that grows as the user scrolls, and exports the
 * report as a PDF. One LiveQuery holds the Report: a reload reads the totals and the first page
 * together, and _loadMoreItems extends the same Report with later pages. Changes arrive in
 * _onReportChanged, which compares the query with m_shown, the state last drawn, and either
 * appends the new cards or rebuilds the page. An export passes through m_runner and then a sheet,
 * and m_offering carries the busy state from the one to the other.
 */
#include "StockReportScreen.h"

#include "documents/PdfJob.h"
#include "documents/StockReportPdfService.h"
#include "screens/documents/ReportPdfSheet.h"
#include "theme/AppStyle.h"
#include "widgets/UiParts.h"
#include "services/core/LiveQuery.h"
#include "services/team/TeamService.h"
#include "utils/CurrencyFormat.h"
#include "utils/ErrorText.h"
#include "utils/NumberText.h"
#include "widgets/ActionRunner.h"
#include "widgets/CircularProgressIndicator.h"
#include "widgets/Navigator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

// The figures and the rows read so far, and whether more follow.
struct StockReportScreen::Report {
    // Later pages are appended to the rows in here, so they hold everything read so far and not
    // just the first page.
    StockReportOpening opening;
    bool hasMore = false;
};

namespace {

bool hidesSensitiveData()
{
    // Asked again at each redraw and each append, so a changed setting shows when cards are next
    // built. Without a team context nothing is hidden.
    const std::optional<TeamContext> context = TeamService::currentContext();
    return context && context->hideSensitiveData;
}

// A caption over a count.
QFrame *statCard(QWidget *parent, const QString &name, const QString &caption, qint64 count, AppStyle::Look colour)
{
    QFrame *card = UiParts::card(parent);
    card->setObjectName(name);
    card->layout()->addWidget(UiParts::muted(caption, card));
    QLabel *value = UiParts::text(QString::number(count), card, 16, true, colour);
    // The count has the same object name in every stat card; the card's own name tells them apart.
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
    // The caption doubles as the object name of the value, so rewording a caption also changes the
    // name the value is found by.
    text->setObjectName(label);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    text->setWordWrap(false);
    layout->addWidget(text);
    return row;
}
} // namespace

StockReportScreen::StockReportScreen(QWidget *parent)
    : QWidget(parent)
    , m_runner(new ActionRunner(this))
    , m_report(new LiveQuery<Report>(
          []() -> QCoro::Task<Report> {
              // The opening read answers its own failures: the figures still show when the list cannot.
              Report report;
              auto opening = StockReportService::open(pageSize);
              report.opening = co_await std::move(opening);
              // A full page is taken as a sign that another may follow. If the rows end exactly on
              // a page boundary, one further read returns 0 rows and ends the paging. A list that
              // failed claims no more, so scrolling does not try to extend it.
              report.hasMore = !report.opening.listError && report.opening.rows.size() >= pageSize;
              co_return report;
          },
          {LiveTable::Items}, this))
{
    connect(m_report, &LiveQueryBase::changed, this, &StockReportScreen::_onReportChanged);
    setObjectName(QStringLiteral("stockReportScreen"));
    AppStyle::mark(this, AppStyle::Page);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    ScreenTopBar *bar = UiParts::appBar(this, QStringLiteral("Stock Report"), [this] { Navigator::pop(this); });
    // Reloading by hand, as pulling the page down does.
    QPushButton *reload = bar->addAction(QStringLiteral("⟳"), QStringLiteral("Reload"), QStringLiteral("reloadButton"));
    // A press during a running load is dropped, so it does not start a second one.
    connect(reload, &QPushButton::clicked, this, [this] {
        if (!isLoading())
            _loadReport();
    });
    const ReportPdfSheet::ExportControls exporting = ReportPdfSheet::addExportAction(bar, [this] { _exportPdf(); });
    m_exportButton = exporting.button;
    m_exportBusy = exporting.busy;
    outer->addWidget(bar);

    auto *host = new QWidget(this);
    m_stack = new QStackedLayout(host);
    // The loading panel and the scroll area live as long as the screen, and the stack switches
    // between them; only the page inside the scroll area is replaced.
    m_loadingPanel = UiParts::loadingPanel(host);
    m_stack->addWidget(m_loadingPanel);
    m_scroll = new QScrollArea(host);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    AppStyle::mark(m_scroll, AppStyle::WarmScroll);
    m_stack->addWidget(m_scroll);
    outer->addWidget(host, 1);
    // Only the user's scrolling reads further pages; a page that grew does not.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _onScroll(); });

    m_runner->setFailureText([](std::exception_ptr failure) { return QStringLiteral("PDF error: ") + ErrorText::of(failure); });
    // Closing the progress here covers the runs that produce no PDF. After a successful run, the
    // callback in _exportPdf calls end() as well.
    m_runner->setBusyChanged([this](bool busy) {
        if (!busy)
            m_progress.end(); // made, failed or cancelled
        _showExporting();
    });
    // The stack, the loading panel and the scroll area must be set by now, as _redraw uses them
    // without a check.
    _redraw();
    _loadReport();
}

StockReportScreen::~StockReportScreen() = default;

bool StockReportScreen::isLoading() const
{
    return m_report->isLoading();
}

bool StockReportScreen::isLoadingMore() const
{
    return m_report->isExtending();
}

bool StockReportScreen::hasMore() const
{
    // Before the first load the answer is true, meaning unknown. Callers that want to read on must
    // therefore check isLoading() too.
    return !m_report->hasLoaded() || m_report->rows().hasMore;
}

int StockReportScreen::offset() const
{
    // A reload starts again at the first page, hence 0 while it runs. Otherwise the count of rows
    // held is also the position of the next page: after 70 rows the next read starts at 70.
    return isLoading() ? 0 : int(rows().size());
}

const StockReportScreen::Summary &StockReportScreen::summary() const
{
    return m_report->rows().opening.summary;
}

const QList<StockReportScreen::Row> &StockReportScreen::rows() const
{
    return m_report->rows().opening.rows;
}

std::optional<QString> StockReportScreen::listError() const
{
    // There are two ways to fail: the whole query, or just the list inside an opening read that
    // still brought its totals. The first is asked first, since then the Report holds no news.
    if (m_report->isFailed())
        return m_report->failure();
    return m_report->rows().opening.listError;
}

QCoro::Task<void> StockReportScreen::_loadReport()
{
    return m_report->reload();
}

QCoro::Task<void> StockReportScreen::_loadMoreItems()
{
    // Two extensions at once would start from the same offset and append the same rows twice.
    if (isLoadingMore() || !hasMore() || isLoading())
        co_return;
    // Shown at once, without waiting for the query to signal; _onReportChanged sets it again from
    // isLoadingMore(). It is null until a page has been drawn.
    if (m_moreMark)
        m_moreMark->show();
    // Fixed before the request and captured by value, so the request keeps the position it was
    // made for.
    const int offset = int(rows().size());
    // A reload that runs meanwhile keeps its own first page; a failure is quiet: the next
    // scroll near the end tries again.
    auto reading = m_report->extend([offset] { return StockReportService::itemsPage(offset, pageSize); },
                                    [](Report &report, QList<Row> part) {
                                        // Only the rows and hasMore change here. Summary and
                                        // listError stay as they were, which lets _onReportChanged
                                        // recognise the result as a continuation and keep the
                                        // cards already drawn.
                                        report.opening.rows += part;
                                        report.hasMore = part.size() >= pageSize;
                                    });
    co_await reading;
}

void StockReportScreen::_onReportChanged()
{
    const QList<Row> &now = rows();
    // The new state continues the drawn one if the totals and the error are equal and the drawn
    // rows are a prefix of the current ones. With A, B drawn, A, B, C, D leads to C and D being
    // appended, while B, C, D differs at the first row and leads to a redraw. The size test must
    // stand before std::equal, which reads as many rows from the current list as were drawn.
    const bool follows = m_list && m_report->state() == LiveQueryBase::State::loaded && summary() == m_shown.summary
                         && listError() == m_shown.listError && now.size() >= m_shown.rows.size()
                         && std::equal(m_shown.rows.cbegin(), m_shown.rows.cend(), now.cbegin());
    if (!follows) {
        _redraw();
        return;
    }
    const QList<Row> part = now.mid(m_shown.rows.size());
    // Has to move on together with the cards; with the old rows left here, the next change would
    // append the same part again.
    m_shown.rows = now;
    _appendCards(part);
    // Runs for an empty part too, so a change that brought no rows still updates the mark.
    if (m_moreMark)
        m_moreMark->setVisible(isLoadingMore());
}

void StockReportScreen::_onScroll()
{
    if (isLoadingMore() || !hasMore() || isLoading())
        return;
    // The next page is asked for within 300 of the end: with a maximum of 1000, a value of 700
    // reads on and 699 does not.
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // A range of 0 is a page whose layout has not run yet, not a page scrolled to its end.
    if (bar->maximum() > 0 && bar->value() >= bar->maximum() - 300)
        _loadMoreItems();
}

void StockReportScreen::_redraw()
{
    // The old page stays in the scroll area behind the loading panel, and m_shown keeps its
    // contents. Since m_list is null from here on, the next change after loading cannot pass as a
    // continuation and builds a new page.
    if (isLoading()) {
        m_list = nullptr; // the cards shown before are not added to
        m_stack->setCurrentWidget(m_loadingPanel);
        return;
    }
    // One snapshot serves this whole draw and the comparison in _onReportChanged, so the two
    // cannot disagree about what is on the page.
    m_shown = {summary(), rows(), listError()};
    const Summary &figures = m_shown.summary;
    const bool hide = hidesSensitiveData();
    // Made without a parent, as setWidget below takes ownership of it.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("stockReportPage"));
    AppStyle::mark(page, AppStyle::Transparent);
    m_column = new QVBoxLayout(page);
    m_column->setContentsMargins(20, 16, 20, 20);
    m_column->setSpacing(12);

    m_column->addWidget(UiParts::muted(QStringLiteral("Review stock value, inventory count, and item-wise stock summary."), page));

    auto *hero = new QFrame(page);
    hero->setObjectName(QStringLiteral("heroStockCard"));
    auto *heroLayout = new QVBoxLayout(hero);
    heroLayout->setContentsMargins(20, 18, 20, 18);
    heroLayout->addWidget(UiParts::text(QStringLiteral("Total Stock Value"), hero, 10, false, AppStyle::HeroCaption));
    // The total keeps its place and reads "Hidden", whereas the item cards leave their money rows
    // out altogether.
    QLabel *total = UiParts::text(hide ? QStringLiteral("Hidden") : CurrencyFormat::format(figures.totalStockValue), hero,
                                  22, true, AppStyle::HeroValue);
    total->setObjectName(QStringLiteral("totalStockValue"));
    heroLayout->addWidget(total);
    heroLayout->addWidget(UiParts::text(QStringLiteral("Based on open batch valuation"), hero, 9, false, AppStyle::HeroNote));
    m_column->addWidget(hero);

    m_column->addWidget(UiParts::text(QStringLiteral("Inventory Snapshot"), page, 12, true));
    auto *pair = new QHBoxLayout;
    pair->setSpacing(12);
    pair->addWidget(statCard(page, QStringLiteral("totalItemsCard"), QStringLiteral("Total Items"), figures.totalItems, {}), 1);
    pair->addWidget(statCard(page, QStringLiteral("inStockCard"), QStringLiteral("In Stock"), figures.inStock, AppStyle::Success), 1);
    m_column->addLayout(pair);
    m_column->addWidget(statCard(page, QStringLiteral("outOfStockCard"), QStringLiteral("Out of Stock"), figures.outOfStock, AppStyle::AlarmText));

    m_column->addWidget(UiParts::text(QStringLiteral("Item-wise Stock"), page, 12, true));
    // A layout of its own inside the column, so cards appended later land above the loading mark
    // and the stretch.
    m_list = new QVBoxLayout;
    m_list->setSpacing(10);
    m_column->addLayout(m_list);
    // The error is tested before emptiness, or a failed read without rows would be reported as
    // having no items. The totals above are shown in either case.
    if (m_shown.listError) {
        QFrame *card = UiParts::card(page);
        card->setObjectName(QStringLiteral("listErrorCard"));
        card->layout()->addWidget(UiParts::text(QStringLiteral("The items could not be loaded."), card, 10, true));
        card->layout()->addWidget(UiParts::muted(*m_shown.listError, card));
        auto *retry = new QPushButton(QStringLiteral("Retry"), card);
        retry->setObjectName(QStringLiteral("retryButton"));
        AppStyle::mark(retry, AppStyle::OutlinedButton);
        connect(retry, &QPushButton::clicked, this, [this] { _loadReport(); });
        card->layout()->addWidget(retry);
        m_list->addWidget(card);
    } else if (m_shown.rows.isEmpty()) {
        QFrame *card = UiParts::card(page);
        card->setObjectName(QStringLiteral("noItemsCard"));
        card->layout()->addWidget(UiParts::muted(QStringLiteral("No items found"), card));
        m_list->addWidget(card);
    }
    auto *more = new QWidget(page);
    auto *moreLayout = new QHBoxLayout(more);
    moreLayout->addWidget(new CircularProgressIndicator(more), 0, Qt::AlignCenter);
    more->setObjectName(QStringLiteral("loadingMoreMark"));
    // Taken from the query, so a redraw in the middle of an extension keeps the mark visible.
    more->setVisible(isLoadingMore());
    m_moreMark = more;
    m_column->addWidget(more);
    m_column->addStretch();

    // Must come before _appendCards: _card takes its parent from the scroll area, and would
    // otherwise attach the new cards to the old page.
    m_scroll->setWidget(page); // deletes the page shown before
    _appendCards(m_shown.rows);
    m_stack->setCurrentWidget(m_scroll);
}

void StockReportScreen::_appendCards(const QList<Row> &rows)
{
    // Null while a load is shown: there is no current list to add to.
    if (!m_list)
        return;
    const bool hide = hidesSensitiveData();
    QWidget *page = m_scroll->widget();
    for (const Row &row : rows)
        m_list->addWidget(_card(row, hide));
    // The page takes the height its added cards need, on which the scroll range depends.
    if (page)
        page->adjustSize();
}

QWidget *StockReportScreen::_card(const Row &row, bool hide)
{
    QFrame *card = UiParts::card(m_scroll->widget());
    card->setObjectName(QStringLiteral("stockRowCard"));
    card->layout()->addWidget(
        UiParts::text(row.name.isEmpty() ? QStringLiteral("Unnamed Item") : row.name, card, 11, true));
    // Only a truly empty text becomes a dash; one made of blanks is shown as it is.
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

bool StockReportScreen::isExporting() const
{
    // An export has two stages: the runner is busy while the PDF is made, and m_offering holds
    // while the sheet is open. Looking at one alone would free the button halfway.
    return m_runner->isBusy() || m_offering;
}

void StockReportScreen::_showExporting()
{
    const bool exporting = isExporting();
    m_exportButton->setEnabled(!exporting);
    m_exportButton->setVisible(!exporting);
    m_exportBusy->setVisible(exporting);
}

QCoro::Task<void> StockReportScreen::_exportPdf()
{
    // Covers both stages, so a second export cannot start while the sheet of the first is still
    // open.
    if (isExporting())
        co_return;
    const std::shared_ptr<PdfJob> job = m_progress.start(this, QStringLiteral("stockReportProgressSheet"));
    // The action answers with a QString, so the PDF travels beside it: both lambdas share this
    // object, the first fills it and the second reads it.
    auto pdf = std::make_shared<StockReportPdfResult>();
    auto acting = m_runner->run(
        [pdf, job]() -> QCoro::Task<QString> {
            // The captures belong to the lambda and not to the coroutine's frame, so the lambda
            // has to live until the PDF has been stored.
            auto making = StockReportPdfService::generateStockReportPdf(job);
            *pdf = co_await std::move(making);
            co_return QString();
        },
        [this, pdf] {
            // The progress is closed before the export sheet opens.
            m_progress.end();
            if (!pdf->bytes.isEmpty()) // empty: cancelled
                _offerPdf(*pdf);
        });
    co_await acting;
}


void StockReportScreen::_offerPdf(const StockReportPdfResult &pdf)
{
    const ReportPdf offered{pdf.bytes, StockReportPdfService::fileName, pdf.filePath, QStringLiteral("Stock Report"),
                            QStringLiteral("Stock Report")};
    // The export stays busy while the sheet is open.
    m_offering = true;
    // The flag is raised before the offer: set afterwards, it could overwrite the false of a sheet
    // that had already closed.
    _showExporting();
    const bool shown = ReportPdfSheet::offer(m_runner, QStringLiteral("stockReportExportSheet"), offered, [this] {
        m_offering = false;
        _showExporting();
    });
    // Without a sheet there is no closing to wait for, so the busy state is taken back here;
    // otherwise the export button would stay hidden.
    if (!shown) {
        m_offering = false;
        _showExporting();
    }
}
