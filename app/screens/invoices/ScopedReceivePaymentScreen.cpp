/*
 * Shows money still to be collected in one of four views and runs the actions on it. The user's
 * rights and the chosen tab pick the view; readView fetches its rows and figures for m_view, _show
 * files the answer into the matching list, and _render redraws tabs, figures and cards from the
 * members. A second query, m_counts, brings the tab counts and the assignments by invoice id that
 * cards on the All tab look up. Assigning, deassigning and taking over collections share one
 * ActionRunner, and m_running marks the invoice being worked on until that runner ends.
 */
#include "ScopedReceivePaymentScreen.h"

#include "AssignInvoiceDialog.h"
#include "CollectionReviewSheet.h"
#include "CollectionUi.h"
#include "InvoiceDetailScreen.h"
#include "services/core/LiveQuery.h"
#include "services/invoices/InvoiceService.h"
#include "services/team/TeamService.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "utils/AppException.h"
#include "utils/CurrencyFormat.h"
#include "utils/IstTime.h"
#include "widgets/ActionRunner.h"
#include "widgets/AppGlyphs.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/Navigator.h"
#include "widgets/Text.h"
#include "widgets/UiParts.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace ReceivePaymentRules;

namespace {

// Due dates are judged by India's calendar, wherever the computer stands: at 20:00 UTC on 4 March
// it is already 5 March there.
QDate todayInIndia()
{
    return IstTime::now().date();
}

QColor statusColour(const Invoice &invoice)
{
    return invoice.paymentStatus == QLatin1String("unpaid") ? CollectionUi::red : CollectionUi::brown;
}

// Number chip, status chip and the time since.
QWidget *invoiceHeader(const Invoice &invoice, const QString &timeText, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(CollectionUi::chip(invoice.invoiceNumber, CollectionUi::Tone::Plain, row,
                                         QStringLiteral("cardNumber")));
    // Only "unpaid" is tested, here and in statusColour, so any other status shows as Partial in
    // brown. That fits as long as the lists hold just unpaid and partly paid invoices.
    const bool unpaid = invoice.paymentStatus == QLatin1String("unpaid");
    layout->addWidget(CollectionUi::chip(unpaid ? QStringLiteral("Unpaid") : QStringLiteral("Partial"),
                                         unpaid ? CollectionUi::Tone::Alarm : CollectionUi::Tone::Partial, row,
                                         QStringLiteral("cardStatus")));
    layout->addStretch();
    layout->addWidget(Text::label(timeText, 12, QFont::Normal, AppColors::mutedText, row, QStringLiteral("cardTime")));
    return row;
}

void addCustomerBlock(QVBoxLayout *column, const Invoice &invoice, QWidget *parent)
{
    // A sale without a customer name still gets a heading, while a missing phone number leaves its
    // row out altogether.
    column->addWidget(Text::elided(invoice.customerName.isEmpty() ? QStringLiteral("Walk-in Customer")
                                                                   : invoice.customerName,
                                   16, QFont::DemiBold, AppColors::darkText, parent, QStringLiteral("cardCustomer")));
    if (!invoice.customerPhone.isEmpty())
        column->addWidget(Text::label(QStringLiteral("\u260E ") + invoice.customerPhone, 13, QFont::Normal,
                                      AppColors::mutedText, parent, QStringLiteral("cardPhone")));
}

void addDueBanner(QVBoxLayout *column, const Invoice &invoice, QWidget *parent)
{
    // The day is asked for each time a card is built, so a list redrawn after midnight in India
    // turns "Due Today" into "Overdue".
    const std::optional<DueBadge> badge = dueBadge(invoice, todayInIndia());
    if (!badge)
        return;
    // The starting tone is the one for a due date still ahead; the other two kinds replace it.
    CollectionUi::Tone tone = CollectionUi::Tone::Success;
    if (badge->kind == DueBadge::Kind::Today)
        tone = CollectionUi::Tone::Amber;
    else if (badge->kind == DueBadge::Kind::Overdue)
        tone = CollectionUi::Tone::Alarm;
    column->addWidget(CollectionUi::chip(QStringLiteral("\U0001F4C5 ") + badge->text, tone, parent,
                                         QStringLiteral("cardDueBanner")));
}

void addAmounts(QVBoxLayout *column, const Invoice &invoice, const QString &dueLabel, QWidget *parent)
{
    column->addWidget(CollectionUi::divider(parent));
    auto *row = new QHBoxLayout;
    row->addWidget(CollectionUi::metric(QStringLiteral("Invoice Total"), CurrencyFormat::format(invoice.grandTotal),
                                        AppColors::darkText, parent, QStringLiteral("cardTotal")));
    row->addWidget(CollectionUi::metric(dueLabel, CurrencyFormat::format(invoice.dueAmount), statusColour(invoice),
                                        parent, QStringLiteral("cardDue")));
    QWidget *date = CollectionUi::metric(QStringLiteral("Invoice Date"), formatDate(invoice.createdAt),
                                         AppColors::darkText, parent, QStringLiteral("cardDate"));
    row->addWidget(date, 0, Qt::AlignRight);
    column->addLayout(row);
}

using View = ScopedReceivePaymentScreen::View;
using ViewData = ScopedReceivePaymentScreen::ViewData;

// The parameters are values because a coroutine keeps its own copies of those: the read finishes
// with the view, search and filter it began with, even if the user has moved on meanwhile.
QCoro::Task<ViewData> readView(View view, QString query, std::optional<QString> due)
{
    // An empty search goes out as no search at all. The member's own list is the exception, since
    // its call takes the plain text.
    const std::optional<QString> optionalQuery = query.isEmpty() ? std::nullopt : std::optional<QString>(query);
    // Each answer named as it arrives: GCC 12 mishandles temporaries inside a co_await expression.
    ViewData data;
    // The answer carries the view it was read for, so _show files it by that and not by the tab
    // selected when it arrives.
    data.view = view;
    if (view == View::memberAssigned) {
        // Rows and figures are two reads. Both must have answered before either is put into data,
        // so a failure of the second does not leave rows with the figures missing.
        const QList<AssignedInvoiceCollection> rows = co_await InvoiceService::searchAssignedUnpaidInvoices(query);
        const UnpaidInvoiceStats stats = co_await InvoiceService::getUnpaidInvoiceStats(QStringLiteral("mine"), optionalQuery);
        data.assigned = rows;
        data.stats = stats;
    } else if (view == View::ownerAssigned) {
        const QList<AssignedInvoiceCollection> rows = co_await InvoiceService::searchOwnerAssignedUnpaidInvoices(optionalQuery);
        const UnpaidInvoiceStats stats =
            co_await InvoiceService::getUnpaidInvoiceStats(QStringLiteral("assigned"), optionalQuery);
        data.assigned = rows;
        data.stats = stats;
    } else if (view == View::ownerCollected) {
        // No figures are read for this view; _show adds them up from the summaries.
        const QList<CollectionHandoverSummary> rows = co_await InvoiceService::getPendingCollectionSummaries(optionalQuery);
        data.summaries = rows;
    } else {
        // The due filter goes to the figures alone. The rows come without it and are filtered on
        // the screen by sortInvoices, so another sort option can be shown without reading them
        // again.
        const QList<Invoice> rows = co_await InvoiceService::searchUnpaidInvoices(optionalQuery);
        const UnpaidInvoiceStats stats =
            co_await InvoiceService::getUnpaidInvoiceStats(QStringLiteral("all"), optionalQuery, due);
        data.invoices = rows;
        data.stats = stats;
    }
    co_return data;
}

// Takes the member's shown receipts over; answers what to say.
QCoro::Task<QString> takeOver(CollectionHandoverSummary summary, QList<qint64> receiptIds)
{
    // Works on its own copies of the summary and the ids and does not touch the screen, so it does
    // not depend on the card or the sheet the action came from.
    const QString member = summary.memberId;
    const QJsonObject answer = co_await InvoiceService::markCollectionReceived(member, receiptIds);
    // The amount announced is the one in the answer, not the total the card showed. A missing or
    // non-numeric value counts as 0.
    const double total = answer.value(QStringLiteral("total_amount")).toDouble(0);
    const QString received = QStringLiteral("Received ") + CurrencyFormat::format(total) + QStringLiteral(" from ")
                             + summary.memberName;
    co_return received;
}

using OwnerCounts = ScopedReceivePaymentScreen::OwnerCounts;

QCoro::Task<OwnerCounts> readOwnerCounts()
{
    // The three reads go out together.
    QCoro::Task<QList<Invoice>> unpaidTask = InvoiceService::searchUnpaidInvoices(std::nullopt, 200);
    QCoro::Task<QList<AssignedInvoiceCollection>> assignedTask =
        InvoiceService::searchOwnerAssignedUnpaidInvoices(std::nullopt, 200);
    QCoro::Task<QList<CollectionHandoverSummary>> summariesTask =
        InvoiceService::getPendingCollectionSummaries(std::nullopt);
    // Each answer named first: GCC 12 mishandles a temporary inside a co_await expression.
    const QList<Invoice> unpaid = co_await std::move(unpaidTask);
    // Waiting for one after the other costs no extra time: a QCoro task starts when it is called,
    // so these reads have been under way since the lines above.
    const QList<AssignedInvoiceCollection> assigned = co_await std::move(assignedTask);
    const QList<CollectionHandoverSummary> summaries = co_await std::move(summariesTask);
    // The assignments are kept whole and not just counted, because the screen also builds its
    // lookup by invoice id from them. The collected count is the number of summaries, not of
    // payments.
    OwnerCounts counts;
    counts.unpaid = unpaid.size();
    counts.assigned = assigned;
    counts.collected = summaries.size();
    co_return counts;
}

} // namespace

