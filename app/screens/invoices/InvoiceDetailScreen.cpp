/*
 * Shows one stored invoice as a scrolling page of cards and runs the download, edit, delete and
 * payment actions in its title bar. Data takes one path: _reload runs _fetch, which gathers a
 * Content, and _show copies that into the members and calls _render. _render draws from the
 * members alone, tearing down the whole page and rebuilding it, so a state change means setting a
 * member and rendering again. Reads may overlap, and m_ticket decides which of them may still
 * change the screen. The user can close the screen during any await, so the coroutines touch
 * members afterwards only once they know it is still there. Rights are asked afresh at each
 * render, and editing and deleting check them once more when they start.
 */
#include "InvoiceDetailScreen.h"

#include "CollectionUi.h"
#include "CreateInvoiceScreen.h"
#include "models/PaymentMode.h"
#include "screens/documents/DocumentActions.h"
#include "services/business/BusinessProfileService.h"
#include "services/invoices/InvoiceService.h"
#include "services/team/TeamService.h"
#include "theme/AppColors.h"
#include "utils/CurrencyFormat.h"
#include "utils/DateText.h"
#include "utils/IstTime.h"
#include "utils/NumberText.h"
#include "widgets/ActionRunner.h"
#include "widgets/AppGlyphs.h"
#include "widgets/CircularProgressIndicator.h"
#include "widgets/Navigator.h"
#include "widgets/ScreenTopBar.h"
#include "widgets/ScrollPage.h"
#include "widgets/Text.h"
#include "widgets/UiParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Text of nothing but spaces counts as missing and becomes a dash; other text comes back
// untrimmed.
QString orDash(const QString &text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("\u2014") : text;
}

// A titled card of label-value rows.
class Section {
public:
    // The Section object is a short-lived handle: it may go out of scope while the card stays on
    // the page, since it has no destructor that removes anything. With a null page the card is
    // placed nowhere, and the caller must pass card() to another section's add(), as the payment
    // and item cards do.
    Section(QVBoxLayout *page, const QString &title, const QString &objectName)
    {
        m_card = CollectionUi::card(nullptr, objectName);
        m_rows = new QVBoxLayout(m_card);
        m_rows->setContentsMargins(16, 14, 16, 14);
        m_rows->setSpacing(6);
        if (!title.isEmpty())
            m_rows->addWidget(Text::label(title, 16, QFont::DemiBold, AppColors::darkText, m_card));
        if (page)
            page->addWidget(m_card);
    }
    QLabel *row(const QString &label, const QString &value, const QColor &colour = AppColors::darkText,
                bool emphasised = false)
    {
        auto *line = new QHBoxLayout;
        line->addWidget(Text::label(label, 14, QFont::Normal, AppColors::mutedText, m_card));
        line->addStretch();
        // The value carries a name built from its row label, such as "value:Due Amount". Labels
        // recur between cards ("Grand Total" is in both Payment Summary and Summary), so a lookup
        // by that name has to start from the right card.
        auto *shown = Text::label(value, emphasised ? 16 : 14, emphasised ? QFont::Bold : QFont::Normal, colour,
                                  m_card, QStringLiteral("value:") + label);
        shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(shown);
        m_rows->addLayout(line);
        return shown;
    }
    void add(QWidget *widget) { m_rows->addWidget(widget); }
    QWidget *card() const { return m_card; }

private:
    QFrame *m_card;
    QVBoxLayout *m_rows;
};

} // namespace

// The first _render comes before any data exists: m_loading starts out true, so it draws the
// spinner. m_root has to exist by then, because _render fills it. The load is started last, once
// both runners and their callbacks are in place.
InvoiceDetailScreen::InvoiceDetailScreen(qint64 invoiceId, bool collectionScoped, QWidget *parent)
    : QWidget(parent), m_invoiceId(invoiceId), m_collectionScoped(collectionScoped)
{
    setObjectName(QStringLiteral("InvoiceDetailScreen"));
    Text::fillBackground(this, AppColors::background);
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);
    m_runner = new ActionRunner(this);
    m_payRunner = new ActionRunner(this);
    // The payment runner's reload is the same numbered read as the others, so it competes for the
    // newest ticket with a load started elsewhere.
    m_payRunner->setReload([this] { return _reload(); });
    // The busy state is kept in a member and not just set on the button, because each render
    // builds a new button. A reload in the middle of a payment would otherwise bring back an
    // enabled one.
    m_payRunner->setBusyChanged([this](bool busy) {
        m_receivingPayment = busy;
        _render();
    });
    _render();
    ActionRunner::start(this, [this] { return _loadInvoice(); });
}

