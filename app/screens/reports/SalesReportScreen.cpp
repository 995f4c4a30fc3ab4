/*
 * Shows the sales of a chosen period and exports them as a PDF. The choice lives in m_type and
 * m_custom; the LiveQuery's loader reads them when it runs, so they are set before a load is asked
 * for. Its changed signal leads to _redraw(), which replaces the whole body with a loading panel,
 * an error panel or a newly built page, so the page's widgets are never updated in place. The
 * export runs apart from this through m_runner and counts as busy until its sheet closes.
 */
#include "SalesReportScreen.h"

#include "SalesBarChart.h"
#include "documents/PdfJob.h"
#include "documents/SalesReportPdfService.h"
#include "screens/documents/ReportPdfSheet.h"
#include "services/team/TeamService.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "utils/CurrencyFormat.h"
#include "utils/ErrorText.h"
#include "utils/IstTime.h"
#include "services/core/LiveQuery.h"
#include "widgets/ActionRunner.h"
#include "widgets/HeldChoice.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/ScrollPage.h"
#include "widgets/Text.h"
#include "widgets/UiParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <memory>

namespace {
// Bound as references, so no colour is copied while the program's static objects are still being
// set up.
const QColor &kGreen = AppColors::success;
const QColor &kRed = AppColors::loss;
const QColor &kAmber = AppColors::partialInk;

// The same test as in SalesReportData::load(), where it keeps the profit out of the request; the
// two must agree, or the screen would show the filled-in 0 as a real profit.
bool hidesSensitiveData()
{
    const std::optional<TeamContext> context = TeamService::currentContext();
    return context && context->hideSensitiveData;
}

QLabel *heading(const QString &text, QWidget *parent)
{
    return Text::label(text, 16, QFont::Bold, AppColors::darkText, parent);
}

// A label at the left and its value at the right; the value is named after the label.
QWidget *metricRow(QWidget *parent, const QString &label, const QString &value, const QColor &colour = AppColors::darkText)
{
    // The label takes all the spare width, which pushes the value to the right edge.
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->addWidget(Text::label(label, 14, QFont::Normal, AppColors::mutedText, row), 1);
    QLabel *text = Text::label(value, 14, QFont::DemiBold, colour, row, label);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(text);
    return row;
}
} // namespace

SalesReportScreen::SalesReportScreen(QWidget *parent)
    : QWidget(parent)
    , m_runner(new ActionRunner(this))
    , m_report(new LiveQuery<SalesReport>(
          [this] { return SalesReportData::load(m_type, m_custom); }, {}, this))
{
    // Connected before the first load at the end of the constructor, so its result can't be
    // missed.
    connect(m_report, &LiveQueryBase::changed, this, &SalesReportScreen::_redraw);
    setObjectName(QStringLiteral("salesReportScreen"));
    AppStyle::mark(this, AppStyle::Page);
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(0);
    ScreenTopBar *bar = UiParts::appBar(this, QStringLiteral("Sales Report"), [this] { Navigator::pop(this); });
    // Reloads behind the figures on show, as pulling the list down does.
    QPushButton *reload = bar->addAction(QStringLiteral("⟳"), QStringLiteral("Reload"), QStringLiteral("reloadButton"));
    connect(reload, &QPushButton::clicked, this, [this] { _loadReport(); });
    const ReportPdfSheet::ExportControls exporting = ReportPdfSheet::addExportAction(bar, [this] { _exportPdf(); });
    m_exportButton = exporting.button;
    m_exportBusy = exporting.busy;
    m_outer->addWidget(bar);

    m_runner->setFailureText([](std::exception_ptr failure) { return QStringLiteral("PDF error: ") + ErrorText::of(failure); });
    // Runs at the start and at the end of a job. Closing the progress here covers the endings that
    // never reach the success handler in _exportPdf(), such as a failure.
    m_runner->setBusyChanged([this](bool busy) {
        if (!busy)
            m_progress.end(); // made, failed or cancelled
        _showExporting();
    });
    // Fills the body first, then starts the load. Both need what was set up above: _redraw() adds
    // to m_outer, and the load reports back through the connection.
    _redraw();
    _loadReport();
}

