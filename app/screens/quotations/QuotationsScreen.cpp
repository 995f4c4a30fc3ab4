/*
 * Shows the quotations that match a search text and a status tab, with a total and two counters
 * above the cards. The constructor builds the widgets, then a LiveQuery that reads the search
 * field and m_tab whenever it runs, and hands both to the base class through _start. _takeRows
 * copies the query's rows and sums them into fields, and _redraw rebuilds the list from those
 * fields, so rows have to be taken before they can be drawn. Cards open the detail screen on a tap
 * and ask to delete on a long press.
 */
#include "QuotationsScreen.h"

#include "theme/AppStyle.h"

#include "CreateQuotationScreen.h"
#include "widgets/PressableCard.h"
#include "screens/salesdocs/QuotationStatusLook.h"
#include "screens/salesdocs/SalesDocParts.h"
#include "QuotationDetailScreen.h"
#include "widgets/UiParts.h"
#include "services/quotations/QuotationService.h"
#include "utils/CurrencyFormat.h"
#include "utils/TimeAgo.h"
#include "widgets/ActionRunner.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/GuardedAsyncButton.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Shared by the card and the delete question, so that both name the customer alike.
QString customerOf(const Quotation &quotation)
{
    return SalesDocParts::customerOf(quotation.customerName);
}

} // namespace

// The position in this list is what m_tab holds and what _selectTab takes. "all" has to stay
// first, because _redraw treats index 0 as the unfiltered list. The key does three jobs: filter
// for the service, part of the button's object name, and a word in the empty panel's sentence.
const QList<QuotationsScreen::Tab> &QuotationsScreen::tabs()
{
    static const QList<Tab> all{
        {QStringLiteral("all"), QStringLiteral("All")},           {QStringLiteral("draft"), QStringLiteral("Draft")},
        {QStringLiteral("sent"), QStringLiteral("Sent")},         {QStringLiteral("accepted"), QStringLiteral("Accepted")},
        {QStringLiteral("rejected"), QStringLiteral("Rejected")}, {QStringLiteral("converted"), QStringLiteral("Converted")},
    };
    return all;
}

QString QuotationsScreen::_timeAgo(const QString &createdAt, const QDateTime &now)
{
    return TimeAgo::since(createdAt, now);
}

namespace {

// Fills in what differs for quotations in the shared list screen: the wording, the table to
// follow, and how to make the editor, open a detail screen and delete by id. It is a free function
// because the base class needs the result before this object's own members exist.
SalesDocListLook quotationsLook()
{
    SalesDocListLook look;
    look.name = QStringLiteral("quotations");
    look.noun = QStringLiteral("quotations");
    look.createText = QStringLiteral("New Quotation");
    look.createName = QStringLiteral("newQuotationButton");
    look.liveTable = QuotationService::kind().liveTable;
    look.newEditor = [] { return new CreateQuotationScreen(); };
    look.newDetail = [](qint64 id) { return new QuotationDetailScreen(id); };
    look.remove = [](qint64 id) { return QuotationService::deleteQuotation(id); };
    return look;
}

} // namespace

