/*
 * Loads the figures of a chosen period and draws the reports page from them. A choice of period is
 * first stored in m_period and, for a custom range, m_customRange; reload() then makes the query
 * call _readChosenPeriod(), which reads both. The answer comes back through the changed signal to
 * _redraw(), which rebuilds the whole body, period picker included. Each answer carries the period
 * and range it was read for, so the page takes its dates from the answer and not from the current
 * choice.
 */
#include "ReportsScreen.h"

#include "ReportTexts.h"
#include "ReportsSections.h"
#include "services/business/TaxPrefService.h"
#include "services/core/BusinessGateway.h"
#include "services/reports/ReportsService.h"
#include "services/team/TeamService.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "utils/AdaptiveLayout.h"
#include "utils/IstTime.h"
#include "services/core/LiveQuery.h"
#include "widgets/HeldChoice.h"
#include "widgets/Navigator.h"
#include "widgets/ScrollPage.h"
#include "widgets/Text.h"
#include "widgets/UiParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The tax switch, the balances and the period's profit and loss, read side by side.
QCoro::Task<ReportsScreen::Figures> readFigures(ReportPeriod period, ReportRange range)
{
    // Without a business neither the tax switch nor the stock can be read: say so at once.
    BusinessGateway::businessId();
    // All three reads are started before the first co_await, so they can overlap. Awaiting each
    // one where it is called would run them one after another.
    auto taxTask = TaxPrefService::isTaxEnabled();
    auto snapshotTask = ReportsService::getSnapshot();
    auto reportTask = ReportsService::getProfitLossReport(range.first, range.last);
    ReportsScreen::Figures figures{period, range};
    figures.taxEnabled = co_await std::move(taxTask);
    figures.snapshot = co_await std::move(snapshotTask);
    figures.report = co_await std::move(reportTask);
    co_return figures;
}

QString chipName(ReportPeriod period)
{
    return QStringLiteral("periodChip:") + ReportPeriods::label(period);
}

} // namespace

// The query's lambda looks at the chosen period each time it is called, so one query serves every
// period. No load is started here; that is left to showEvent() or to an earlier reload().
ReportsScreen::ReportsScreen(QWidget *parent)
    : QWidget(parent)
    , m_figures(new LiveQuery<Figures>([this] { return _readChosenPeriod(); }, {}, this))
{
    connect(m_figures, &LiveQueryBase::changed, this, &ReportsScreen::_redraw);
    setObjectName(QStringLiteral("ReportsScreen"));
    Text::fillBackground(this, AppColors::background);
    m_body = new QVBoxLayout(this);
    m_body->setContentsMargins(0, 0, 0, 0);
    _redraw();
}

// A show event can arrive many times in a widget's life. m_started limits the automatic load to
// the first, so coming back to the screen does not read everything again.
void ReportsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_started)
        reload();
}

QCoro::Task<void> ReportsScreen::reload()
{
    // Set here and not in showEvent(), so a reload asked for before the screen is first shown
    // counts as the first load and is not repeated.
    m_started = true;
    return m_figures->reload();
}

QCoro::Task<ReportsScreen::Figures> ReportsScreen::_readChosenPeriod() const
{
    // This is a plain function that returns readFigures()'s task. Period and range are worked out
    // now and passed by value, so a choice made while the load runs cannot mix into its figures.
    const ReportPeriod period = m_period;
    const std::optional<ReportRange> range =
        ReportPeriods::rangeFor(period, QDateTime::currentDateTimeUtc(), m_customRange ? m_customRange->start : QDate(),
                                m_customRange ? m_customRange->end : QDate());
    // rangeFor() may give no range; the load then goes on with a default ReportRange.
    return readFigures(period, range.value_or(ReportRange{}));
}

bool ReportsScreen::isLoading() const
{
    return m_figures->isLoading();
}

// The figures of an earlier period go with a failure: they must not stand under the newly
// chosen one.
std::optional<ReportsScreen::Figures> ReportsScreen::figures() const
{
    // Both tests are needed: the first rules out a screen that has loaded nothing yet, the second
    // drops older figures once a load has failed.
    return m_figures->hasLoaded() && !m_figures->isFailed() ? std::optional(m_figures->rows()) : std::nullopt;
}

std::optional<QString> ReportsScreen::failure() const
{
    if (!m_figures->isFailed())
        return std::nullopt;
    return QStringLiteral("Failed to load reports: ") + m_figures->failure();
}

QCoro::Task<void> ReportsScreen::selectPeriod(ReportPeriod period)
{
    // m_period is left alone here. It becomes Custom only in selectCustomRange(), once days have
    // been picked.
    if (period == ReportPeriod::Custom)
        return pickCustomRange();
    m_period = period;
    return reload();
}

QCoro::Task<void> ReportsScreen::selectCustomRange(DateRange range)
{
    // Both members must be set before reload(), because the query reads them when the load starts.
    // The range is kept when another period is chosen later, and the picker is handed it the next
    // time.
    m_period = ReportPeriod::Custom;
    m_customRange = range;
    return reload();
}

QCoro::Task<void> ReportsScreen::pickCustomRange()
{
    const QDate today = IstTime::now().date();
    // The days on offer run from 1 January two years back up to today in India: on 5 March 2026
    // that is 1 January 2024 to 5 March 2026.
    auto picking = DateRangePicker::pick(this, QDate(today.year() - 2, 1, 1), today, m_customRange);
    const std::optional<DateRange> picked = co_await std::move(picking);
    // The user may cancel, or the screen may be gone by the time the picker answers. Nothing has
    // been stored up to here, so leaving now keeps the earlier period and its figures.
    if (!picked || !Navigator::isMounted(this))
        co_return;
    auto loading = selectCustomRange(*picked);
    co_await std::move(loading);
}