ScopedReceivePaymentScreen::ScopedReceivePaymentScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ScopedReceivePaymentScreen"));
    m_runner = new ActionRunner(this);
    // An assignment, a withdrawal or a hand-over reads the list again (a failed read shows in
    // the list's place), then says what was done.
    m_runner->setReload([this]() -> QCoro::Task<std::optional<QString>> {
        // Passes false so that the list stays in view while it is read again.
        co_await _loadData(false);
        co_return std::nullopt;
    });
    // The marks go when the runner ends, and the redraw then enables the card's button again;
    // without it the button would stay disabled until something else redrew the list.
    m_runner->setBusyChanged([this](bool busy) {
        if (!busy)
            m_running.clear();
        _render();
    });
    // Single shot and started again by each change, so a burst of typing leads to one read after
    // the last change.
    m_searchPause.setSingleShot(true);
    m_searchPause.setInterval(searchPauseMs);
    connect(&m_searchPause, &QTimer::timeout, this, [this] { _reload(false); });
    m_view = new LiveQuery<ViewData>(
        [this] {
            // Worked out anew at each load, so a load uses the rights, tab, search and sort of
            // that moment. The member's case is tested first, and the unpaid list is what remains
            // when no other view fits.
            const View view = _usesAssignedCollections() ? View::memberAssigned
                              : _isOwnerAssignedTab()    ? View::ownerAssigned
                              : _isOwnerCollectedTab()   ? View::ownerCollected
                                                         : View::unpaid;
            return readView(view, m_search.trimmed(), _dueFilter());
        },
        {LiveTable::Invoices, LiveTable::CollectionAssignments, LiveTable::CollectionReceipts}, this, realtimePauseMs);
    // Loaded rows have to be filed before they are drawn, which _show does. Loading and failure
    // change no rows, so a redraw is enough.
    connect(m_view, &LiveQueryBase::changed, this, [this] {
        if (m_view->state() == LiveQueryBase::State::loaded)
            _show(m_view->rows());
        else
            _render();
    });
    // A failure keeps the counts as they were.
    m_counts = new LiveQuery<OwnerCounts>(&readOwnerCounts, {}, this);
    connect(m_counts, &LiveQueryBase::changed, this, [this] {
        if (m_counts->state() != LiveQueryBase::State::loaded)
            return;
        m_countAll = m_counts->rows().unpaid;
        m_countAssigned = m_counts->rows().assigned.size();
        m_countCollected = m_counts->rows().collected;
        // The All tab's invoices come without their assignments, so this lookup is what tells a
        // card there whether to offer Assign or Deassign.
        _rebuildLookup(m_counts->rows().assigned);
        _render();
    });
    // The counts query is given no tables to follow, so it runs along with each load of the list.
    // Users who cannot manage collections see no tabs, and for them it is skipped.
    connect(m_view, &LiveQueryBase::loadStarted, this, [this] {
        if (_canManageCollections())
            m_counts->refresh();
    });

    // The order matters: _render fills the widgets _build makes and asks m_view for its state, so
    // both must exist by now. The first load comes last, when everything its signals touch is in
    // place.
    _build();
    _render();
    _reload(true);
}