bool InvoiceDetailScreen::_canDownloadInvoice() const
{
    return !m_collectionScoped;
}

bool InvoiceDetailScreen::_canManageInvoice() const
{
    return !m_collectionScoped && TeamService::canManageInvoices();
}

// Any one of the three is enough. The collection scope plays no part here, which is how a
// collecting member still gets the payment button while download, edit and delete are withheld.
bool InvoiceDetailScreen::_canReceivePayment()
{
    return TeamService::isOwner() || TeamService::hasPermission(QStringLiteral("full_control"))
           || TeamService::hasPermission(QStringLiteral("receive_payment"));
}

// A collecting member sees the amounts whatever the privacy setting says, as they are what has to
// be collected. Otherwise they are withheld when the team context hides sensitive data and the
// member may not reach payments. No context at all means nothing is hidden.
bool InvoiceDetailScreen::_showDueAmounts() const
{
    if (m_collectionScoped)
        return true;
    const std::optional<TeamContext> context = TeamService::currentContext();
    if (context && context->hideSensitiveData)
        return TeamService::canAccessReceivePayments();
    return true;
}

// False as well while no profile is held. A collection-scoped screen stays in that state, since
// _fetch reads no profile for it: its document type reads "Invoice" and its summary has no tax
// row.
bool InvoiceDetailScreen::_taxEnabled() const
{
    return m_profile && m_profile->taxSystemEnabled;
}

QString InvoiceDetailScreen::_formatDateTime(const QString &instant)
{
    return DateText::instantDateTime(instant);
}

QString InvoiceDetailScreen::_formatDueDate(const QString &date)
{
    return DateText::storedDay(date);
}

// Needs both a rate above zero and a label that is not blank; if either is missing the line reads
// "No Tax".
QString InvoiceDetailScreen::_lineTaxLabel(const InvoiceLine &line)
{
    if (line.taxTotalRateSnapshot > 0 && !line.taxLabelSnapshot.trimmed().isEmpty())
        return line.taxLabelSnapshot;
    return QStringLiteral("No Tax");
}

// Works back from the tax-inclusive line total to the price of one unit before tax. A total of 236
// at 18% for 2 units gives 236 / 1.18 = 200, then 200 / 2 = 100. With a rate of zero the total is
// taken as it is, and a quantity of zero skips the division, leaving the whole taxable amount as
// the answer.
double InvoiceDetailScreen::_lineDisplayRate(const InvoiceLine &line)
{
    const double rate = line.taxTotalRateSnapshot;
    double taxable = rate > 0 ? line.lineTotal / (1 + rate / 100) : line.lineTotal;
    if (line.quantity != 0)
        taxable /= line.quantity;
    return taxable;
}

// Static and given its inputs by value, so it reads nothing from the screen and can run on after
// the screen has gone. An invoice that is not found leaves content.invoice empty, which is an
// answer and not a failure: the page then says "Invoice not found" without a Retry.
QCoro::Task<InvoiceDetailScreen::Content> InvoiceDetailScreen::_fetch(qint64 invoiceId, bool collectionScoped)
{
    Content content;
    if (collectionScoped) {
        const std::optional<InvoicePaymentBundle> bundle = co_await InvoiceService::getCollectableInvoiceBundle(invoiceId);
        if (bundle) {
            content.invoice = bundle->invoice;
            content.lines = bundle->lines;
            content.payments = bundle->payments;
        }
        co_return content;
    }
    const std::optional<InvoiceBundle> bundle = co_await InvoiceService::getInvoiceBundle(invoiceId);
    if (bundle) {
        content.invoice = bundle->invoice;
        content.lines = bundle->lines;
    }
    // The full bundle is used here for the invoice and its lines alone, so payments take a read of
    // their own; the collection bundle above brings them along.
    content.payments = co_await InvoiceService::getInvoicePayments(invoiceId);
    content.profile = co_await BusinessProfileService::getProfile();
    co_return content;
}

