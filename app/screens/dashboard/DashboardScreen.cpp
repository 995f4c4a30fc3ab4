/*
 * Draws the whole dashboard from one DashboardSnapshot and rebuilds it from scratch whenever
 * something changes. The live query's changed signal and the eye button both end in _redraw, which
 * picks the loading, failure or full view and has _header and _addContent fill it. Two separate
 * switches govern the figures: m_valuesShown masks them, while _figuresHidden leaves whole cards
 * out. Pages and the quick actions sheet open through m_runner, whose follow-up callback starts
 * the next load. The add button lives outside the layout, so it has to be placed and raised again
 * after each redraw and resize.
 */
#include "DashboardScreen.h"

#include "screens/dashboard/DashboardCards.h"
#include "screens/dashboard/DashboardText.h"
#include "screens/dashboard/QuickActionsSheet.h"
#include "screens/invoices/CreateInvoiceScreen.h"
#include "screens/invoices/DueInvoicesScreen.h"
#include "screens/invoices/InvoiceDetailScreen.h"
#include "screens/items/ItemsScreen.h"
#include "screens/items/LowStockItemsScreen.h"
#include "screens/parties/CustomersSuppliersScreen.h"
#include "screens/voice/VoiceToInvoice.h"
#include "services/core/LiveQuery.h"
#include "services/reports/DashboardService.h"
#include "services/team/TeamService.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "widgets/ActionRunner.h"
#include "widgets/AppGlyphs.h"
#include "widgets/IconButton.h"
#include "widgets/Navigator.h"
#include "widgets/PageSlot.h"
#include "widgets/ScrollPage.h"
#include "widgets/SectionHeader.h"
#include "widgets/Text.h"
#include "widgets/UiParts.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// Handed to the live query as the tables to watch. A figure that depends on a table not listed
// here changes only with the next load started for another reason, such as F5 or a closed page.
const QList<LiveTable> followedTables{LiveTable::Invoices, LiveTable::Items, LiveTable::PurchaseBills,
                                      LiveTable::AccountBalances};
// A reference, not a copy: copying a colour from another source file during static initialisation
// would depend on an order C++ does not fix.
const QColor &profitGreen = AppColors::success;
// Used for the button's fixed size and for its position. The style rule for QuickAddButton rounds
// this same size, so the two have to change together.
constexpr int addButtonSize = 56;
// Together with the button this takes 24 + 56 = 80 pixels from the bottom edge. The page's bottom
// margin of 96 exceeds that, so the last card can be scrolled clear of the button.
constexpr int addButtonMargin = 24;

// A section's screen pushed on its own: a title bar with the back arrow over the screen.
QWidget *titledPage(const QString &title, QWidget *body)
{
    // Made without a parent, because the caller passes the page straight on to _openThenReload,
    // which pushes it.
    auto *page = new QWidget;
    Text::fillBackground(page, AppColors::background);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(UiParts::appBar(page, title, [page] { Navigator::pop(page); }));
    body->setParent(page);
    // The stretch of 1 gives the body all the height the title bar leaves.
    layout->addWidget(body, 1);
    return page;
}