void ScopedReceivePaymentScreen::_reload(bool showLoading)
{
    // The returned task is not awaited; the outcome arrives through the changed signal connected
    // in the constructor.
    _loadData(showLoading);
}

bool ScopedReceivePaymentScreen::isLoading() const
{
    return m_view->isLoading();
}

QString ScopedReceivePaymentScreen::errorText() const
{
    return m_view->isFailed() ? m_view->failure() : QString();
}

// True for a team member without the right to see all unpaid invoices. Such a member gets a single
// list of their own assignments, with no sort bar.
bool ScopedReceivePaymentScreen::_usesAssignedCollections()
{
    return TeamService::isMember() && !TeamService::canViewAllUnpaidInvoices();
}

bool ScopedReceivePaymentScreen::_canManageCollections()
{
    return TeamService::isOwner() || TeamService::hasPermission(QStringLiteral("full_control"));
}

bool ScopedReceivePaymentScreen::_isOwnerAssignedTab() const
{
    // The rights are asked along with the tab, so a user who loses them while this tab is selected
    // falls back to another view instead of keeping the owner's one.
    return _canManageCollections() && m_tab == OwnerTab::Assigned;
}

bool ScopedReceivePaymentScreen::_isOwnerCollectedTab() const
{
    return _canManageCollections() && m_tab == OwnerTab::Collected;
}

int ScopedReceivePaymentScreen::tabCount(OwnerTab tab) const
{
    switch (tab) {
    case OwnerTab::All: return m_countAll;
    case OwnerTab::Assigned: return m_countAssigned;
    case OwnerTab::Collected: return m_countCollected;
    }
    return 0;
}

// The tests stand in the same order as in _renderList. If they drifted apart, one list would be
// counted and another drawn, and the empty message could appear over cards or not at all.
int ScopedReceivePaymentScreen::_currentItemCount() const
{
    if (_usesAssignedCollections())
        return m_memberAssigned.size();
    if (_isOwnerAssignedTab())
        return m_ownerAssigned.size();
    if (_isOwnerCollectedTab())
        return m_summaries.size();
    return m_visibleInvoices.size();
}

// None for the four options that only change the order. The two texts must cover the same invoices
// as matchesFilter, or the figures would not match the cards below them.
std::optional<QString> ScopedReceivePaymentScreen::_dueFilter() const
{
    if (m_sort == SortOption::DueToday)
        return QStringLiteral("today");
    if (m_sort == SortOption::Overdue)
        return QStringLiteral("overdue");
    return std::nullopt;
}

void ScopedReceivePaymentScreen::_applyInvoiceStats(const UnpaidInvoiceStats &stats)
{
    m_statAmount = stats.totalDue;
    m_statFirst = stats.unpaidCount;
    m_statSecond = stats.partialCount;
}

void ScopedReceivePaymentScreen::_rebuildLookup(const QList<AssignedInvoiceCollection> &rows)
{
    // Emptied first, so an assignment missing from the new rows disappears. Rows without an
    // invoice id are left out, as no card could look them up.
    m_assignmentLookup.clear();
    for (const AssignedInvoiceCollection &row : rows)
        if (row.invoice.id)
            m_assignmentLookup.insert(*row.invoice.id, row);
}

// The first load, a new tab and Retry ask for the loading message; background reads do not, and
// what is on screen stays until the answer comes.
QCoro::Task<void> ScopedReceivePaymentScreen::_loadData(bool showLoading)
{
    return showLoading ? m_view->reload() : m_view->refresh();
}

void ScopedReceivePaymentScreen::_show(const ViewData &data)
{
    // Every list is emptied, not just the one about to be filled, so rows of the view shown before
    // cannot linger in a list this answer does not replace.
    m_memberAssigned.clear();
    m_ownerAssigned.clear();
    m_summaries.clear();
    m_loadedInvoices.clear();
    m_visibleInvoices.clear();
    switch (data.view) {
    case View::memberAssigned:
        m_memberAssigned = data.assigned;
        // This view offers neither Assign nor Deassign and needs no lookup.
        m_assignmentLookup.clear();
        _applyInvoiceStats(data.stats);
        break;
    case View::ownerAssigned:
        m_ownerAssigned = data.assigned;
        // These rows are the assignments themselves, so the lookup is brought up to date here
        // without waiting for the counts query.
        _rebuildLookup(data.assigned);
        _applyInvoiceStats(data.stats);
        break;
    case View::ownerCollected: {
        m_summaries = data.summaries;
        // Every member's pending money is in the answer (it has no row limit).
        double total = 0;
        for (const CollectionHandoverSummary &summary : data.summaries)
            total += summary.totalAmount;
        m_statAmount = total;
        // In this view the first count is the number of members with money to hand over. The
        // second stays 0, because _renderStats adds up the payments for its third figure itself.
        m_statFirst = data.summaries.size();
        m_statSecond = 0;
        break;
    }
    case View::unpaid:
        // The whole answer is kept beside the filtered one. Sorting again from m_visibleInvoices
        // would lose invoices for good: after "Overdue", "Newest First" would list just the
        // overdue ones.
        m_loadedInvoices = data.invoices;
        m_visibleInvoices = sortInvoices(data.invoices, m_sort, todayInIndia());
        _applyInvoiceStats(data.stats);
        break;
    }
    _render();
}