QCoro::Task<std::optional<QString>> InvoiceDetailScreen::_reload(bool *open)
{
    // Taking a number makes every earlier read stale at once. If read 1 is still running when read
    // 2 starts, m_ticket is 2; when 1 answers, 1 != 2, so its content is dropped and its failure
    // is cleared, whichever of the two finishes first.
    const quint64 ticket = ++m_ticket;
    const qint64 id = m_invoiceId;
    const bool scoped = m_collectionScoped;
    // After this await the screen may be gone. The success path below therefore touches just the
    // local failure, and m_ticket is compared only where a failure proves the screen is open.
    // `open` points into the caller's frame, so the caller has to keep awaiting until this
    // returns.
    std::optional<QString> failure = co_await m_runner->load([id, scoped] { return _fetch(id, scoped); },
                                                             [this, ticket, open](const Content &content) {
                                                                 if (open)
                                                                     *open = true;
                                                                 if (ticket == m_ticket)
                                                                     _show(content);
                                                             });
    // A failure is answered only while the screen is open; a newer read owns the screen then.
    if (failure) {
        if (open)
            *open = true;
        if (ticket != m_ticket)
            failure.reset();
    }
    co_return failure;
}

// Replaces the whole content at once, so lines and payments from one read are not mixed with the
// invoice of another. An empty invoice replaces a shown one too: if it was deleted elsewhere, a
// reload turns the page into "Invoice not found".
void InvoiceDetailScreen::_show(const Content &content)
{
    m_invoice = content.invoice;
    m_lines = content.lines;
    m_payments = content.payments;
    m_profile = content.profile;
    m_loadError.clear();
    m_loading = false;
    _render();
}

QCoro::Task<void> InvoiceDetailScreen::_loadInvoice()
{
    // No failure can mean success, a newer read having taken over, or a closed screen. In the last
    // case the members are gone, so the return must come before any of them is read.
    const std::optional<QString> failure = co_await _reload();
    if (!failure)
        co_return;
    // Nothing shown yet: the reason with Retry and a way back. A failed reload keeps what is
    // shown and says why.
    if (!m_invoice) {
        m_loadError = *failure;
        m_loading = false;
        _render();
    } else {
        m_runner->say(*failure);
    }
}

QCoro::Task<void> InvoiceDetailScreen::_downloadInvoicePdf()
{
    // Does nothing until both the invoice and the business profile are held, as the PDF is made
    // from the two together.
    if (!m_invoice || !m_profile)
        co_return;
    // The document is made from copies, so a reload that replaces the members meanwhile cannot
    // change it or leave it half old and half new. The function is held in this coroutine's frame,
    // which keeps the copies alive for as long as the preview is awaited.
    const std::function<QCoro::Task<DocumentPdf>()> make = [profile = *m_profile, invoice = *m_invoice, lines = m_lines] {
        return DocumentActions::invoicePdf(profile, invoice, lines);
    };
    co_await DocumentActions::preview(m_runner, make);
}

QCoro::Task<void> InvoiceDetailScreen::_editInvoice()
{
    // The button is already withheld without the right, but this method is public and rights can
    // change after the bar was drawn. The id is optional in the model, so it is checked before it
    // is dereferenced.
    if (!_canManageInvoice() || !m_invoice || !m_invoice->id)
        co_return;
    CreateInvoiceArgs args;
    args.invoiceId = *m_invoice->id;
    auto *editor = new CreateInvoiceScreen(args);
    // Only a saved update reloads; closing the editor without saving changes nothing.
    co_await m_runner->load([editor] { return Navigator::push(editor); }, [this](const QVariant &result) {
        // The type is tested before the value because QVariant converts freely: an integer 7 would
        // also give true from toBool(). Just a real boolean true counts as saved, and an empty
        // result from a closed editor does not.
        if (result.typeId() == QMetaType::Bool && result.toBool())
            ActionRunner::start(this, [this] { return _loadInvoice(); });
    });
}