QPushButton *headerButton(const QString &glyph, const QString &name, const QString &tooltip, QWidget *parent)
{
    QPushButton *button = IconButton::glyphButton(glyph, name, tooltip, 40, parent);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// The order matters here: _redraw uses m_layout and m_addButton, so both must exist before its
// first call, and changed is connected before the first load so that its answer gets drawn. The
// Total Items card calls onNavigateToSection without checking it, so it must hold a function.
DashboardScreen::DashboardScreen(Navigate onNavigateToSection, QWidget *parent)
    : QWidget(parent)
    , m_navigate(std::move(onNavigateToSection))
    , m_snapshot(new LiveQuery<DashboardSnapshot>(&DashboardService::getSnapshot, followedTables, this, reloadPauseMs,
                                                  QStringLiteral("business_id")))
    , m_runner(new ActionRunner(this))
{
    connect(m_snapshot, &LiveQueryBase::changed, this, &DashboardScreen::_redraw);
    setObjectName(QStringLiteral("dashboardScreen"));
    Text::fillBackground(this, AppColors::background);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    // A direct child that is never added to m_layout, which lets it float over the content.
    // _placeAddButton gives it its position.
    m_addButton = new QPushButton(AppGlyphs::plus, this);
    m_addButton->setObjectName(QStringLiteral("quickActionsButton"));
    m_addButton->setToolTip(QStringLiteral("Quick Actions"));
    m_addButton->setCursor(Qt::PointingHandCursor);
    m_addButton->setFixedSize(addButtonSize, addButtonSize);
    IconButton::mark(m_addButton);
    // The round brand-coloured button floating over the page (its rule rounds 56 pixels).
    AppStyle::mark(m_addButton, AppStyle::QuickAddButton);
    connect(m_addButton, &QPushButton::clicked, this, [this] { _openQuickActions(); });

    auto *refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // Limits F5 to the times when focus is on this screen or one of its children. The default
    // context would react anywhere in the active window, including while another page is in use.
    refresh->setContext(Qt::WidgetWithChildrenShortcut);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle, and the result arrives through the changed signal.
    connect(refresh, &QShortcut::activated, this, [this] { _loadDashboard(); });

    // Draws once before loading, so the screen has content even before the query first reports a
    // change.
    _redraw();
    _loadDashboard();
}

bool DashboardScreen::isLoading() const
{
    return m_snapshot->isLoading();
}

// Empty until a load has succeeded, so a caller can tell "nothing read yet" from a business whose
// figures are all zero.
std::optional<DashboardSnapshot> DashboardScreen::snapshot() const
{
    return m_snapshot->hasLoaded() ? std::optional(m_snapshot->rows()) : std::nullopt;
}

std::optional<QString> DashboardScreen::errorText() const
{
    return m_snapshot->isFailed() ? std::optional(QStringLiteral("Failed to load dashboard")) : std::nullopt;
}

int DashboardScreen::loadsStarted() const
{
    return m_snapshot->loadsStarted();
}

int DashboardScreen::loadsSettled() const
{
    return m_snapshot->loadsSettled();
}

bool DashboardScreen::isReloadPending() const
{
    return m_snapshot->isChangePending();
}

QString DashboardScreen::netWorthFormula()
{
    // What the ledger's figure sums: the money accounts, the tax accounts of both sides and the
    // stock at cost.
    return QStringLiteral("Cash + Bank + Receivable + Input Tax Credit + Stock - Liability - Output Tax Payable");
}

// True only when a team context exists and asks for it; without a context nothing is left out. It
// is asked again on each full redraw, so a changed context shows at the next one, not at once.
bool DashboardScreen::_figuresHidden()
{
    const std::optional<TeamContext> context = TeamService::currentContext();
    return context && context->hideSensitiveData;
}

// Hands back the query's own task instead of awaiting it, so a caller may await the load or drop
// it.
QCoro::Task<void> DashboardScreen::_loadDashboard()
{
    return m_snapshot->refresh();
}

// Called from the failure panel. It uses reload(), whereas Refresh and F5 go through refresh().
void DashboardScreen::_retry()
{
    m_snapshot->reload();
}

void DashboardScreen::_onRealtimeChange()
{
    m_snapshot->noteChange(); // a burst of changes reloads once, after the last
}

// Needs no load: the snapshot already holds the real figures, and only the way they are written
// changes.
void DashboardScreen::_toggleVisibility()
{
    m_valuesShown = !m_valuesShown;
    _redraw();
}

void DashboardScreen::_redraw()
{
    // Prepares a fresh m_content and returns its column. The member is null until the first call,
    // so nothing below may use it before this line.
    QVBoxLayout *column = renewContent(m_layout, m_content, this);
    const std::optional<QString> error = errorText();
    // Loading is tested before failure, so a retry that is under way shows the loading panel and
    // not the earlier error.
    if (isLoading()) {
        column->addWidget(UiParts::loadingPanel(m_content));
    } else if (error) {
        // The header stays on a failed page, which keeps its refresh button within reach beside
        // the panel's retry.
        column->addWidget(_header(m_content));
        column->addWidget(UiParts::errorPanel(m_content, *error, [this] { _retry(); }), 1);
    } else {
        auto *page = new ScrollPage({.background = AppColors::background, .columnMargins = QMargins(28, 24, 28, 96),
                                     .spacing = 12, .maxColumnWidth = 960, .contentName = QStringLiteral("dashboardPage")},
                                    m_content);
        page->columnLayout()->addWidget(_header(page->column()));
        _addContent(page->columnLayout(), page->column());
        column->addWidget(page);
    }
    m_layout->addWidget(m_content);
    m_content->show(); // at once, not when the layout gets round to it
    // Quick actions are offered only over a drawn dashboard, not over the loading or failure
    // panel.
    m_addButton->setVisible(!isLoading() && !error);
    // The new content was created after the button and so lies above it among the siblings.
    // Without this call the button would be covered after each redraw.
    _placeAddButton();
}

QWidget *DashboardScreen::_header(QWidget *parent)
{
    auto *header = new QWidget(parent);
    header->setObjectName(QStringLiteral("dashboardHeader"));
    auto *layout = new QVBoxLayout(header);
    // On failure the header sits directly in the bare column and brings its own margins, 28 at the
    // sides and 24 on top, the same as the scroll page's. Inside the scroll page they must be 0,
    // or the header would be indented twice, by 56.
    const int margin = m_snapshot->isFailed() ? 28 : 0;
    layout->setContentsMargins(margin, m_snapshot->isFailed() ? 24 : 0, margin, 0);
    layout->setSpacing(4);
    auto *row = new QHBoxLayout;
    row->addWidget(Text::label(QStringLiteral("Welcome back"), 26, QFont::Bold, AppColors::darkText, header,
                               QStringLiteral("dashboardTitle")),
                   1);
    QPushButton *refresh = headerButton(QStringLiteral("\u27F3"), QStringLiteral("refreshButton"),
                                        QStringLiteral("Refresh (F5)"), header);
    connect(refresh, &QPushButton::clicked, this, [this] { _loadDashboard(); });
    row->addWidget(refresh);
    // The glyph shows the present state and the tooltip names what a click will do: with figures
    // shown, an open eye and "Hide figures". _toggleVisibility redraws, which builds this button
    // anew with the other pair.
    QPushButton *eye = headerButton(m_valuesShown ? AppGlyphs::eye : AppGlyphs::eyeCrossed, QStringLiteral("eyeButton"),
                                    m_valuesShown ? QStringLiteral("Hide figures") : QStringLiteral("Show figures"),
                                    header);
    connect(eye, &QPushButton::clicked, this, [this] { _toggleVisibility(); });
    row->addWidget(eye);
    layout->addLayout(row);
    QLabel *line = Text::label(QStringLiteral("Manage inventory, billing, profit, and reports in one clean place."), 14,
                               QFont::Normal, AppColors::mutedText, header, QStringLiteral("dashboardSubtitle"));
    line->setWordWrap(true);
    layout->addWidget(line);
    return header;
}

// Fills the column from top to bottom, so the order of the statements is the order on the page.
// When _figuresHidden is true, the net worth, profit, receivable and liability cards are not built
// at all; sales, the counts and the recent bills remain, subject to the mask.
void DashboardScreen::_addContent(QVBoxLayout *column, QWidget *page)
{
    const DashboardSnapshot &s = m_snapshot->rows();
    const bool shown = m_valuesShown;
    const bool hidden = _figuresHidden();
    const auto money = [shown](double amount) { return DashboardText::secureMoney(amount, shown); };
    const auto count = [shown](int value) { return DashboardText::secureCount(value, shown); };

    if (!hidden) {
        column->addSpacing(4);
        column->addWidget(DashboardCards::netWorth(money(s.netWorth), netWorthFormula(), page));
    }

    // Puts two cards side by side at equal stretch. With no right card an empty stretch takes its
    // place, so a lone card keeps about half the row; this happens to Sales when the profit card
    // is left out.
    const auto pairRow = [&](QWidget *left, QWidget *right) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(left, 1);
        if (right)
            row->addWidget(right, 1);
        else
            row->addStretch(1);
        column->addLayout(row);
    };

    column->addSpacing(8);
    column->addWidget(new SectionHeader(QStringLiteral("Today"), page));
    QWidget *sales = DashboardCards::stat({QStringLiteral("salesCard"), AppGlyphs::banknotes, QStringLiteral("Sales"),
                                           money(s.todaySales)},
                                          page);
    QWidget *profit = nullptr;
    if (!hidden) {
        // A loss counts only while figures are shown, since a red card would give away the sign
        // behind the mask. A profit of -250 shown is red with the alert glyph; masked, it has
        // neither. Zero is not below zero, so it is green.
        const bool loss = shown && s.todayProfit < 0;
        DashboardCards::Stat card{QStringLiteral("profitCard"), AppGlyphs::barChart, QStringLiteral("Profit"),
                                  money(s.todayProfit)};
        if (shown)
            card.valueColour = loss ? AppColors::error : profitGreen;
        if (loss)
            card.glyphAlert = true;
        profit = DashboardCards::stat(card, page);
    }
    pairRow(sales, profit);

    column->addSpacing(8);
    column->addWidget(new SectionHeader(QStringLiteral("Business Snapshot"), page));
    // Turns a page factory into a tap handler. The page is built when the card is tapped, so
    // drawing the dashboard creates none of them and each tap gets a new one.
    const auto open = [this](auto make) {
        return [this, make] { _openThenReload(make()); };
    };
    // The empty braces stand for valueColour, glyphAlert and note, in the order Stat declares
    // them, so a field added in the middle of Stat shifts these lists. This card switches to the
    // Items section instead of pushing a page, so no reload follows from here; the live query
    // follows the items table.
    pairRow(DashboardCards::stat({QStringLiteral("totalItemsCard"), AppGlyphs::box, QStringLiteral("Total Items"),
                                  count(s.totalItems), {}, {}, {}, [this] { m_navigate(QStringLiteral("Items")); }},
                                 page),
            DashboardCards::stat({QStringLiteral("lowStockCard"), QStringLiteral("\u26A0"), QStringLiteral("Low Stock"),
                                  count(s.lowStockItems), {}, {}, {}, open([] { return new LowStockItemsScreen; })},
                                 page));
    // Without an onTap these two cards get no chevron and do not react to a tap.
    pairRow(DashboardCards::stat({QStringLiteral("customersCard"), AppGlyphs::people, QStringLiteral("Customers"),
                                  count(s.totalCustomers)},
                                 page),
            DashboardCards::stat({QStringLiteral("suppliersCard"), AppGlyphs::briefcase, QStringLiteral("Suppliers"),
                                  count(s.totalSuppliers)},
                                 page));
    // Both cards open the same screen and differ only in the filter they pass.
    pairRow(DashboardCards::stat({QStringLiteral("dueTodayCard"), QStringLiteral("\u23F0"), QStringLiteral("Due Today"),
                                  count(s.dueToday), {}, {}, {},
                                  open([] { return new DueInvoicesScreen(DueInvoicesFilter::dueToday); })},
                                 page),
            DashboardCards::stat({QStringLiteral("overdueCard"), QStringLiteral("!"), QStringLiteral("Overdue"),
                                  count(s.overdue), {}, {}, {},
                                  open([] { return new DueInvoicesScreen(DueInvoicesFilter::overdue); })},
                                 page));
    if (!hidden) {
        DashboardCards::Stat liability{QStringLiteral("liabilityCard"), AppGlyphs::wallet, QStringLiteral("Liability"),
                                       money(s.liability)};
        // Coloured whatever the amount, even zero, but left plain under the mask like the profit
        // card.
        if (shown)
            liability.valueColour = AppColors::error;
        // The reports count receivable from the open invoices; this one is the ledger's.
        pairRow(DashboardCards::stat({QStringLiteral("receivableCard"), AppGlyphs::receipt, QStringLiteral("Receivable"),
                                      money(s.receivable), {}, {}, QStringLiteral("Ledger's receivable account")},
                                     page),
                DashboardCards::stat(liability, page));
    }

    column->addSpacing(8);
    column->addWidget(new SectionHeader(QStringLiteral("Recent Bills"), page));
    if (s.recentBills.isEmpty()) {
        QFrame *empty = UiParts::card(page);
        empty->setObjectName(QStringLiteral("noBillsCard"));
        // The cast is unchecked: it relies on UiParts::card laying its contents out in a
        // QVBoxLayout.
        auto *layout = static_cast<QVBoxLayout *>(empty->layout());
        layout->addWidget(Text::label(QStringLiteral("No bills yet"), 15, QFont::DemiBold, AppColors::darkText, empty));
        layout->addWidget(Text::label(QStringLiteral("Your recent billing activity will appear here."), 13,
                                      QFont::Normal, AppColors::mutedText, empty));
        column->addWidget(empty);
    }
    for (const DashboardRecentBill &bill : s.recentBills) {
        // Copied out of the row because the tap comes later, when a reload may have replaced the
        // list that `bill` refers to.
        const qint64 id = bill.id;
        column->addWidget(DashboardCards::recentBill(
            bill, shown, open([id] { return new InvoiceDetailScreen(id, false); }), page));
    }
    // Takes up spare height, so a short page keeps its cards at the top instead of spreading them
    // out.
    column->addStretch(1);
}