QCoro::Task<void> ScopedReceivePaymentScreen::_refreshOwnerTabCounts()
{
    return m_counts->refresh();
}

QCoro::Task<void> ScopedReceivePaymentScreen::_refreshStatsOnly()
{
    const QString query = m_search.trimmed();
    const std::optional<QString> optionalQuery = query.isEmpty() ? std::nullopt : std::optional<QString>(query);
    // Dropped when a newer load started meanwhile; a failure keeps the figures of the last load.
    auto reading = m_view->extend(
        [optionalQuery, due = _dueFilter()] {
            return InvoiceService::getUnpaidInvoiceStats(QStringLiteral("all"), optionalQuery, due);
        },
        [](ViewData &data, UnpaidInvoiceStats stats) { data.stats = std::move(stats); });
    co_await reading;
}

void ScopedReceivePaymentScreen::_selectTab(OwnerTab tab)
{
    // A click on the selected tab reads nothing. Another tab holds other rows, so its load shows
    // the loading message instead of leaving the old cards up.
    if (tab == m_tab)
        return;
    m_tab = tab;
    _reload(true);
}

void ScopedReceivePaymentScreen::_selectSort(SortOption option)
{
    if (option == m_sort)
        return;
    m_sort = option;
    // The cards follow at once from rows already in memory; just the three figures need a read.
    m_visibleInvoices = sortInvoices(m_loadedInvoices, m_sort, todayInIndia());
    _render();
    // The figures follow the option at once: they count what the option shows.
    ActionRunner::start(this, [this] { return _refreshStatsOnly(); });
}

void ScopedReceivePaymentScreen::_onSearchChanged()
{
    // The text is stored at once although the read waits for the pause, so a load started by
    // something else in between already searches for it.
    m_search = m_searchField ? m_searchField->text() : QString();
    m_searchPause.start();
}

QCoro::Task<void> ScopedReceivePaymentScreen::_openInvoiceDetail(qint64 invoiceId)
{
    // A member who collects only assigned invoices reads this one through the collection bundle.
    auto *detail = new InvoiceDetailScreen(invoiceId, _usesAssignedCollections());
    // The list is read again when the detail screen is done, since a payment taken there can
    // change what is due or remove the invoice from the list.
    co_await m_runner->load([detail] { return Navigator::push(detail); }, [this](const QVariant &) { _reload(true); });
}

// The invoice is taken by value because the card it came from can be rebuilt while the dialog is
// open, and a reference into the list would then dangle.
QCoro::Task<void> ScopedReceivePaymentScreen::_assignInvoice(Invoice invoice)
{
    // Tested before the id goes into m_running: a second action started while the runner is busy
    // would otherwise mark an invoice nobody is working on.
    if (!invoice.id || m_runner->isBusy())
        co_return;
    const qint64 invoiceId = *invoice.id;
    m_running.insert(invoiceId); // until the runner ends
    // The question in two steps: read the team, then let the user choose. An answer of nothing
    // ends the action before the assignment is sent.
    auto ask = [parent = this, runner = m_runner, invoice]() -> QCoro::Task<std::optional<AssignInvoiceDialog::Result>> {
        // Set only while the screen is open. A failed read ends the action without a word.
        std::optional<QList<TeamMember>> eligible;
        co_await runner->load([] { return TeamService::getTeamMembers(); },
                              [&eligible](const QList<TeamMember> &members) {
                                  eligible = AssignInvoiceDialog::eligibleMembers(members);
                              });
        // Three cases are kept apart: no value when the read brought nothing, an empty list when
        // no member is fit for collecting, which is said aloud, and a filled list that goes to the
        // dialog.
        if (!eligible)
            co_return std::nullopt;
        if (eligible->isEmpty()) {
            runner->say(QStringLiteral("No active payment collection members available"));
            co_return std::nullopt;
        }
        const QList<TeamMember> members = *eligible;
        co_return co_await AssignInvoiceDialog::ask(parent, invoice, members);
    };
    // Gets the user's choice and does the assigning; the text it returns is what the user is told
    // once it has worked.
    auto act = [invoiceId](AssignInvoiceDialog::Result chosen) -> QCoro::Task<QString> {
        const QString member = chosen.member.userId.value_or(QString());
        co_await InvoiceService::assignInvoiceCollection(invoiceId, member, chosen.note);
        co_return QStringLiteral("Assigned to ") + chosen.member.memberName;
    };
    // Both are moved in because a coroutine lambda reads its captures from the lambda object,
    // which therefore has to live as long as the suspended coroutine does.
    auto assigning = m_runner->askThenRun(std::move(ask), std::move(act));
    co_await std::move(assigning);
}