QCoro::Task<void> InvoiceDetailScreen::_deleteInvoice()
{
    if (!_canManageInvoice() || !m_invoice)
        co_return;
    const StoredDocument document{StoredDocument::Kind::salesInvoice, m_invoiceId, m_invoice->invoiceNumber};
    // Closing with true tells the screen underneath that the invoice is gone, unlike "Go Back",
    // which pops without a result.
    const std::function<void()> close = [this] { Navigator::pop(this, true); };
    co_await DocumentActions::confirmAndDelete(m_runner, document, close);
}

QCoro::Task<void> InvoiceDetailScreen::_receivePayment()
{
    const QString number = m_invoice ? m_invoice->invoiceNumber : QString();
    // The due is read afresh before the sheet opens: a payment taken elsewhere since this
    // screen loaded (a collecting member, another window) lowers what may be taken now.
    const DocumentPayment payment = DocumentActions::invoiceReceipt(m_invoiceId, number);
    // This lambda is itself a coroutine, and its captured `this` lives in the lambda object, not
    // in the coroutine's frame. Keeping it in a local that outlives the await below is what keeps
    // the capture valid while the read is pending.
    const std::function<QCoro::Task<std::optional<double>>()> due = [this]() -> QCoro::Task<std::optional<double>> {
        bool open = false;
        const std::optional<QString> failure = co_await _reload(&open);
        // `open` tells whether the screen is still there to be read.
        if (failure)
            m_payRunner->say(*failure);
        // The order matters: m_invoice is a member and is reached only after `open` has shown that
        // the screen still exists. An empty answer means there is no due amount to offer, which
        // differs from a due of zero.
        if (failure || !open || !m_invoice)
            co_return std::nullopt;
        co_return m_invoice->dueAmount;
    };
    co_await DocumentActions::takePayment(m_payRunner, payment, due);
}

void InvoiceDetailScreen::_render()
{
    // A reload replaces the page; the reader stays where they were on it.
    int scrolled = 0;
    // Found by the object name given to the page further down, so the two must stay the same. The
    // position has to be read before the clear below removes the old page; from the spinner or the
    // message there is no such page and it stays 0.
    if (auto *old = findChild<ScrollPage *>(QStringLiteral("detailPage"), Qt::FindDirectChildrenOnly))
        scrolled = old->verticalScrollBar()->value();
    UiParts::clear(m_root);
    if (m_loading) {
        auto *spinner = new CircularProgressIndicator(this);
        spinner->setObjectName(QStringLiteral("detailLoading"));
        m_root->addStretch(1);
        m_root->addWidget(spinner, 0, Qt::AlignCenter);
        m_root->addStretch(1);
        return;
    }
    auto *bar = new ScreenTopBar(this, QStringLiteral("Invoice Details"));
    m_root->addWidget(bar);
    // Past this point m_invoice is known to hold a value. _addBarActions and the section builders
    // dereference it without a check, so they must not be called before this test.
    if (!m_loadError.isEmpty() || !m_invoice) {
        _renderMessage();
        return;
    }
    _addBarActions(bar);

    const Invoice &invoice = *m_invoice;
    ScrollPage::Options options;
    options.background = AppColors::background;
    options.columnMargins = QMargins(20, 16, 20, 20);
    options.spacing = 12;
    options.maxColumnWidth = 960;
    auto *page = new ScrollPage(options, this);
    page->setObjectName(QStringLiteral("detailPage"));
    QVBoxLayout *column = page->columnLayout();
    column->addWidget(Text::label(invoice.invoiceNumber, 24, QFont::Bold, AppColors::darkText, page->column(),
                                  QStringLiteral("detailNumber")));
    column->addWidget(Text::label(QStringLiteral("Review invoice details, items, payment info, and summary."), 14,
                                  QFont::Normal, AppColors::mutedText, page->column()));

    const std::optional<TeamContext> context = TeamService::currentContext();
    // Without a team context nothing is hidden. The flag governs cost and profit; paid and due
    // amounts follow _showDueAmounts instead.
    const bool hideSensitive = context && context->hideSensitiveData;
    _addInvoiceSections(column, hideSensitive);
    _addHistorySection(column);
    _addItemsSection(column, hideSensitive);
    _addSummarySection(column);
    column->addStretch();
    m_root->addWidget(page, 1);
    // The new page has no final height yet, and a scroll bar clamps a value to its current range,
    // so the position is set once control is back in the event loop. With the page as context, the
    // call is dropped if another render deletes that page first.
    if (scrolled > 0)
        QTimer::singleShot(0, page, [page, scrolled] { page->verticalScrollBar()->setValue(scrolled); });
}