SalesReportScreen::~SalesReportScreen() = default;

// Loads the same period again through refresh(); a change of period goes through _selectRange()
// and reload() instead.
QCoro::Task<void> SalesReportScreen::_loadReport()
{
    return m_report->refresh();
}

QCoro::Task<void> SalesReportScreen::_selectRange(SalesRangeType type)
{
    // Both fields are settled before reload(), whose loader reads them. A preset drops the custom
    // range, so the picker no longer opens with it; for the custom type the caller must have set
    // m_custom beforehand, as _pickCustomRange() does.
    m_type = type;
    if (type != SalesRangeType::custom)
        m_custom.reset();
    return m_report->reload();
}

bool SalesReportScreen::isLoading() const
{
    return m_report->isLoading();
}

bool SalesReportScreen::hasLoadsRunning() const
{
    // Compares two counters, so 3 loads started and 2 settled means one is still under way.
    return m_report->loadsSettled() < m_report->loadsStarted();
}

// The query holds a single SalesReport, not a list, despite the name rows(). The page is built
// from it only after _redraw() has ruled out loading and failure.
const SalesReport &SalesReportScreen::report() const
{
    return m_report->rows();
}

std::optional<QString> SalesReportScreen::loadFailure() const
{
    return m_report->isFailed() ? std::optional(m_report->failure()) : std::nullopt;
}

QCoro::Task<void> SalesReportScreen::_pickCustomRange()
{
    // Today by India time, like the days of the report; the computer's own date could be a day
    // off. The picker offers the year up to today and starts from the range chosen before, if
    // there is one.
    const QDate today = IstTime::now().date();
    auto picking = m_runner->load([this, today] { return DateRangePicker::pick(this, today.addYears(-1), today, m_custom); },
                                  [this](std::optional<DateRange> picked) {
                                      // Closing the picker without a choice leaves the period and
                                      // the figures as they are.
                                      if (!picked)
                                          return;
                                      // Checked before anything is stored, so a range that is too
                                      // long leaves the earlier choice in force.
                                      if (!SalesReportData::isWithinAYear(*picked)) {
                                          MessageBar::show(this, QStringLiteral("Custom date range cannot exceed 1 year"));
                                          return;
                                      }
                                      // Has to come first: without a range the custom type would
                                      // load the last 30 days.
                                      m_custom = picked;
                                      _selectRange(SalesRangeType::custom);
                                  });
    co_await picking;
}

// The days for the PDF, worked out here from the calendar while the figures on screen use
// SalesReportData::period(). The steps back of 0, 6 and 29 days must stay the same in both, or the
// export would cover other days than the screen. On 30 January "Last 7 Days" gives the 24th to the
// 30th.
DateRange SalesReportScreen::_currentDateRange() const
{
    if (m_type == SalesRangeType::custom && m_custom)
        return *m_custom;
    const QDate today = IstTime::now().date();
    const int daysBefore = m_type == SalesRangeType::today ? 0 : m_type == SalesRangeType::last7Days ? 6 : 29;
    return {today.addDays(-daysBefore), today};
}

QString SalesReportScreen::_rangeLabel() const
{
    return SalesReportData::rangeLabel(m_type, m_custom);
}

// An export has two stretches: the runner is busy while the PDF is made, and m_offering is set
// while the finished file is on offer. Testing just one would free the button halfway.
bool SalesReportScreen::isExporting() const
{
    return m_runner->isBusy() || m_offering;
}

void SalesReportScreen::_showExporting()
{
    // The button and the busy sign take turns, so exactly one of the two is meant to be visible.
    // Call this after each change to m_offering; the runner's own changes get here through
    // setBusyChanged.
    const bool exporting = isExporting();
    m_exportButton->setEnabled(!exporting);
    m_exportButton->setVisible(!exporting);
    m_exportBusy->setVisible(exporting);
}