// Runs in the same two steps as _assignInvoice, with a plain confirmation as the question. The row
// is a copy, so a redraw of the list behind the dialog does not affect it.
QCoro::Task<void> ScopedReceivePaymentScreen::_deassignInvoice(AssignedInvoiceCollection assigned)
{
    if (!assigned.invoice.id || m_runner->isBusy())
        co_return;
    const qint64 invoiceId = *assigned.invoice.id;
    m_running.insert(invoiceId); // until the runner ends
    // Names the member when the row has a name, so the user can see whose collection list the
    // invoice leaves.
    const QString text = assigned.assignedMemberName.isEmpty()
                             ? QStringLiteral("Remove this invoice from assigned collections?")
                             : QStringLiteral("Remove this invoice from ") + assigned.assignedMemberName
                                   + QStringLiteral("?");
    auto ask = [parent = this, text]() -> QCoro::Task<std::optional<bool>> {
        const QString title = QStringLiteral("Deassign Invoice");
        const QString confirmLabel = QStringLiteral("Deassign");
        const bool yes = co_await ConfirmDialog::ask(parent, title, text, confirmLabel);
        // Declining becomes "no value" and not false, because a false would still count as an
        // answer and let the deassigning go ahead.
        co_return yes ? std::optional<bool>(true) : std::nullopt;
    };
    // The member's id goes along with the invoice's, so the request names the assignment the user
    // saw.
    auto act = [invoiceId, member = assigned.assignedMemberId](bool) -> QCoro::Task<QString> {
        co_await InvoiceService::unassignInvoiceCollection(invoiceId, member);
        co_return QStringLiteral("Invoice deassigned");
    };
    auto deassigning = m_runner->askThenRun(std::move(ask), std::move(act));
    co_await std::move(deassigning);
}

QCoro::Task<void> ScopedReceivePaymentScreen::_openCollectionReview(CollectionHandoverSummary summary)
{
    // The sheet closes with this screen, so its confirm never outlives it.
    const CollectionReviewSheet::Confirm confirm = [this, summary](QList<qint64> receiptIds) {
        return _markCollectionReceived(summary, std::move(receiptIds));
    };
    // The sheet calls confirm with the receipts it showed, and from there the work goes through
    // the same runner as the other actions.
    auto reviewing = CollectionReviewSheet::open(this, summary, confirm);
    co_await std::move(reviewing);
}

QCoro::Task<void> ScopedReceivePaymentScreen::_markCollectionReceived(CollectionHandoverSummary summary,
                                                                      QList<qint64> receiptIds)
{
    // A busy runner would do nothing and the sheet would close as if it had: the sheet stays and
    // says so. A refusal is said by this screen, and the sheet, now stale, closes.
    if (m_runner->isBusy())
        throw AppException(QStringLiteral("The list is still updating. Try again in a moment."));
    // Sends the receipt ids the sheet passed and not "everything from this member", so a payment
    // collected while the sheet was open is not among those the request names.
    const ActionRunner::Action handOver = [summary, receiptIds] { return takeOver(summary, receiptIds); };
    auto handingOver = m_runner->run(handOver);
    co_await std::move(handingOver);
}

void ScopedReceivePaymentScreen::mousePressEvent(QMouseEvent *event)
{
    // A press on an empty part of the page takes the focus out of the search field.
    UiParts::dropFocusWithin(this);
    QWidget::mousePressEvent(event);
}

// ---- the view ---------------------------------------------------------------------------------

void ScopedReceivePaymentScreen::_build()
{
    AppStyle::mark(this, AppStyle::Page);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 18, 24, 12);
    outer->setSpacing(12);

    m_searchField = new QLineEdit(this);
    m_searchField->setObjectName(QStringLiteral("receiveSearch"));
    m_searchField->setAccessibleName(QStringLiteral("Search invoices"));
    m_searchField->setPlaceholderText(QStringLiteral("Search by invoice #, name, or phone..."));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->addAction(new QAction(QStringLiteral("Search"), m_searchField), QLineEdit::LeadingPosition);
    connect(m_searchField, &QLineEdit::textChanged, this, [this] { _onSearchChanged(); });
    connect(m_searchField, &QLineEdit::cursorPositionChanged, this, [this] { _onSearchChanged(); });
    outer->addWidget(m_searchField);

    m_tabsRow = new QWidget(this);
    auto *tabs = new QHBoxLayout(m_tabsRow);
    tabs->setContentsMargins(0, 0, 0, 0);
    const char *names[] = {"tabAll", "tabAssigned", "tabCollected"};
    // The index doubles as the OwnerTab value, here and in _renderTabs, so the buttons, their
    // names, labels and counts must keep the order of that enum.
    for (int i = 0; i < 3; ++i) {
        m_tabButtons[i] = new QPushButton(m_tabsRow);
        m_tabButtons[i]->setObjectName(QLatin1String(names[i]));
        m_tabButtons[i]->setCursor(Qt::PointingHandCursor);
        connect(m_tabButtons[i], &QPushButton::clicked, this, [this, i] { _selectTab(static_cast<OwnerTab>(i)); });
        tabs->addWidget(m_tabButtons[i], 1);
    }
    outer->addWidget(m_tabsRow);

    QFrame *stats = CollectionUi::card(this, QStringLiteral("statsRow"));
    auto *statsRow = new QHBoxLayout(stats);
    statsRow->setContentsMargins(16, 10, 16, 10);
    const char *valueNames[] = {"statAmount", "statFirst", "statSecond"};
    // Box 0 is the amount of money, with larger type, red colour and double width; boxes 1 and 2
    // are counts whose meaning _renderStats sets for each view.
    for (int i = 0; i < 3; ++i) {
        auto *box = new QWidget(stats);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        m_statValues[i] = Text::label(QString(), i == 0 ? 20 : 18, QFont::Bold,
                                      i == 0 ? CollectionUi::red : AppColors::darkText, box,
                                      QLatin1String(valueNames[i]));
        m_statLabels[i] = Text::label(QString(), 12, QFont::Normal, AppColors::mutedText, box,
                                      QLatin1String(valueNames[i]) + QStringLiteral("Label"));
        column->addWidget(m_statValues[i]);
        column->addWidget(m_statLabels[i]);
        // A rule goes in front of each box except the first, which leaves none at the outer edges.
        if (i > 0) {
            auto *divider = new QFrame(stats);
            divider->setFrameShape(QFrame::VLine);
            AppStyle::mark(divider, AppStyle::RuleLine);
            statsRow->addWidget(divider);
        }
        statsRow->addWidget(box, i == 0 ? 2 : 1);
    }
    outer->addWidget(stats);

    m_sortBar = new QWidget(this);
    auto *sortRow = new QHBoxLayout(m_sortBar);
    sortRow->setContentsMargins(0, 0, 0, 0);
    sortRow->addWidget(Text::label(QStringLiteral("\u29E9 Filter / sort"), 14, QFont::DemiBold, AppColors::darkText,
                                   m_sortBar));
    sortRow->addStretch();
    m_sortBox = new QComboBox(m_sortBar);
    m_sortBox->setObjectName(QStringLiteral("sortOption"));
    m_sortBox->setAccessibleName(QStringLiteral("Sort"));
    // The option itself is stored with each entry, so the menu order can change without changing
    // what a choice means.
    for (const SortOption option : sortOptions())
        m_sortBox->addItem(sortLabel(option), static_cast<int>(option));
    // activated fires when the user picks an entry, not when code sets the index, so a change made
    // by the program would not start a read.
    connect(m_sortBox, &QComboBox::activated, this,
            [this](int index) { _selectSort(static_cast<SortOption>(m_sortBox->itemData(index).toInt())); });
    sortRow->addWidget(m_sortBox);
    outer->addWidget(m_sortBar);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("receiveScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Created without a parent; setWidget below hands it over to the scroll area, which then owns
    // it.
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("receiveBody"));
    m_list = new QVBoxLayout(body);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(12);
    m_scroll->setWidget(body);
    outer->addWidget(m_scroll, 1);
}