QWidget *ReportsScreen::_periodPicker(QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *heading = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Period"), box);
    AppStyle::mark(title, AppStyle::SectionTitle);
    heading->addWidget(title);
    // The period is checked as well as the range, because m_customRange outlives a switch to
    // another period and its dates would then stand beside the wrong chip.
    if (m_period == ReportPeriod::Custom && m_customRange) {
        heading->addWidget(Text::label(ReportTexts::shortDate(m_customRange->start) + QStringLiteral(" \u2013 ")
                                           + ReportTexts::shortDate(m_customRange->end),
                                       13, QFont::DemiBold, AppColors::brand, box, QStringLiteral("customRangeText")));
    }
    heading->addStretch();
    auto *refresh = new QPushButton(QStringLiteral("\u27F3 Refresh"), box);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    refresh->setMinimumHeight(34);
    AppStyle::mark(refresh, AppStyle::Chip);
    connect(refresh, &QPushButton::clicked, this, [this] { reload(); });
    heading->addWidget(refresh);
    column->addLayout(heading);

    auto *chips = new QScrollArea(box);
    chips->setObjectName(QStringLiteral("periodChips"));
    chips->setFrameShape(QFrame::NoFrame);
    chips->setWidgetResizable(true);
    // The chips scroll sideways only; the fixed height set below leaves room for the row.
    chips->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AppStyle::mark(chips, AppStyle::Transparent);
    auto *strip = new QWidget;
    AppStyle::mark(strip, AppStyle::Transparent);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (ReportPeriod period : ReportPeriods::all()) {
        auto *chip = new QPushButton(ReportPeriods::label(period), strip);
        chip->setObjectName(chipName(period));
        chip->setMinimumHeight(34);
        AppStyle::mark(chip, AppStyle::Chip);
        // The callback ignores its flag and always goes through selectPeriod(), which opens the
        // date picker for the custom period and reads the others at once.
        HeldChoice::hold(chip, period == m_period, [this, period](bool) { selectPeriod(period); });
        row->addWidget(chip);
    }
    row->addStretch();
    // The strip has no parent until this call, which hands it to the scroll area. Its layout and
    // chips are in place first, so the size hint on the next line covers them: chips at least 34
    // high make the area at least 38 high.
    chips->setWidget(strip);
    chips->setFixedHeight(strip->sizeHint().height() + 4);
    column->addWidget(chips);
    return box;
}

void ReportsScreen::_redraw()
{
    UiParts::clear(m_body);
    // When this returns true the page below is not built, so the period picker is missing too
    // until the next redraw that gets past it.
    if (UiParts::addLoadState(m_body, this, isLoading(), failure(), [this] { reload(); }))
        return;
    // A reference into the query's rows, used only during this draw; the sections receive the
    // figures as arguments.
    const Figures &figures = m_figures->rows();
    const bool hidden = TeamService::figuresHidden();
    const double width = AdaptiveLayout::contentMaxWidth(this, 1280, 1040);
    auto *page = new ScrollPage({.background = AppColors::background, .margins = QMargins(24, 20, 24, 24), .spacing = 18,
                                 .maxColumnWidth = int(width), .contentName = QStringLiteral("reportsPage")},
                                this);
    QWidget *content = page->column();
    QVBoxLayout *column = page->columnLayout();
    m_body->addWidget(page);

    const auto muted = [content](const QString &text) {
        auto *label = new QLabel(text, content);
        label->setWordWrap(true);
        AppStyle::mark(label, AppStyle::Muted);
        return label;
    };
    if (AdaptiveLayout::isDesktopWide(this))
        column->addWidget(muted(QStringLiteral("Desktop analytics mode keeps high-level health signals visible while "
                                               "detailed reports stay one click away.")));
    column->addWidget(muted(QStringLiteral("Complete business overview \u2014 revenue, expenses, profit, and health.")));
    if (!hidden)
        column->addWidget(ReportsSections::netWorth(content, figures.snapshot));

    column->addWidget(_periodPicker(content));
    // The range holds instants, so they are moved to India time before the day is taken. 18:30 UTC
    // on 28 February 2026 is already midnight of 1 March there and shows as "01/03/2026".
    QLabel *periodLine = Text::label(ReportTexts::shortDate(IstTime::toIst(figures.range.first).date())
                                         + QStringLiteral(" \u2014 ")
                                         + ReportTexts::shortDate(IstTime::toIst(figures.range.last).date()),
                                     13, QFont::Normal, AppColors::mutedText, content, QStringLiteral("periodLine"));
    column->addWidget(periodLine);

    if (!hidden) {
        column->addWidget(ReportsSections::profitLoss(content, figures.report, figures.taxEnabled));
        // The section can be null, in which case nothing is added to the column;
        // revenueAllocation() below is handled the same way.
        if (QWidget *breakdown = ReportsSections::expenseBreakdown(content, figures.report))
            column->addWidget(breakdown);
        column->addWidget(ReportsSections::periodStats(content, figures.report));
    }
    // Drawn for everyone, unlike the sections around it, and handed the hidden flag so that it can
    // decide for itself what to show.
    column->addWidget(ReportsSections::businessSnapshot(content, figures.snapshot, figures.taxEnabled, hidden));
    if (!hidden) {
        if (QWidget *allocation = ReportsSections::revenueAllocation(content, figures.report))
            column->addWidget(allocation);
    }
    // The switch was read in the same load as the report, so this section and the profit and loss
    // above go by the same setting.
    if (figures.taxEnabled)
        column->addWidget(ReportsSections::gstSummary(content, figures.report));
    column->addWidget(ReportsSections::detailedReports(content));
    column->addStretch();
}