QCoro::Task<void> SalesReportScreen::_exportPdf()
{
    // A second call during either stretch ends here, before it can open another progress sheet.
    if (isExporting())
        co_return;
    // Range and label are taken now and copied into the handlers, so choosing another period while
    // the PDF is being made can't put the wrong label on it.
    const DateRange range = _currentDateRange();
    const QString label = _rangeLabel();
    const std::shared_ptr<PdfJob> job = m_progress.start(this, QStringLiteral("salesReportProgressSheet"));
    // Shared by the two handlers below: the first fills it in, the second reads it. Shared
    // ownership keeps it alive for whichever of them finishes last.
    auto pdf = std::make_shared<SalesReportPdfResult>();
    auto acting = m_runner->run(
        [pdf, range, label, job]() -> QCoro::Task<QString> {
            auto making = SalesReportPdfService::generateSalesReportPdf(range.start, range.end, label, job);
            *pdf = co_await std::move(making);
            co_return QString();
        },
        [this, pdf, label] {
            // The progress sheet is closed before the export sheet is offered, so the two don't
            // stand on top of each other.
            m_progress.end();
            if (pdf->bytes.isEmpty())
                return; // cancelled
            // The export stays busy while the sheet is open.
            m_offering = true;
            // Called with m_offering already set, so the button stays away when the runner stops
            // being busy.
            _showExporting();
            const ReportPdf offered{pdf->bytes, pdf->fileName, pdf->filePath, label, QStringLiteral("Sales Report")};
            // The handler passed in frees the button when the sheet is done with. m_offering is
            // set before the call, not after it, so that a handler running early is not
            // overwritten.
            const bool shown = ReportPdfSheet::offer(m_runner, QStringLiteral("salesReportExportSheet"), offered, [this] {
                m_offering = false;
                _showExporting();
            });
            // No sheet was opened, so the flag is taken back here; otherwise the export button
            // would stay hidden for the life of the screen.
            if (!shown) {
                m_offering = false;
                _showExporting();
            }
        });
    co_await acting;
}


void SalesReportScreen::_redraw()
{
    // The old body may hold the chip or button whose click got here: it goes once that is over.
    if (m_body) {
        // Hidden at once, because deleteLater() leaves the old body in existence until control is
        // back in the event loop, and it would otherwise show beside the new one.
        m_body->hide();
        m_outer->removeWidget(m_body);
        m_body->deleteLater();
    }
    // Loading is tested before failure, so a retry shows the loading panel instead of the error it
    // is meant to replace.
    if (isLoading()) {
        m_body = UiParts::loadingPanel(this);
        m_body->setObjectName(QStringLiteral("salesReportLoading"));
    } else if (m_report->isFailed()) {
        // Retrying selects the current type again, which keeps m_custom for a custom range and
        // starts a full reload.
        m_body = UiParts::errorPanel(this, m_report->failure(), [this] { _selectRange(m_type); });
        m_body->setObjectName(QStringLiteral("salesReportError"));
    } else {
        m_body = _page();
    }
    m_outer->addWidget(m_body, 1);
}

// Built anew for each redraw from the report as it stands. The parts are appended in the order
// they appear, and the stretch at the end keeps a short page at the top.
QWidget *SalesReportScreen::_page()
{
    auto *page = new ScrollPage(
        {.background = AppColors::background, .margins = QMargins(20, 16, 20, 20), .spacing = 12, .maxColumnWidth = 900},
        this);
    page->setObjectName(QStringLiteral("salesReportPage"));
    QWidget *column = page->column();
    QVBoxLayout *layout = page->columnLayout();

    QLabel *intro = Text::label(QStringLiteral("Track sales and profit with date-based filters."), 13, QFont::Normal,
                                AppColors::mutedText, column);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    QFrame *hero = UiParts::card(column);
    hero->setObjectName(QStringLiteral("heroSalesCard"));
    // The label comes from the current choice, the total below it from the loaded report; they
    // match because the page is built only when no load holds the loading panel.
    hero->layout()->addWidget(Text::label(_rangeLabel(), 13, QFont::DemiBold, AppColors::brand, hero, QStringLiteral("rangeLabel")));
    hero->layout()->addWidget(Text::label(CurrencyFormat::format(report().totalSales), 28, QFont::Bold,
                                          AppColors::darkText, hero, QStringLiteral("heroTotal")));
    hero->layout()->addWidget(
        Text::label(QStringLiteral("Net sales for the selected period"), 13, QFont::Normal, AppColors::mutedText, hero));
    layout->addWidget(hero);

    layout->addWidget(_rangeChips(column));
    _addTrend(column, layout);
    _addSnapshot(column, layout);
    _addNotes(column, layout);
    layout->addStretch();
    return page;
}

