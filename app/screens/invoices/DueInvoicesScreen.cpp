/*
 * Lists the invoices that are overdue or due today; the filter given to the constructor picks the
 * query as well as the titles, texts and colours. The live query holds the rows and the loading
 * and failure state, and its changed signal makes _render rebuild the count and the body from
 * them. Loads go through _reload, which runs at the end of construction, on the refresh button and
 * after an invoice opened from a card is left. Rendering only reads the query, so new data reaches
 * the screen by a reload and not by a call to _render.
 */
#include "DueInvoicesScreen.h"

#include "CollectionUi.h"
#include "InvoiceDetailScreen.h"
#include "services/core/LiveQuery.h"
#include "services/invoices/InvoiceService.h"
#include "theme/AppColors.h"
#include "utils/CurrencyFormat.h"
#include "utils/DateText.h"
#include "utils/IstTime.h"
#include "widgets/ActionRunner.h"
#include "widgets/AppGlyphs.h"
#include "widgets/Navigator.h"
#include "widgets/ScreenTopBar.h"
#include "widgets/ScrollPage.h"
#include "widgets/Text.h"
#include "widgets/UiParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

DueInvoicesScreen::DueInvoicesScreen(DueInvoicesFilter filter, QWidget *parent) : QWidget(parent), m_filter(filter)
{
    setObjectName(QStringLiteral("DueInvoicesScreen"));
    m_runner = new ActionRunner(this);
    m_invoices = new LiveQuery<QList<Invoice>>(
        [overdue = m_filter == DueInvoicesFilter::overdue] {
            return overdue ? InvoiceService::getOverdueInvoices() : InvoiceService::getDueTodayInvoices();
        },
        // Follows no table: the list changes only by its own loads (a refresh, a return).
        {}, this);
    // Connected before the first reload at the end of the constructor, so that the changes of that
    // load are rendered too.
    connect(m_invoices, &LiveQueryBase::changed, this, &DueInvoicesScreen::_render);
    Text::fillBackground(this, AppColors::background);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new ScreenTopBar(this, _title()));

    const bool overdue = m_filter == DueInvoicesFilter::overdue;
    const QColor accent = overdue ? CollectionUi::red : CollectionUi::amber;
    const CollectionUi::Tone tone = overdue ? CollectionUi::Tone::Alarm : CollectionUi::Tone::Amber;
    ScrollPage::Options options;
    options.background = AppColors::background;
    options.columnMargins = QMargins(20, 18, 20, 18);
    options.spacing = 12;
    options.maxColumnWidth = 900;
    auto *page = new ScrollPage(options, this);
    QVBoxLayout *column = page->columnLayout();

    QFrame *header = CollectionUi::card(page->column(), QStringLiteral("dueHeader"));
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(18, 16, 18, 16);
    headerColumn->addWidget(CollectionUi::chip(overdue ? QStringLiteral("\U0001F4C5\u2716") : QStringLiteral("\U0001F4C5\u2714"),
                                               tone, header));
    headerColumn->addWidget(Text::label(_title(), 22, QFont::Bold, AppColors::darkText, header,
                                        QStringLiteral("dueTitle")));
    auto *subtitle = Text::label(overdue ? QStringLiteral("Track invoices that have crossed their due date and need "
                                                          "collection follow-up.")
                                         : QStringLiteral("Review invoices that are due today and take action before "
                                                          "they slip."),
                                 14, QFont::Normal, AppColors::mutedText, header, QStringLiteral("dueSubtitle"));
    // Without wrapping, the label would ask for the width of its whole sentence and keep the
    // column from narrowing.
    subtitle->setWordWrap(true);
    headerColumn->addWidget(subtitle);
    auto *band = new QHBoxLayout;
    band->addWidget(Text::label(overdue ? QStringLiteral("Pending overdue invoices")
                                        : QStringLiteral("Invoices due on today"),
                                14, QFont::Normal, AppColors::darkText, header, QStringLiteral("dueCountLabel")));
    band->addStretch();
    // The zero is only a starting text; _render replaces it with the number of rows.
    m_count = Text::label(QStringLiteral("0"), 20, QFont::Bold, accent, header, QStringLiteral("dueCount"));
    band->addWidget(m_count);
    headerColumn->addLayout(band);
    auto *refresh = CollectionUi::outlinedButton(QStringLiteral("\u21BB Refresh"), CollectionUi::Tone::Brand, header,
                                                 QStringLiteral("refreshButton"));
    connect(refresh, &QPushButton::clicked, this, [this] { _reload(); });
    headerColumn->addWidget(refresh, 0, Qt::AlignRight);
    column->addWidget(header);

    // The changing part has its own widget and layout, so _render can clear it without removing
    // the header or the stretch below.
    auto *body = new QWidget(page->column());
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(10);
    column->addWidget(body);
    // Takes the leftover height, so a short list stays at the top instead of spreading over the
    // page.
    column->addStretch();
    outer->addWidget(page, 1);

    // Both calls need m_count and m_body, so they come after the whole layout is built. The first
    // render gives the body something to show before the load reports a change.
    _render();
    _reload();
}