QuotationsScreen::QuotationsScreen(QWidget *parent) : SalesDocListScreen(quotationsLook(), parent)
{
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 8);
    column->setSpacing(10);

    auto *searchRow = new QHBoxLayout;
    m_search = new QLineEdit(content);
    m_search->setObjectName(QStringLiteral("quotationSearch"));
    m_search->setAccessibleName(QStringLiteral("Search quotations"));
    m_search->setPlaceholderText(QStringLiteral("Search by quotation # or customer…"));
    searchRow->addWidget(m_search, 1);
    m_clear = new QPushButton(QStringLiteral("✕"), content);
    m_clear->setObjectName(QStringLiteral("clearSearchButton"));
    m_clear->setToolTip(QStringLiteral("Clear"));
    m_clear->setFixedSize(36, 36);
    AppStyle::mark(m_clear, AppStyle::OutlinedButton);
    m_clear->hide();
    searchRow->addWidget(m_clear);
    column->addLayout(searchRow);
    connect(m_search, &QLineEdit::textChanged, this, [this] { _onSearchChanged(); });
    // Clearing the field fires textChanged, so _onSearchChanged hides this button and starts the
    // search timer without further code here.
    connect(m_clear, &QPushButton::clicked, m_search, &QLineEdit::clear);

    auto *tabRow = new QHBoxLayout;
    tabRow->setSpacing(6);
    for (int i = 0; i < tabs().size(); ++i) {
        auto *button = new QPushButton(tabs()[i].label, content);
        button->setObjectName(QStringLiteral("tab_") + tabs()[i].key);
        button->setCursor(Qt::PointingHandCursor);
        AppStyle::mark(button, AppStyle::QuoteTab);
        // The index is captured by value, as i has moved on by the time of a click. Buttons are
        // appended in the order of tabs(), which lets _redraw compare a button's position with
        // m_tab.
        connect(button, &QPushButton::clicked, this, [this, i] { _selectTab(i); });
        m_tabButtons << button;
        tabRow->addWidget(button);
    }
    tabRow->addStretch();
    column->addLayout(tabRow);

    auto *stats = new QHBoxLayout;
    // Builds one counter box and returns its value label, which _redraw fills later. It captures
    // by reference, so it may be called only inside the constructor. The share is the stretch
    // factor: with 2, 1 and 1 the total gets about half of the width.
    auto statBox = [&](const QString &name, const QString &label, const QString &tone, int share) {
        auto *box = new QFrame(content);
        AppStyle::mark(box, AppStyle::StatBox, tone);
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(12, 8, 12, 8);
        QLabel *value = UiParts::text(QString(), box, 13, true);
        AppStyle::mark(value, AppStyle::StatusInk, tone);
        value->setObjectName(name);
        value->setWordWrap(false);
        layout->addWidget(value);
        QLabel *caption = UiParts::text(label, box, 9, false);
        AppStyle::mark(caption, AppStyle::StatusInk, tone);
        layout->addWidget(caption);
        stats->addWidget(box, share);
        return value;
    };
    m_totalLabel = statBox(QStringLiteral("totalValue"), QStringLiteral("Total Value"), QStringLiteral("total"), 2);
    m_draftLabel = statBox(QStringLiteral("draftCount"), QStringLiteral("Draft"), QStringLiteral("draft"), 1);
    m_acceptedLabel = statBox(QStringLiteral("acceptedCount"), QStringLiteral("Accepted"), QStringLiteral("accepted"), 1);
    column->addLayout(stats);

    auto *scroll = new QScrollArea(content);
    m_list = UiParts::cardList(scroll, QStringLiteral("quotationsList"));
    column->addWidget(scroll, 1);

    // The filters are read when the query runs, not when it is made, so a changed tab or text
    // needs no new query, just another run. m_search must exist before this point.
    m_rows = new LiveQuery<QList<Quotation>>(
        [this] { return QuotationService::searchQuotations(m_search->text().trimmed(), tabs()[m_tab].key); },
        {m_look.liveTable}, this);
    _start(content, m_rows);
}

void QuotationsScreen::_onSearchChanged()
{
    // Tests the untrimmed text: a field holding just spaces shows the button, though the query
    // trims them to an empty search.
    m_clear->setVisible(!m_search->text().isEmpty());
    m_searchTimer->start();
}

void QuotationsScreen::_selectTab(int index)
{
    // A click on the chosen tab causes no reload.
    if (index == m_tab)
        return;
    m_tab = index;
    _loadData(true);
}

// The figures cover the loaded rows, so they follow the tab and the search. With a draft of 100,
// an accepted one of 250 and a sent one of 50 the total is 400, with one draft and one accepted.
void QuotationsScreen::_takeRows()
{
    double total = 0;
    int drafts = 0, accepted = 0;
    // Taken once, so that all rows are judged against the same day even if midnight passes during
    // the loop.
    const QDate today = QDate::currentDate();
    for (const Quotation &quotation : m_rows->rows()) {
        total += quotation.grandTotal;
        const QString shown = quotation.displayStatus(today);
        // The comparison adds 1 or 0. It uses the displayed status, which can differ from the
        // stored one, so the counters agree with the chips on the cards.
        drafts += shown == QuotationStatus::draft;
        accepted += shown == QuotationStatus::accepted;
    }
    m_quotations = m_rows->rows();
    m_totalValue = total;
    m_draftCount = drafts;
    m_acceptedCount = accepted;
}

void QuotationsScreen::_redraw()
{
    for (int i = 0; i < m_tabButtons.size(); ++i)
        AppStyle::setState(m_tabButtons[i], "chosen", i == m_tab);
    m_totalLabel->setText(CurrencyFormat::format(m_totalValue));
    m_draftLabel->setText(QString::number(m_draftCount));
    m_acceptedLabel->setText(QString::number(m_acceptedCount));

    // The list is rebuilt from nothing on each redraw, so no pointer to a card or panel may be
    // kept beyond this call.
    UiParts::clear(m_list);
    QWidget *host = m_list->parentWidget();
    // A panel from the base class takes the place of both the cards and the empty panel, so a list
    // without rows is not called empty while it stands there.
    if (QWidget *panel = _statePanel(host)) {
        m_list->addWidget(panel, 1);
        return;
    }
    if (m_quotations.isEmpty()) {
        QWidget *panel = nullptr;
        // The search is tested before the tab: an empty result on the Draft tab with a search text
        // suggests another term and offers no create button.
        if (!m_search->text().trimmed().isEmpty()) {
            panel = UiParts::emptyPanel(host, QStringLiteral("No results found"),
                                        QStringLiteral("Try a different search term or change the filter tab."));
        } else if (m_tab == 0) {
            panel = UiParts::emptyPanel(host, QStringLiteral("No Quotations Yet"),
                                        QStringLiteral("Create your first quotation and share prices with your customers."),
                                        QStringLiteral("Create Quotation"), [this] { _openCreate(); });
        } else {
            // For the Draft tab this reads "No Draft Quotations" and "Quotations marked as draft
            // will appear here."
            const Tab &tab = tabs()[m_tab];
            panel = UiParts::emptyPanel(host, QStringLiteral("No ") + tab.label + QStringLiteral(" Quotations"),
                                        QStringLiteral("Quotations marked as ") + tab.key + QStringLiteral(" will appear here."),
                                        QStringLiteral("Create Quotation"), [this] { _openCreate(); });
        }
        panel->setObjectName(QStringLiteral("quotationsEmpty"));
        m_list->addWidget(panel, 1);
        return;
    }
    for (const Quotation &quotation : m_quotations)
        m_list->addWidget(_buildCard(quotation));
    // Takes up the spare height below the last card, so that a few cards stay at the top at their
    // own height.
    m_list->addStretch();
}