// A single row that scrolls sideways when the window is too narrow for the chips. The selected one
// is read from m_type at build time, so the redraw after a load is what moves the mark.
QWidget *SalesReportScreen::_rangeChips(QWidget *column)
{
    auto *chips = new QScrollArea(column);
    chips->setFrameShape(QFrame::NoFrame);
    chips->setWidgetResizable(true);
    chips->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AppStyle::mark(chips, AppStyle::Transparent);
    auto *chipRow = new QWidget;
    AppStyle::mark(chipRow, AppStyle::Transparent);
    auto *chipLayout = new QHBoxLayout(chipRow);
    chipLayout->setContentsMargins(0, 0, 0, 0);
    chipLayout->setSpacing(8);
    // Captures the local row and layout by reference and is used only within this function. onTap
    // is copied into the button's handler, since it has to live as long as the button.
    const auto chip = [&](const QString &name, const QString &text, bool selected, std::function<void()> onTap) {
        auto *button = new QPushButton(text, chipRow);
        button->setObjectName(name);
        AppStyle::mark(button, AppStyle::Chip);
        button->setMinimumHeight(34);
        // The choice shows once it is in force.
        HeldChoice::hold(button, selected, [onTap](bool) { onTap(); });
        chipLayout->addWidget(button);
    };
    chip(QStringLiteral("todayChip"), QStringLiteral("Today"), m_type == SalesRangeType::today,
         [this] { _selectRange(SalesRangeType::today); });
    chip(QStringLiteral("last7DaysChip"), QStringLiteral("Last 7 Days"), m_type == SalesRangeType::last7Days,
         [this] { _selectRange(SalesRangeType::last7Days); });
    chip(QStringLiteral("last30DaysChip"), QStringLiteral("Last 30 Days"), m_type == SalesRangeType::last30Days,
         [this] { _selectRange(SalesRangeType::last30Days); });
    const bool custom = m_type == SalesRangeType::custom;
    // The text tells whether a custom range is in force. Tapping the chip opens the picker in both
    // cases, so a chosen range can be replaced directly.
    chip(QStringLiteral("customRangeChip"), custom ? QStringLiteral("Custom Selected") : QStringLiteral("Custom Range"),
         custom, [this] { _pickCustomRange(); });
    chipLayout->addStretch();
    chips->setWidget(chipRow);
    // A scroll area doesn't shrink to its content, so the height is set from the chips, with 4
    // pixels to spare. It must be measured after the chips have been added.
    chips->setFixedHeight(chipRow->sizeHint().height() + 4);
    return chips;
}

void SalesReportScreen::_addTrend(QWidget *column, QVBoxLayout *layout)
{
    layout->addWidget(heading(QStringLiteral("Sales Trend"), column));
    QFrame *trend = UiParts::card(column);
    trend->setObjectName(QStringLiteral("dailySalesCard"));
    trend->layout()->addWidget(Text::label(QStringLiteral("Daily Sales"), 15, QFont::Bold, AppColors::darkText, trend));
    trend->layout()->addWidget(
        Text::label(QStringLiteral("Graph of sales for the selected period"), 13, QFont::Normal, AppColors::mutedText, trend));
    auto *chartArea = new QScrollArea(trend);
    chartArea->setObjectName(QStringLiteral("salesChartArea"));
    chartArea->setFrameShape(QFrame::NoFrame);
    chartArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The chart is stretched to fill a wide area but never goes below its own minimum width. That
    // minimum is what brings up sideways scrolling: 30 days need 1310 pixels.
    chartArea->setWidgetResizable(true);
    AppStyle::mark(chartArea, AppStyle::Transparent);
    // Made without a parent, as setWidget() on the next line takes ownership.
    auto *chart = new SalesBarChart(report().points);
    chartArea->setWidget(chart);
    // The card's white shows through behind the bars.
    chartArea->viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), which turns this property on for the widget it is given.
    chart->setAutoFillBackground(false);
    chartArea->setFixedHeight(260);
    // The latest days are the ones looked for: the chart shows its end until the user scrolls.
    QScrollBar *across = chartArea->horizontalScrollBar();
    // The range is not known until the layout has run and changes again with the window's width,
    // so the jump to the end is repeated on each change instead of made once here.
    connect(across, &QScrollBar::rangeChanged, across, [across](int, int maximum) {
        if (!across->property("scrolledByUser").toBool())
            across->setValue(maximum);
    });
    // actionTriggered comes from the user's scrolling and not from setValue(), so the jump above
    // doesn't switch itself off. The mark sits on this scroll bar; a redraw makes a new one, which
    // starts at the end again.
    connect(across, &QScrollBar::actionTriggered, across, [across] { across->setProperty("scrolledByUser", true); });
    trend->layout()->addWidget(chartArea);
    layout->addWidget(trend);
}