// Draws from the members alone and reads no data, so it can be called after any change to them
// once _build has run.
void ScopedReceivePaymentScreen::_render()
{
    _renderTabs();
    _renderStats();
    // The sort bar belongs to the unpaid invoices: neither sortInvoices nor the due filter is
    // applied to the rows of the other three views.
    m_sortBar->setVisible(!_usesAssignedCollections() && !_isOwnerAssignedTab() && !_isOwnerCollectedTab());
    _renderList();
}

void ScopedReceivePaymentScreen::_renderTabs()
{
    const bool managing = _canManageCollections();
    m_tabsRow->setVisible(managing);
    const QString labels[] = {QStringLiteral("All"), QStringLiteral("Assigned"), QStringLiteral("Collected")};
    const int counts[] = {m_countAll, m_countAssigned, m_countCollected};
    for (int i = 0; i < 3; ++i) {
        const bool selected = static_cast<int>(m_tab) == i;
        // A count of 0 leaves the bare name, so a tab reads "Assigned" or "Assigned (3)". The same
        // holds before the first counts arrive.
        m_tabButtons[i]->setText(counts[i] >= 1 ? labels[i] + QStringLiteral(" (") + QString::number(counts[i])
                                                      + QStringLiteral(")")
                                                : labels[i]);
        AppStyle::mark(m_tabButtons[i], AppStyle::CollectionTab);
        AppStyle::setState(m_tabButtons[i], "selected", selected);
    }
}

void ScopedReceivePaymentScreen::_renderStats()
{
    const bool collected = _isOwnerCollectedTab();
    QString amountLabel = QStringLiteral("Total Receivable");
    if (_usesAssignedCollections() || _isOwnerAssignedTab())
        amountLabel = QStringLiteral("Assigned Due");
    else if (collected)
        amountLabel = QStringLiteral("Pending Handover");
    m_statLabels[0]->setText(amountLabel);
    m_statValues[0]->setText(CurrencyFormat::format(m_statAmount));
    m_statLabels[1]->setText(collected ? QStringLiteral("Collectors") : QStringLiteral("Unpaid"));
    m_statValues[1]->setText(QString::number(m_statFirst));
    if (collected) {
        // Two members with 3 and 2 payments to hand over show as 2 collectors and 5 entries.
        qint64 entries = 0;
        for (const CollectionHandoverSummary &summary : m_summaries)
            entries += summary.paymentCount;
        m_statLabels[2]->setText(QStringLiteral("Entries"));
        m_statValues[2]->setText(QString::number(entries));
    } else {
        m_statLabels[2]->setText(QStringLiteral("Partial"));
        m_statValues[2]->setText(QString::number(m_statSecond));
    }
}

void ScopedReceivePaymentScreen::_renderList()
{
    // The list is emptied and rebuilt at each drawing, so no card outlives the data it shows. That
    // is also why the handlers on the cards hold copies and not references to rows.
    UiParts::clear(m_list);
    if (isLoading()) {
        auto *spinner = Text::label(QStringLiteral("Loading..."), 14, QFont::Normal, AppColors::mutedText, nullptr,
                                    QStringLiteral("receiveLoading"));
        spinner->setAlignment(Qt::AlignCenter);
        m_list->addWidget(spinner);
        m_list->addStretch();
        return;
    }
    // Asked before the empty check: after a failed first load the lists are empty too, and the
    // page would claim that nothing is due.
    if (m_view->isFailed()) {
        QFrame *card = CollectionUi::messageCard(QStringLiteral("\u26A0"), QStringLiteral("Could not load this tab"),
                                                 m_view->failure(), nullptr, QStringLiteral("receiveError"));
        auto *retry = CollectionUi::outlinedButton(QStringLiteral("Retry"), CollectionUi::Tone::Brand, card,
                                                   QStringLiteral("retryButton"));
        connect(retry, &QPushButton::clicked, this,
                [this] { _reload(true); });
        // The cast is unchecked and relies on messageCard giving its card a QVBoxLayout; if that
        // layout changes, this line has to change with it.
        static_cast<QVBoxLayout *>(card->layout())->addWidget(retry, 0, Qt::AlignCenter);
        m_list->addWidget(card);
        m_list->addStretch();
        return;
    }
    if (_currentItemCount() == 0) {
        m_list->addWidget(_emptyState());
        m_list->addStretch();
        return;
    }
    if (_usesAssignedCollections()) {
        for (const AssignedInvoiceCollection &row : m_memberAssigned)
            m_list->addWidget(_buildAssignedCollectionCard(row, false));
    } else if (_isOwnerAssignedTab()) {
        for (const AssignedInvoiceCollection &row : m_ownerAssigned)
            m_list->addWidget(_buildAssignedCollectionCard(row, true));
    } else if (_isOwnerCollectedTab()) {
        for (const CollectionHandoverSummary &summary : m_summaries)
            m_list->addWidget(_buildHandoverSummaryCard(summary));
    } else {
        for (const Invoice &invoice : m_visibleInvoices)
            m_list->addWidget(_buildInvoiceCard(invoice));
    }
    // The stretch at the end keeps a few cards together at the top instead of spreading them over
    // the height.
    m_list->addStretch();
}