QWidget *QuotationsScreen::_buildCard(const Quotation &quotation)
{
    auto *card = new PressableCard(m_list->parentWidget());
    card->setObjectName(QStringLiteral("quotationCard"));
    // A quotation without an id leaves an invalid QVariant, which cannot be mistaken for an id of
    // 0.
    card->setProperty("quotationId", quotation.id ? QVariant(*quotation.id) : QVariant());
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 12, 16, 12);
    auto *first = new QHBoxLayout;
    QLabel *number = UiParts::text(quotation.quotationNumber, card, 9, true, AppStyle::NumberBadge);
    number->setObjectName(QStringLiteral("quotationNumber"));
    number->setWordWrap(false);
    first->addWidget(number);
    // Label and tone both come from the displayed status, so a chip can read as expired while the
    // stored status is another.
    const QString shown = quotation.displayStatus();
    const QuotationStatusLook look = QuotationStatusLook::of(shown);
    QLabel *chip = UiParts::text(look.label, card, 8, true);
    chip->setObjectName(QStringLiteral("statusChip"));
    chip->setWordWrap(false);
    AppStyle::mark(chip, AppStyle::ToneChip, look.tone);
    first->addWidget(chip);
    first->addStretch();
    QLabel *ago = UiParts::muted(_timeAgo(quotation.createdAt), card);
    ago->setObjectName(QStringLiteral("timeAgo"));
    ago->setWordWrap(false);
    first->addWidget(ago);
    layout->addLayout(first);
    auto *second = new QHBoxLayout;
    QLabel *customer = UiParts::text(customerOf(quotation), card, 11, true);
    customer->setObjectName(QStringLiteral("customerName"));
    customer->setWordWrap(false);
    // The stretch gives the customer's name the spare width and keeps the total at the right edge.
    second->addWidget(customer, 1);
    auto *totalColumn = new QVBoxLayout;
    totalColumn->addWidget(UiParts::muted(QStringLiteral("Total"), card), 0, Qt::AlignRight);
    QLabel *total = UiParts::text(CurrencyFormat::format(quotation.grandTotal), card, 11, true);
    total->setObjectName(QStringLiteral("grandTotal"));
    total->setWordWrap(false);
    totalColumn->addWidget(total, 0, Qt::AlignRight);
    second->addLayout(totalColumn);
    layout->addLayout(second);
    // The card is the screen's child: its taps never outlive the screen.
    card->setOnTap([this, id = quotation.id] { _openDetail(id); });
    // Copies the quotation, because the reference points into m_quotations, which the next
    // _takeRows replaces while this card may still be on screen.
    card->setOnLongPress([this, quotation] { _confirmDelete(quotation); });
    return card;
}

// Takes the quotation by value, since the coroutine can be suspended longer than the caller's
// object lives.
QCoro::Task<void> QuotationsScreen::_confirmDelete(Quotation quotation)
{
    // Without an id there is nothing to delete, and while the runner is busy a second long press
    // is ignored.
    if (!quotation.id || m_runner->isBusy())
        co_return;
    // Either sign is enough to refuse: the converted status or a linked invoice id. The user gets
    // a message and no question.
    if (quotation.isConverted() || quotation.convertedInvoiceId) {
        MessageBar::show(this, QuotationService::convertedDeleteRefusal);
        co_return;
    }
    // Gives, for example, "QT-0007 • Corner Shop", followed in the question by a blank line and
    // the warning.
    const QString line = quotation.quotationNumber + QStringLiteral(" • ") + customerOf(quotation);
    auto deleting = _deleteAsked(
        {*quotation.id}, QStringLiteral("Delete Quotation?"), line + QStringLiteral("\n\nThis action cannot be undone."),
        quotation.quotationNumber + QStringLiteral(" deleted"),
        [](std::exception_ptr failure) { return QStringLiteral("Delete failed: ") + ActionRunner::failureText(failure); }, {},
        false);
    co_await std::move(deleting);
}