// A failed load or a missing invoice: the words, "Retry" after a failure, and the way back.
void InvoiceDetailScreen::_renderMessage()
{
    m_root->addStretch(1);
    auto *text = Text::label(m_loadError.isEmpty() ? QStringLiteral("Invoice not found") : m_loadError, 15,
                             QFont::Normal, AppColors::darkText, this, QStringLiteral("detailMessage"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    m_root->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    if (!m_loadError.isEmpty()) {
        auto *retry = CollectionUi::outlinedButton(QStringLiteral("Retry"), CollectionUi::Tone::Brand, this,
                                                   QStringLiteral("retryButton"));
        // The state goes back to loading and is drawn before the read starts, so the spinner
        // replaces the message at once. Clearing the error matters too: left in place, it would
        // remain after the loading state ends.
        connect(retry, &QPushButton::clicked, this, [this] {
            m_loading = true;
            m_loadError.clear();
            _render();
            ActionRunner::start(this, [this] { return _loadInvoice(); });
        });
        buttons->addWidget(retry);
    }
    auto *back = CollectionUi::outlinedButton(QStringLiteral("Go Back"), CollectionUi::Tone::Plain, this,
                                              QStringLiteral("goBackButton"));
    connect(back, &QPushButton::clicked, this, [this] { Navigator::pop(this); });
    buttons->addWidget(back);
    buttons->addStretch();
    m_root->addSpacing(12);
    m_root->addLayout(buttons);
    m_root->addStretch(1);
}

void InvoiceDetailScreen::_addBarActions(ScreenTopBar *bar)
{
    const auto action = [bar](const QString &glyph, const QString &tip, const QString &name) {
        return bar->addAction(glyph, tip, name);
    };
    if (_canDownloadInvoice())
        connect(action(QStringLiteral("\u2B07"), QStringLiteral("Download"), QStringLiteral("downloadButton")),
                &QPushButton::clicked, this,
                [this] { ActionRunner::start(this, [this] { return _downloadInvoicePdf(); }); });
    if (_canManageInvoice()) {
        connect(action(QStringLiteral("\u270E"), QStringLiteral("Edit"), QStringLiteral("editButton")),
                &QPushButton::clicked, this,
                [this] { ActionRunner::start(this, [this] { return _editInvoice(); }); });
        connect(action(AppGlyphs::bin, QStringLiteral("Delete"), QStringLiteral("deleteButton")),
                &QPushButton::clicked, this,
                [this] { ActionRunner::start(this, [this] { return _deleteInvoice(); }); });
    }
    // Only while something is due: on a paid invoice the action could only be refused.
    if (_canReceivePayment() && m_invoice->dueAmount > 0) {
        QPushButton *receive = action(AppGlyphs::banknotes, QStringLiteral("Receive Payment"),
                                      QStringLiteral("receivePaymentButton"));
        // A render during a payment draws the button disabled, which keeps a second payment from
        // being started from it while the first is under way.
        receive->setEnabled(!m_receivingPayment);
        connect(receive, &QPushButton::clicked, this,
                [this] { ActionRunner::start(this, [this] { return _receivePayment(); }); });
    }
}

// The invoice's own facts: its info, its customer, what was paid and, unless hidden from this
// member, the profit.
void InvoiceDetailScreen::_addInvoiceSections(QVBoxLayout *column, bool hideSensitive)
{
    const Invoice &invoice = *m_invoice;
    const bool tax = _taxEnabled();
    // A bill of supply charges no tax: it shows no tax rows, not even at zero.
    const bool billOfSupply = invoice.invoiceType == QLatin1String("non_gst_invoice");
    Section info(column, QStringLiteral("Invoice Info"), QStringLiteral("infoSection"));
    info.row(QStringLiteral("Invoice Number"), invoice.invoiceNumber);
    info.row(QStringLiteral("Created At"), _formatDateTime(invoice.createdAt));
    info.row(QStringLiteral("Created By"), invoice.createdByName.trimmed().isEmpty() ? QStringLiteral("Owner")
                                                                                      : invoice.createdByName);
    // The business's tax setting is asked first: with it off the type is plain "Invoice", even for
    // an invoice stored as "non_gst_invoice". With it on, that type reads "Bill of Supply" and any
    // other "Tax Invoice".
    info.row(QStringLiteral("Document Type"),
             !tax ? QStringLiteral("Invoice")
                  : (billOfSupply ? QStringLiteral("Bill of Supply") : QStringLiteral("Tax Invoice")));
    info.row(QStringLiteral("Payment Mode"), PaymentMode::label(invoice.paymentMode));
    if (invoice.paymentStatus == QLatin1String("unpaid"))
        info.row(QStringLiteral("Payment Status"), QStringLiteral("Unpaid"), CollectionUi::red);
    else if (invoice.paymentStatus == QLatin1String("partial"))
        info.row(QStringLiteral("Payment Status"), QStringLiteral("Partial"), CollectionUi::amber);
    else
        info.row(QStringLiteral("Payment Status"), QStringLiteral("Paid"), CollectionUi::green);
    // A missing date and a blank one are treated alike: the row is left out instead of showing a
    // dash.
    if (invoice.dueDate && !invoice.dueDate->trimmed().isEmpty())
        info.row(QStringLiteral("Due Date"), _formatDueDate(*invoice.dueDate));

    Section customer(column, QStringLiteral("Customer Details"), QStringLiteral("customerSection"));
    customer.row(QStringLiteral("Customer Name"),
                 invoice.customerName.isEmpty() ? QStringLiteral("Walk-in Customer") : invoice.customerName);
    customer.row(QStringLiteral("Phone"), orDash(invoice.customerPhone));
    customer.row(QStringLiteral("Address"), orDash(invoice.customerAddress));
    customer.row(QStringLiteral("State"), orDash(invoice.customerState));
    customer.row(QStringLiteral("Tax / GST Number"), orDash(invoice.customerTaxId));

    Section money(column, QStringLiteral("Payment Summary"), QStringLiteral("paymentSection"));
    money.row(QStringLiteral("Grand Total"), CurrencyFormat::format(invoice.grandTotal));
    // The grand total stays visible in either case; just the split into paid and due is withheld.
    if (_showDueAmounts()) {
        money.row(QStringLiteral("Paid Amount"), CurrencyFormat::format(invoice.paidAmount), CollectionUi::green);
        money.row(QStringLiteral("Due Amount"), CurrencyFormat::format(invoice.dueAmount),
                  invoice.dueAmount > 0 ? CollectionUi::red : CollectionUi::green, true);
    }

    if (!hideSensitive) {
        Section profit(column, QStringLiteral("Profit Summary"), QStringLiteral("profitSection"));
        profit.row(QStringLiteral("Total Sale"), CurrencyFormat::format(invoice.grandTotal));
        if (!billOfSupply) {
            profit.row(QStringLiteral("Tax Collected"),
                       QStringLiteral("- ") + CurrencyFormat::format(invoice.taxAmount), CollectionUi::red);
        }
        // Net sale is worked out here, while cost and profit are shown as stored. With a grand
        // total of 1180 and tax of 180 the row reads 1000.
        profit.row(QStringLiteral("Net Sale"), CurrencyFormat::format(invoice.grandTotal - invoice.taxAmount));
        profit.row(QStringLiteral("Total Cost"), CurrencyFormat::format(invoice.totalCost));
        profit.row(QStringLiteral("Net Profit"), CurrencyFormat::format(invoice.totalProfit),
                   invoice.totalProfit >= 0 ? CollectionUi::green : CollectionUi::red, true);
    }
}

void InvoiceDetailScreen::_addHistorySection(QVBoxLayout *column)
{
    const Invoice &invoice = *m_invoice;
    Section history(column, QStringLiteral("Payment History"), QStringLiteral("historySection"));
    // A cash or bank sale is settled as it is made, without a payment row of its own.
    if (m_payments.isEmpty() && invoice.paymentStatus == QLatin1String("paid"))
        history.add(Text::label(QStringLiteral("Paid in full (") + PaymentMode::label(invoice.paymentMode)
                                    + QStringLiteral(") when the invoice was made"),
                                14, QFont::Normal, AppColors::mutedText, nullptr, QStringLiteral("paidAtCreation")));
    else if (m_payments.isEmpty())
        history.add(Text::label(QStringLiteral("No payment entries found"), 14, QFont::Normal, AppColors::mutedText));
    for (const InvoicePayment &payment : m_payments) {
        // Each payment is a card of its own inside the history card. It has no page and an empty
        // title, so it gets no heading and has to be added to the history by hand.
        Section entry(nullptr, QString(), QStringLiteral("paymentCard"));
        history.add(entry.card());
        entry.row(QStringLiteral("Amount"), CurrencyFormat::format(payment.amount), AppColors::darkText, true);
        entry.row(QStringLiteral("Mode"), PaymentMode::label(payment.paymentMode));
        entry.row(QStringLiteral("Date & Time"), _formatDateTime(payment.createdAt));
        if (!payment.collectedByName.trimmed().isEmpty())
            entry.add(CollectionUi::chip(QStringLiteral("\u2687 Collected by ") + payment.collectedByName.trimmed(),
                                         CollectionUi::Tone::Plain, entry.card(),
                                         QStringLiteral("collectedBy")));
        entry.row(QStringLiteral("Note"), orDash(payment.note.trimmed()));
    }
}

void InvoiceDetailScreen::_addItemsSection(QVBoxLayout *column, bool hideSensitive)
{
    Section items(column, QStringLiteral("Invoice Items"), QStringLiteral("itemsSection"));
    if (m_lines.isEmpty())
        items.add(Text::label(QStringLiteral("No invoice items found"), 14, QFont::Normal, AppColors::mutedText));
    for (const InvoiceLine &line : m_lines) {
        // The heading, codes, unit and tax label come from the snapshots held in the line, not
        // from a lookup of the item.
        Section card(nullptr, line.itemNameSnapshot, QStringLiteral("lineCard"));
        items.add(card.card());
        card.row(QStringLiteral("SKU"), orDash(line.skuSnapshot));
        card.row(QStringLiteral("HSN"), orDash(line.hsnCodeSnapshot));
        card.row(QStringLiteral("Qty"), NumberText::quantity(line.quantity) + QLatin1Char(' ')
                                            + line.unitOfMeasureSnapshot);
        // The rate is before tax while "Total" below includes it, so quantity times rate falls
        // short of the total on a taxed line: 2 x 100 = 200 beside a total of 236 at 18%.
        card.row(QStringLiteral("Rate"), CurrencyFormat::format(_lineDisplayRate(line)));
        card.row(QStringLiteral("Tax Rate"), _lineTaxLabel(line));
        if (!hideSensitive) {
            card.row(QStringLiteral("Cost"), CurrencyFormat::format(line.costTotal));
            card.row(QStringLiteral("Profit"), CurrencyFormat::format(line.profitAmount), AppColors::darkText, true);
        }
        card.row(QStringLiteral("Total"), CurrencyFormat::format(line.lineTotal), AppColors::darkText, true);
    }
}

void InvoiceDetailScreen::_addSummarySection(QVBoxLayout *column)
{
    const Invoice &invoice = *m_invoice;
    const bool tax = _taxEnabled();
    // A bill of supply charges no tax: it shows no tax rows, not even at zero.
    const bool billOfSupply = invoice.invoiceType == QLatin1String("non_gst_invoice");
    Section summary(column, QStringLiteral("Summary"), QStringLiteral("summarySection"));
    summary.row(QStringLiteral("Subtotal"), CurrencyFormat::format(invoice.subtotal));
    // The tax row needs the business's tax setting on and an invoice that is not a bill of supply.
    // Subtotal and grand total are shown as stored, so leaving this row out changes neither
    // figure.
    if (tax && !billOfSupply)
        summary.row(QStringLiteral("Tax Amount"), CurrencyFormat::format(invoice.taxAmount));
    summary.row(QStringLiteral("Grand Total"), CurrencyFormat::format(invoice.grandTotal), AppColors::darkText, true);
}