QWidget *ScopedReceivePaymentScreen::_emptyState()
{
    QString title, text;
    const bool searching = !m_search.trimmed().isEmpty();
    // A search comes first, because finding no match says nothing about whether invoices are due.
    // The sort options come last: m_sort keeps its value on the other tabs, where its messages
    // would be wrong.
    if (searching) {
        title = QStringLiteral("No matching invoices");
        text = QStringLiteral("Try searching with a different invoice number, name, or phone number");
    } else if (_usesAssignedCollections()) {
        title = QStringLiteral("No assigned collections");
        text = QStringLiteral("No invoices are currently assigned to you for collection.");
    } else if (_isOwnerAssignedTab()) {
        title = QStringLiteral("No assigned invoices");
        text = QStringLiteral("No unpaid invoices are currently assigned to any team member.");
    } else if (_isOwnerCollectedTab()) {
        title = QStringLiteral("No pending collections");
        text = QStringLiteral("No collection handovers are pending from team members.");
    } else if (m_sort == SortOption::DueToday) {
        title = QStringLiteral("Nothing due today");
        text = QStringLiteral("No pending credit invoice is due today.");
    } else if (m_sort == SortOption::Overdue) {
        title = QStringLiteral("No overdue invoices");
        text = QStringLiteral("All credit invoices are currently within their due dates.");
    } else {
        title = QStringLiteral("All caught up!");
        text = QStringLiteral("There are no unpaid invoices at the moment. All payments have been received.");
    }
    return CollectionUi::messageCard(searching ? QStringLiteral("\u2315") : AppGlyphs::check, title, text, nullptr,
                                     QStringLiteral("receiveEmpty"));
}

QWidget *ScopedReceivePaymentScreen::_buildInvoiceCard(const Invoice &invoice)
{
    // A press outside its buttons opens the invoice.
    QFrame *card = CollectionUi::tappableCard(_detailOpener(invoice), nullptr, QStringLiteral("invoiceCard"));
    QVBoxLayout *column = CollectionUi::cardColumn(card);
    // Taken in UTC and passed on, so the age is counted between two instants and does not depend
    // on the computer's zone.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    column->addWidget(invoiceHeader(invoice, timeAgo(invoice.createdAt, now), card));
    addCustomerBlock(column, invoice, card);
    addDueBanner(column, invoice, card);
    const bool managing = _canManageCollections();
    // An invoice without an id gets the end iterator, as one that is not in the lookup does, and
    // both count as unassigned.
    const auto assigned = invoice.id ? m_assignmentLookup.constFind(*invoice.id) : m_assignmentLookup.constEnd();
    const bool isAssigned = assigned != m_assignmentLookup.constEnd();
    if (isAssigned) {
        column->addWidget(Text::label(AppGlyphs::person + QLatin1Char(' ')
                                          + (assigned->assignedMemberName.isEmpty()
                                                 ? QStringLiteral("Already assigned")
                                                 : QStringLiteral("Assigned to ") + assigned->assignedMemberName),
                                      13, QFont::Normal, AppColors::darkText, card, QStringLiteral("cardAssignedTo")));
    }
    addAmounts(column, invoice, QStringLiteral("Due Amount"), card);

    // Ties the disabled state to this one invoice, so the buttons of the other cards stay enabled
    // while its action runs; a click there is turned away by the busy check in the action itself.
    const bool running = invoice.id && m_running.contains(*invoice.id);
    auto *actions = new QHBoxLayout;
    if (managing) {
        QPushButton *button = nullptr;
        if (isAssigned) {
            button = CollectionUi::outlinedButton(QStringLiteral("\u2296 Deassign"), CollectionUi::Tone::Amber, card,
                                                  QStringLiteral("deassignButton"));
            // A copy, because the iterator points into m_assignmentLookup, which a later load
            // empties, possibly before the button is clicked.
            const AssignedInvoiceCollection row = *assigned;
            connect(button, &QPushButton::clicked, this, [this, row] {
                ActionRunner::start(this, [this, row] { return _deassignInvoice(row); });
            });
        } else {
            button = CollectionUi::outlinedButton(QStringLiteral("\u2295 Assign"), CollectionUi::Tone::Brand, card,
                                                  QStringLiteral("assignButton"));
            connect(button, &QPushButton::clicked, this, [this, invoice] {
                ActionRunner::start(this, [this, invoice] { return _assignInvoice(invoice); });
            });
        }
        // An invoice without an id cannot be named in a request, so its button stays off.
        button->setEnabled(invoice.id.has_value() && !running);
        actions->addWidget(button, 1);
    }
    _addOpenButton(actions, invoice, QStringLiteral("View & Receive Payment "), card);
    column->addLayout(actions);
    return card;
}