void SalesReportScreen::_addSnapshot(QWidget *column, QVBoxLayout *layout)
{
    const bool hide = hidesSensitiveData();
    const bool tax = report().taxEnabled;
    layout->addWidget(heading(QStringLiteral("Performance Snapshot"), column));
    QFrame *snapshot = UiParts::card(column);
    snapshot->setObjectName(QStringLiteral("snapshotCard"));
    // Turned off by the first row, so each later row puts a divider above itself. Rows can then be
    // left out by the tax switch without leaving two lines together.
    bool first = true;
    const auto row = [&](const QString &label, const QString &value, const QColor &colour = AppColors::darkText) {
        if (!first)
            snapshot->layout()->addWidget(UiParts::divider(snapshot));
        first = false;
        snapshot->layout()->addWidget(metricRow(snapshot, label, value, colour));
    };
    // Tests the permission, not the amount, because a withheld profit arrives as 0. A real profit
    // of 0 is shown in green.
    const auto profitRow = [&](const QString &label, double amount) {
        if (hide)
            row(label, QStringLiteral("Hidden"), AppColors::mutedText);
        else
            row(label, CurrencyFormat::format(amount), amount < 0 ? kRed : kGreen);
    };
    row(QStringLiteral("Total Sales"), CurrencyFormat::format(report().totalSales));
    // taxEnabled came with the figures in the same load, so the rows fit the report on show even
    // if the setting has changed since.
    if (tax) {
        row(QStringLiteral("GST Sales"), CurrencyFormat::format(report().gstSales));
        row(QStringLiteral("Non-GST Sales"), CurrencyFormat::format(report().nonGstSales));
        row(QStringLiteral("Tax Collected"), CurrencyFormat::format(report().taxCollected), kAmber);
    }
    row(QStringLiteral("Invoices"), QString::number(report().invoiceCount));
    profitRow(QStringLiteral("Profit"), report().profit);
    row(QStringLiteral("Avg Daily Sales"), CurrencyFormat::format(report().averageSales));
    // The averages come ready from the report and are not divided here.
    if (tax)
        row(QStringLiteral("Avg Daily Tax"), CurrencyFormat::format(report().averageTax), kAmber);
    profitRow(QStringLiteral("Avg Daily Profit"), report().averageProfit);
    layout->addWidget(snapshot);
}

void SalesReportScreen::_addNotes(QWidget *column, QVBoxLayout *layout)
{
    // The same flag as in _addSnapshot(), so the note speaks of GST exactly when the tax rows are
    // shown above it.
    const bool tax = report().taxEnabled;
    layout->addWidget(heading(QStringLiteral("Report Notes"), column));
    QFrame *notes = UiParts::card(column);
    QLabel *note = Text::label(
        tax ? QStringLiteral("This report includes GST invoices and non-GST bills. GST sales are shown net of tax, "
                             "non-GST sales are shown at bill value, and tax collected is shown separately.")
            : QStringLiteral("This report includes all simple invoices for the selected period. Tax is disabled for this "
                             "business."),
        13, QFont::Normal, AppColors::mutedText, notes, QStringLiteral("reportNote"));
    // Without wrapping, the long sentence would force the page to its full width on one line.
    note->setWordWrap(true);
    notes->layout()->addWidget(note);
    layout->addWidget(notes);
}