// No layout manages the add button, so it has to follow the corner by hand.
void DashboardScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _placeAddButton();
}

void DashboardScreen::_placeAddButton()
{
    // Measured from the bottom right corner to the button's top left: a screen of 1000 by 700 puts
    // it at 1000 - 56 - 24 = 920 and 700 - 56 - 24 = 620.
    m_addButton->move(width() - addButtonSize - addButtonMargin, height() - addButtonSize - addButtonMargin);
    m_addButton->raise();
}

// Waits for the sheet's answer, then starts the chosen action from the runner's callback. The
// action travels as an int because DashboardScreen.h declares _runQuickAction without including
// the sheet's header.
QCoro::Task<void> DashboardScreen::_openQuickActions()
{
    auto choosing = m_runner->load([this] { return QuickActionsSheet::open(this); },
                                   [this](QuickActionsSheet::Action action) { _runQuickAction(int(action)); });
    co_await choosing;
}

QCoro::Task<void> DashboardScreen::_runQuickAction(int action)
{
    switch (QuickActionsSheet::Action(action)) {
    // A dismissed sheet arrives here as None and changes nothing, so no reload is started.
    case QuickActionsSheet::Action::None:
        break;
    case QuickActionsSheet::Action::CreateInvoice: {
        auto editing = _openThenReload(new CreateInvoiceScreen);
        co_await std::move(editing);
        break;
    }
    case QuickActionsSheet::Action::VoiceToInvoice: {
        auto dictating = _voiceToInvoice();
        co_await std::move(dictating);
        break;
    }
    // Pushes its own Items page under a title bar, unlike the Total Items card, which switches
    // section. Coming back therefore reloads the dashboard.
    case QuickActionsSheet::Action::OpenItems: {
        auto browsing = _openThenReload(titledPage(QStringLiteral("Items"), new ItemsScreen));
        co_await std::move(browsing);
        break;
    }
    case QuickActionsSheet::Action::CustomersSuppliers: {
        auto browsing = _openThenReload(titledPage(QStringLiteral("Customers & Suppliers"), new CustomersSuppliersScreen));
        co_await std::move(browsing);
        break;
    }
    }
}

QCoro::Task<void> DashboardScreen::_openThenReload(QWidget *page)
{
    // The page's result is ignored: whatever it returns, data may have changed while it was open.
    auto returning = m_runner->load([page] { return Navigator::push(page); }, [this](const QVariant &) { _loadDashboard(); });
    co_await returning;
}

QCoro::Task<void> DashboardScreen::_voiceToInvoice()
{
    // A sheet closed without a draft opens no editor, and nothing changed to reload.
    auto dictating = m_runner->load([this] { return VoiceToInvoice::start(this); }, [this](bool editorOpened) {
        if (editorOpened)
            _loadDashboard();
    });
    co_await dictating;
}