void DueInvoicesScreen::_reload()
{
    // Lets plain code such as the constructor and the click handler start the asynchronous load
    // without awaiting it.
    ActionRunner::start(this, [this] { return _loadInvoices(); });
}

QString DueInvoicesScreen::_title() const
{
    return m_filter == DueInvoicesFilter::overdue ? QStringLiteral("Overdue Invoices") : QStringLiteral("Due Today");
}

QString DueInvoicesScreen::_formatDueDate(const QString &dueDate)
{
    // The due date is passed on as a stored day, unlike the creation time below, which is passed
    // on as an instant; the two helpers are not interchangeable.
    return DateText::storedDay(dueDate);
}

QString DueInvoicesScreen::_formatCreatedAt(const QString &createdAt)
{
    return DateText::instantDay(createdAt);
}

// Uses the filter and not the invoice's own date to choose the wording. An invoice with no due
// date passes an empty string to the formatter, so the label keeps its prefix.
QString DueInvoicesScreen::_dueLabel(const Invoice &invoice) const
{
    return (m_filter == DueInvoicesFilter::overdue ? QStringLiteral("Overdue since ") : QStringLiteral("Due on "))
           + _formatDueDate(invoice.dueDate.value_or(QString()));
}

bool DueInvoicesScreen::isLoading() const
{
    return m_invoices->isLoading();
}

// Hands out the query's own list by reference; a caller that needs the rows across a reload should
// copy them.
const QList<Invoice> &DueInvoicesScreen::invoices() const
{
    return m_invoices->rows();
}

QString DueInvoicesScreen::failureText() const
{
    return m_invoices->isFailed() ? QStringLiteral("Failed to load due invoices") : QString();
}

QCoro::Task<void> DueInvoicesScreen::_loadInvoices()
{
    // Not a coroutine itself: it returns the query's task, so whoever awaits this waits for the
    // reload directly.
    return m_invoices->reload();
}

QCoro::Task<void> DueInvoicesScreen::_openInvoice(qint64 invoiceId)
{
    auto *detail = new InvoiceDetailScreen(invoiceId, false);
    // The result of the detail screen is ignored and the list is loaded again on every return. As
    // the query follows no table, a change made to the invoice there would otherwise stay unseen
    // here until a manual refresh.
    co_await m_runner->load([detail] { return Navigator::push(detail); }, [this](const QVariant &) { _reload(); });
}