// Serves two views: a member sees the card without the Deassign button, an owner or manager with
// it.
QWidget *ScopedReceivePaymentScreen::_buildAssignedCollectionCard(const AssignedInvoiceCollection &assigned,
                                                                   bool showDeassign)
{
    const Invoice &invoice = assigned.invoice;
    QFrame *card = CollectionUi::tappableCard(_detailOpener(invoice), nullptr, QStringLiteral("assignedCard"));
    QVBoxLayout *column = CollectionUi::cardColumn(card);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The age counts from the assignment, and from the invoice's creation when no assignment time
    // is given.
    column->addWidget(invoiceHeader(
        invoice, timeAgo(assigned.assignedAt.isEmpty() ? invoice.createdAt : assigned.assignedAt, now), card));
    addCustomerBlock(column, invoice, card);
    addDueBanner(column, invoice, card);
    if (!assigned.assignedNote.trimmed().isEmpty()) {
        // Wrapped, so a long note runs over several lines instead of widening the card. A note of
        // blanks gets no chip.
        auto *note = CollectionUi::chip(QStringLiteral("\U0001F4DD ") + assigned.assignedNote, CollectionUi::Tone::Note,
                                        card, QStringLiteral("cardNote"));
        note->setWordWrap(true);
        note->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        column->addWidget(note);
    }
    if (!assigned.assignedMemberName.isEmpty())
        column->addWidget(Text::label(AppGlyphs::person + QStringLiteral(" Assigned to ")
                                          + assigned.assignedMemberName,
                                      13, QFont::Normal, AppColors::darkText, card, QStringLiteral("cardAssignedTo")));
    addAmounts(column, invoice, QStringLiteral("Assigned Due"), card);

    auto *actions = new QHBoxLayout;
    if (showDeassign) {
        auto *deassign = CollectionUi::outlinedButton(QStringLiteral("\u26D3 Deassign"), CollectionUi::Tone::Alarm, card,
                                                      QStringLiteral("deassignButton"));
        deassign->setEnabled(!(invoice.id && m_running.contains(*invoice.id)));
        // Copied for the click handler, since the row it refers to belongs to a list that the next
        // load clears.
        const AssignedInvoiceCollection row = assigned;
        connect(deassign, &QPushButton::clicked, this, [this, row] {
            ActionRunner::start(this, [this, row] { return _deassignInvoice(row); });
        });
        actions->addWidget(deassign, 1);
    }
    _addOpenButton(actions, invoice, QStringLiteral("Open Assigned Invoice "), card);
    column->addLayout(actions);
    return card;
}

void ScopedReceivePaymentScreen::_addOpenButton(QHBoxLayout *actions, const Invoice &invoice, const QString &label,
                                                QWidget *card)
{
    // Double stretch against the single one of the button beside it makes opening the invoice the
    // larger target.
    auto *open = CollectionUi::primaryButton(label + AppGlyphs::forwardArrow, card, QStringLiteral("openInvoiceButton"));
    open->setEnabled(invoice.id.has_value());
    actions->addWidget(open, 2);
    // Connected only with an id: without one _detailOpener returns an empty function, and calling
    // that would throw.
    if (invoice.id)
        connect(open, &QPushButton::clicked, this, _detailOpener(invoice));
}

// One function serves both the press on the card and its open button. It captures just the id, so
// the detail screen is opened by number and not from the row as it was when drawn.
std::function<void()> ScopedReceivePaymentScreen::_detailOpener(const Invoice &invoice)
{
    if (!invoice.id)
        return {};
    // The card lives inside this screen, so it never calls a closed one.
    return [this, id = *invoice.id] { ActionRunner::start(this, [this, id] { return _openInvoiceDetail(id); }); };
}

QWidget *ScopedReceivePaymentScreen::_buildHandoverSummaryCard(const CollectionHandoverSummary &summary)
{
    // The press on the card and the button at its foot open the same review, each with its own
    // copy of the summary, so what is reviewed is what this card showed.
    QFrame *card = CollectionUi::tappableCard(
        [this, summary] { ActionRunner::start(this, [this, summary] { return _openCollectionReview(summary); }); },
        nullptr, QStringLiteral("handoverCard"));
    QVBoxLayout *column = CollectionUi::cardColumn(card);
    auto *top = new QHBoxLayout;
    // The badge is the first letter of the member's name in capitals, or "?" when the name is
    // empty.
    top->addWidget(CollectionUi::chip(summary.memberName.isEmpty() ? QStringLiteral("?")
                                                                     : summary.memberName.left(1).toUpper(),
                                      CollectionUi::Tone::Brand, card, QStringLiteral("handoverBadge")));
    auto *names = new QVBoxLayout;
    names->addWidget(Text::label(summary.memberName, 16, QFont::DemiBold, AppColors::darkText, card,
                                 QStringLiteral("handoverName")));
    names->addWidget(Text::label(QString::number(summary.paymentCount) + QStringLiteral(" payments pending handover"),
                                 13, QFont::Normal, AppColors::mutedText, card, QStringLiteral("handoverCount")));
    top->addLayout(names, 1);
    // The age of the member's latest collection, not of the oldest money still waiting to be
    // handed over.
    top->addWidget(Text::label(timeAgo(summary.latestCollectedAt, QDateTime::currentDateTimeUtc()), 12, QFont::Normal,
                               AppColors::mutedText, card));
    column->addLayout(top);
    column->addWidget(CollectionUi::divider(card));
    auto *figures = new QHBoxLayout;
    figures->addWidget(CollectionUi::metric(QStringLiteral("Total"), CurrencyFormat::format(summary.totalAmount),
                                            AppColors::darkText, card, QStringLiteral("handoverTotal")));
    figures->addWidget(CollectionUi::metric(QStringLiteral("Cash"), CurrencyFormat::format(summary.cashAmount),
                                            CollectionUi::green, card, QStringLiteral("handoverCash")));
    figures->addWidget(CollectionUi::metric(QStringLiteral("Bank"), CurrencyFormat::format(summary.bankAmount),
                                            CollectionUi::brown, card, QStringLiteral("handoverBank")));
    column->addLayout(figures);
    auto *review = CollectionUi::primaryButton(AppGlyphs::eye + QStringLiteral(" Review Collection"), card,
                                               QStringLiteral("reviewCollectionButton"));
    connect(review, &QPushButton::clicked, this, [this, summary] {
        ActionRunner::start(this, [this, summary] { return _openCollectionReview(summary); });
    });
    column->addWidget(review);
    return card;
}