// Builds the card without a parent; _render adds it to the body's layout, which takes it over. The
// labels and chips inside have the card as their parent, so they go when it is cleared.
QWidget *DueInvoicesScreen::_card(const Invoice &invoice)
{
    const bool overdue = m_filter == DueInvoicesFilter::overdue;
    const CollectionUi::Tone tone = overdue ? CollectionUi::Tone::Alarm : CollectionUi::Tone::Amber;
    // Stays empty for an invoice without an id, as there is nothing to open. The id is copied out
    // because the invoice is a reference to a row that a later load may replace before the tap.
    std::function<void()> open;
    if (invoice.id)
        // The card lives inside this screen, so it never calls a closed one.
        open = [this, id = *invoice.id] { ActionRunner::start(this, [this, id] { return _openInvoice(id); }); };
    QFrame *card = CollectionUi::tappableCard(open, nullptr, QStringLiteral("dueInvoiceCard"));
    QVBoxLayout *column = CollectionUi::cardColumn(card);
    auto *top = new QHBoxLayout;
    auto *names = new QVBoxLayout;
    names->addWidget(Text::label(invoice.invoiceNumber, 16, QFont::Bold, AppColors::darkText, card,
                                 QStringLiteral("cardNumber")));
    // The name is elided because its length is not bounded, and an empty one is shown as a walk-in
    // customer so that the line is not blank.
    names->addWidget(Text::elided(invoice.customerName.isEmpty() ? QStringLiteral("Walk-in Customer")
                                                                  : invoice.customerName,
                                  14, QFont::Normal, AppColors::mutedText, card, QStringLiteral("cardCustomer")));
    top->addLayout(names, 1);
    top->addWidget(CollectionUi::chip(overdue ? QStringLiteral("Overdue") : QStringLiteral("Due Today"), tone,
                                      card, QStringLiteral("cardBadge")));
    column->addLayout(top);
    auto *chips = new QHBoxLayout;
    chips->addWidget(CollectionUi::chip(QStringLiteral("\U0001F4C5 ") + _dueLabel(invoice), tone, card,
                                        QStringLiteral("cardDueDate")));
    // The amount still owed has the alarm tone under both filters, while the date chip before it
    // follows the filter and the total stays plain.
    chips->addWidget(CollectionUi::chip(QStringLiteral("Due ") + CurrencyFormat::format(invoice.dueAmount),
                                        CollectionUi::Tone::Alarm, card, QStringLiteral("cardDue")));
    chips->addWidget(CollectionUi::chip(QStringLiteral("Total ") + CurrencyFormat::format(invoice.grandTotal),
                                        CollectionUi::Tone::Plain, card, QStringLiteral("cardTotal")));
    chips->addStretch();
    column->addLayout(chips);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(Text::label(QStringLiteral("Created ") + _formatCreatedAt(invoice.createdAt), 13,
                                  QFont::Normal, AppColors::mutedText, card, QStringLiteral("cardCreated")));
    bottom->addStretch();
    bottom->addWidget(Text::label(AppGlyphs::chevronRight, 18, QFont::Normal, AppColors::mutedText, card));
    column->addLayout(bottom);
    return card;
}

void DueInvoicesScreen::_render()
{
    // Set before the state is looked at, so the count shows the rows the query holds even while it
    // loads or after it failed.
    m_count->setText(QString::number(invoices().size()));
    // The body is rebuilt from nothing each time; without this, every change would add its cards
    // below the old ones.
    UiParts::clear(m_body);
    const bool overdue = m_filter == DueInvoicesFilter::overdue;
    // The order matters: loading comes before failure and failure before the empty check, so a
    // list that is empty because it has not arrived or could not be read is not announced as
    // having nothing due.
    if (isLoading()) {
        m_body->addWidget(Text::label(QStringLiteral("Loading..."), 14, QFont::Normal, AppColors::mutedText, nullptr,
                                      QStringLiteral("dueLoading")));
    } else if (m_invoices->isFailed()) {
        m_body->addWidget(CollectionUi::messageCard(QStringLiteral("\u26A0"), QStringLiteral("Could not load invoices"),
                                                    failureText(), nullptr, QStringLiteral("dueFailure")));
    } else if (invoices().isEmpty()) {
        m_body->addWidget(CollectionUi::messageCard(
            overdue ? QStringLiteral("\U0001F4C5") : QStringLiteral("\U0001F4C5"),
            overdue ? QStringLiteral("No overdue invoices") : QStringLiteral("Nothing due today"),
            overdue ? QStringLiteral("All credit invoices are currently within their due dates.")
                    : QStringLiteral("No pending credit invoice is due today."),
            nullptr, QStringLiteral("dueEmpty")));
    } else {
        // Cards follow the order of the query's rows; nothing is sorted here.
        for (const Invoice &invoice : invoices())
            m_body->addWidget(_card(invoice));
    }
}
