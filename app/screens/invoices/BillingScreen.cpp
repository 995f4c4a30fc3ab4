/*
 * Shows one searchable, filterable list of sales invoices or purchase bills, and opens, edits,
 * downloads, shares, deletes and creates these documents from it. A live query fetches both kinds
 * in one read for the current search text and date window; the type filter and the selection then
 * work in memory on the rows it holds. Handlers change the members and end in _render(), which
 * writes that state back to the widgets and rebuilds the cards, or in a reload, whose change
 * signal leads to _render() as well. Dialogs, pushed screens and deletes go through m_runner, file
 * making through m_fileRunner. The widgets have to be built before the first _render().
 */
#include "BillingScreen.h"

#include "CollectionUi.h"
#include "CreateInvoiceScreen.h"
#include "InvoiceDetailScreen.h"
#include "documents/DocumentSharing.h"
#include "models/PaymentMode.h"
#include "models/PaymentStatus.h"
#include "screens/documents/DocumentActions.h"
#include "screens/purchases/PurchaseBillDetailScreen.h"
#include "screens/purchases/PurchaseBillScreen.h"
#include "services/business/BusinessProfileService.h"
#include "services/business/TaxPrefService.h"
#include "services/core/LiveQuery.h"
#include "services/invoices/InvoiceService.h"
#include "services/purchases/PurchaseBillService.h"
#include "services/team/TeamService.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "utils/AdaptiveLayout.h"
#include "utils/CurrencyFormat.h"
#include "utils/DateText.h"
#include "utils/IstTime.h"
#include "widgets/ActionRunner.h"
#include "widgets/AppGlyphs.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/GuardedAsyncButton.h"
#include "widgets/IconButton.h"
#include "widgets/Navigator.h"
#include "widgets/Pressable.h"
#include "widgets/Text.h"
#include "widgets/UiParts.h"

#include <QAction>
#include <QComboBox>
#include <QCoroSignal>
#include <QDateEdit>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace BillingRules;

namespace {

// Not referred to by the code below.
const QString notYet = QStringLiteral("Not available yet");
constexpr int longPressMs = 500;

// Tells a saved editor from one that was merely closed. The type is tested first because
// QVariant::toBool() also converts numbers and text: a result holding the integer 1 is not taken
// as saved, nor is an empty QVariant.
bool savedByEditor(const QVariant &result)
{
    return result.typeId() == QMetaType::Bool && result.toBool();
}

// A menu icon drawn from a glyph in one colour.
QIcon glyphIcon(const QString &glyph, const QColor &colour)
{
    QPixmap pixmap(QSize(32, 32));
    // A new QPixmap holds undefined pixels, so it is cleared before the glyph is drawn; otherwise
    // the icon could show noise around the character.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = painter.font();
    font.setPixelSize(24);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, glyph);
    return QIcon(pixmap);
}

// `all` leaves the switch and takes the last return, which also answers for an integer cast to
// TypeFilter that matches no enumerator. The menu's icons come from such casts of the action data.
QString typeFilterGlyph(BillingRules::TypeFilter filter)
{
    switch (filter) {
    case BillingRules::TypeFilter::gstOnly:
        return QStringLiteral("%");
    case BillingRules::TypeFilter::nonGstOnly:
        return QStringLiteral("⊘");
    case BillingRules::TypeFilter::all:
        break;
    }
    return AppGlyphs::receipt;
}

// A document card: a tap, and a press held for half a second (the long press).
class DocumentCard : public QFrame, public Pressable {
public:
    // Callbacks instead of signals: the class has no Q_OBJECT, so it can declare no signals of its
    // own. Both stay empty on a card whose document has no id, and such a card ignores taps and
    // holds.
    std::function<void()> onTap;
    std::function<void()> onLongPress;

    void press() override
    {
        if (onTap)
            onTap();
    }
    // To be asked before longPress(), which calls the function without testing it: an empty
    // std::function throws std::bad_function_call.
    bool hasLongPress() const override { return bool(onLongPress); }
    void longPress() override { onLongPress(); }

    DocumentCard()
    {
        m_hold.setSingleShot(true);
        m_hold.setInterval(longPressMs);
        // The hold acts while the button is still down. m_held is set before the callback so that
        // the release which follows is not taken for a tap too.
        QObject::connect(&m_hold, &QTimer::timeout, this, [this] {
            m_held = true;
            if (onLongPress)
                onLongPress();
        });
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton) {
            // Each press starts with a clear flag and a full interval. Other buttons start no
            // timer, so they can lead to neither a tap nor a long press.
            m_held = false;
            m_hold.start();
        }
        QFrame::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The flag is copied because it is reset before the tap runs. A release after 300 ms finds
        // wasHeld false and taps; after 700 ms the timer has fired at 500 and wasHeld is true, so
        // the release does nothing more. A release outside the card's rectangle gives up the tap.
        const bool wasHeld = m_held;
        m_hold.stop();
        m_held = false;
        if (event->button() == Qt::LeftButton && !wasHeld && onTap && rect().contains(event->position().toPoint()))
            onTap();
        QFrame::mouseReleaseEvent(event);
    }

private:
    QTimer m_hold;
    // True from the moment the hold timer fires until the next release or left press.
    bool m_held = false;
};

// The selected property is set before the style is marked, so the style finds it at once. It is
// not changed afterwards: a change of selection goes through _render(), which builds new cards.
// The card has no parent here and gets one when it is added to the list's layout.
DocumentCard *documentCard(bool selected)
{
    auto *card = new DocumentCard;
    card->setObjectName(QStringLiteral("documentCard"));
    card->setProperty("selected", selected);
    AppStyle::mark(card, AppStyle::DocumentCard);
    return card;
}

// With tax switched off the stored type is left out of account. With tax on, just the exact text
// "non_gst_invoice" gives "Bill of Supply"; any other value, an empty one included, reads "Tax
// Invoice".
QString kindOfInvoice(const Invoice &invoice, bool taxEnabled)
{
    if (!taxEnabled)
        return QStringLiteral("Invoice");
    return invoice.invoiceType == QLatin1String("non_gst_invoice") ? QStringLiteral("Bill of Supply")
                                                                     : QStringLiteral("Tax Invoice");
}

// As for invoices, the stored type is named only while tax is on.
QString kindOfBill(const PurchaseBill &bill, bool taxEnabled)
{
    if (!taxEnabled)
        return QStringLiteral("Purchase Bill");
    return PurchaseBillType::label(bill.purchaseBillType);
}

// Asks for a range of India calendar dates within the last year; none when cancelled.
QCoro::Task<std::optional<std::pair<QDate, QDate>>> askDateRange(QWidget *parent,
                                                                  std::optional<std::pair<QDate, QDate>> initial)
{
    // The upper bound is today's date by the India clock and not by the device's, in keeping with
    // the windows, which count whole India days.
    const QDate today = IstTime::now().date();
    auto *dialog = new QDialog(parent ? parent->window() : nullptr);
    dialog->setObjectName(QStringLiteral("dateRangeDialog"));
    dialog->setWindowTitle(QStringLiteral("Custom Range"));
    dialog->setMinimumWidth(340);
    dialog->setModal(true);
    auto *column = new QVBoxLayout(dialog);
    auto *from = new QDateEdit(dialog);
    from->setObjectName(QStringLiteral("rangeFirst"));
    auto *to = new QDateEdit(dialog);
    to->setObjectName(QStringLiteral("rangeLast"));
    for (QDateEdit *edit : {from, to}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        // Set before the dates below, so that a starting date outside the last year is drawn to
        // the nearest bound by QDateEdit.
        edit->setDateRange(today.addYears(-1), today);
    }
    from->setDate(initial ? initial->first : today);
    to->setDate(initial ? initial->second : today);
    // These two connections keep first <= last by moving the other field. With 01/03 to 05/03
    // shown, setting From to 10/03 moves To to 10/03. That change reaches the second handler,
    // where From is no longer later than To, so the exchange stops there.
    QObject::connect(from, &QDateEdit::dateChanged, to, [to](const QDate &d) { if (to->date() < d) to->setDate(d); });
    QObject::connect(to, &QDateEdit::dateChanged, from, [from](const QDate &d) { if (from->date() > d) from->setDate(d); });
    column->addWidget(new QLabel(QStringLiteral("From"), dialog));
    column->addWidget(from);
    column->addWidget(new QLabel(QStringLiteral("To"), dialog));
    column->addWidget(to);
    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto *ok = new QPushButton(QStringLiteral("Apply"), dialog);
    ok->setObjectName(QStringLiteral("applyButton"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    // open() returns at once and leaves the event loop running, unlike exec(); the coroutine waits
    // for the finished signal instead.
    dialog->open();
    // Resumed by a call queued on the dialog itself, so the dialog is still there to be read.
    const int answer = co_await qCoro(dialog, &QDialog::finished);
    std::optional<std::pair<QDate, QDate>> range;
    if (answer == QDialog::Accepted)
        range = std::make_pair(from->date(), to->date());
    // The fields belong to the dialog, so their dates are copied into `range` before the dialog is
    // given up. deleteLater() puts the deletion off until control is back in the event loop.
    dialog->deleteLater();
    co_return range;
}

// Reads what the screen shows in one go: the tax setting, the invoices and, where allowed, the
// purchase bills. The parameters are taken by value because the coroutine outlives the call, and
// typing during a read must not alter the query under way. The type filter is not part of the
// query; the screen applies it to the rows that come back.
QCoro::Task<BillingData> readBilling(std::optional<Window> window, QString text, bool purchases)
{
    InvoiceSearchFilter filter;
    filter.invoiceNumberQuery = text;
    // Without a window the three bounds keep their default values, and the same bounds go to the
    // purchase bill search below, so both lists cover the same period.
    if (window) {
        filter.startDate = window->start;
        filter.endDate = window->end;
        filter.endBefore = window->endBefore;
    }
    // Each answer named as it arrives: GCC 12 mishandles temporaries inside a co_await expression.
    const bool taxEnabled = co_await TaxPrefService::isTaxEnabled();
    const QList<Invoice> invoices = co_await InvoiceService::searchInvoices(BillingScreen::rowLimit, filter);
    QList<PurchaseBill> bills;
    // Purchase bills are refused by the server to a member whose figures are hidden.
    if (purchases) {
        const QList<PurchaseBill> found = co_await PurchaseBillService::searchPurchaseBills(
            BillingScreen::rowLimit, text, filter.startDate, filter.endDate, filter.endBefore);
        bills = found;
    }
    BillingData data;
    data.taxEnabled = taxEnabled;
    data.invoices = invoices;
    data.bills = bills;
    co_return data;
}

} // namespace

// The order matters: the runners and the query come first because _render() asks them for their
// state, then _build() makes the widgets that _render() writes to, and the first read is started
// last.
BillingScreen::BillingScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BillingScreen"));
    m_runner = new ActionRunner(this);
    // A delete reads the lists again; a failed read shows in the list's own place.
    m_runner->setReload([this]() -> QCoro::Task<std::optional<QString>> {
        co_await _loadData(true);
        co_return std::nullopt;
    });
    // Keeps the delete button in step with the runner between renders; _render() sets it from
    // isBusy() too. The test covers a change of state before _build() has made the button.
    m_runner->setBusyChanged([this](bool busy) {
        if (m_deleteSelected)
            m_deleteSelected->setEnabled(!busy);
    });
    // A second runner for making and sharing files. The busy callback above belongs to m_runner
    // alone, so preparing a PDF does not disable the delete button.
    m_fileRunner = new ActionRunner(this);
    m_searchPause.setSingleShot(true);
    m_searchPause.setInterval(searchPauseMs);
    // Runs once typing has paused. It asks for a read without the loading state, because that
    // state hides the content area and the search field lies inside it: the field would vanish
    // while the user is typing.
    connect(&m_searchPause, &QTimer::timeout, this, [this] { _reload(false); });
    m_lists = new LiveQuery<BillingData>(
        [this] {
            // Worked out inside the reader and not once beforehand, so each read uses the clock,
            // filter and text of that moment. A screen left open on the last 24 hours thus moves
            // its window forward with each new read.
            const std::optional<Window> window = _resolvedDateRange();
            // The field is null until _build() has run; a read before that searches for nothing in
            // particular. Blanks around the text are dropped, so a pasted " 102 " looks for "102".
            const QString text = m_search ? m_search->text().trimmed() : QString();
            return readBilling(window, text, TeamService::canManagePurchases());
        },
        {LiveTable::Invoices, LiveTable::PurchaseBills}, this, realtimePauseMs);
    connect(m_lists, &LiveQueryBase::changed, this, &BillingScreen::_onListsChanged);
    _build();
    _render();
    _reload(true);
}

// Starts the read and lets the task go: a QCoro task runs from the call onwards, whether or not it
// is awaited. The outcome arrives through _onListsChanged(). Code that must wait for the rows
// awaits _loadData() instead.
void BillingScreen::_reload(bool showLoading)
{
    _loadData(showLoading);
}

// The invoices that pass the type filter, in the order read. The cards and _cleanupSelection()
// both go by this list, so what can stay selected is what is on show.
QList<Invoice> BillingScreen::visibleInvoices() const
{
    QList<Invoice> kept;
    for (const Invoice &invoice : invoices())
        if (keeps(m_typeFilter, invoice))
            kept.append(invoice);
    return kept;
}

QList<PurchaseBill> BillingScreen::visiblePurchaseBills() const
{
    QList<PurchaseBill> kept;
    for (const PurchaseBill &bill : purchaseBills())
        if (keeps(m_typeFilter, bill))
            kept.append(bill);
    return kept;
}

// Counts the current tab's selection alone. Bulk actions choose their ids by the same test of the
// tab, so the count and the ids belong together.
int BillingScreen::selectedCount() const
{
    return m_tab == Tab::sales ? m_selectedInvoiceIds.size() : m_selectedPurchaseBillIds.size();
}

// None only for a custom filter without a range, and then the read has no date limits.
std::optional<BillingRules::Window> BillingScreen::_resolvedDateRange() const
{
    return resolvedWindow(m_dateFilter, QDateTime::currentDateTimeUtc(), m_customRange);
}

// Hands back the query's own task without being a coroutine itself; the caller decides whether to
// await it.
QCoro::Task<void> BillingScreen::_loadData(bool showLoading)
{
    return showLoading ? m_lists->reload() : m_lists->refresh();
}

void BillingScreen::_onListsChanged()
{
    // Cleaning waits for loaded rows. While a read is running or has failed, the selection is left
    // as it was, since there is no fresh answer to check it against.
    if (m_lists->state() == LiveQueryBase::State::loaded) {
        // The type filter's button is hidden while tax is off, so a filter left on could not be
        // taken off by the user. It is reset before the cleaning, which depends on the filter
        // through the visible lists.
        if (!taxEnabled())
            m_typeFilter = TypeFilter::all;
        _cleanupSelection();
    }
    _render();
}

bool BillingScreen::isLoading() const
{
    return m_lists->isLoading();
}

// Empty unless the last read failed; _render() takes this emptiness as its test for showing the
// content. The cause of the failure is not passed on to the user.
QString BillingScreen::errorText() const
{
    return m_lists->isFailed() ? QStringLiteral("Failed to load billing data") : QString();
}

bool BillingScreen::taxEnabled() const
{
    return m_lists->rows().taxEnabled;
}

// A reference into the query's rows and not a copy: take a copy before suspending, as a later read
// may bring other rows.
const QList<Invoice> &BillingScreen::invoices() const
{
    return m_lists->rows().invoices;
}

const QList<PurchaseBill> &BillingScreen::purchaseBills() const
{
    return m_lists->rows().bills;
}

// No read is needed, as one read brings both lists. Leaving the selection mode clears both
// selections and renders the new tab.
void BillingScreen::_setActiveTab(Tab tab)
{
    m_tab = tab;
    _exitSelectionMode();
}

// A fixed window takes effect at once. For the custom one m_dateFilter stays as it is until a
// range has been applied, so cancelling the dialog leaves the former filter in force. An earlier
// custom range is also kept when another filter is chosen, and the dialog starts from it next
// time.
void BillingScreen::_setDateFilter(DateFilter filter)
{
    if (filter == DateFilter::custom) {
        ActionRunner::start(this, [this] { return _pickCustomDateRange(); });
        return;
    }
    m_dateFilter = filter;
    _reload(true);
}

// Works on the rows already held, so there is no new read.
void BillingScreen::_setTypeFilter(TypeFilter filter)
{
    m_typeFilter = filter;
    // The selection never holds a document the filter hides: a bulk action works only on what
    // the user sees.
    _cleanupSelection();
    _render();
}

QCoro::Task<void> BillingScreen::_pickCustomDateRange()
{
    // The range held now is copied into the lambda and becomes the dialog's starting point. The
    // second function gets the answer: none means that the dialog was cancelled.
    co_await m_runner->load([parent = this, initial = m_customRange] { return askDateRange(parent, initial); },
                            [this](const std::optional<std::pair<QDate, QDate>> &range) {
                                if (range)
                                    _applyCustomRange(range->first, range->second);
                                else
                                    _render(); // the menu shows the option held before
                            });
}

// Filter and range are set together before the read: a custom filter without a range would resolve
// to no window and fetch documents of any date.
void BillingScreen::_applyCustomRange(QDate first, QDate last)
{
    m_dateFilter = DateFilter::custom;
    m_customRange = std::make_pair(first, last);
    _reload(true);
}

// Begins with the pressed invoice marked. The other kind's selection is emptied and the tab set to
// match, which keeps the rule that a selection holds documents of one kind.
void BillingScreen::_startSelectionForInvoice(qint64 id)
{
    m_selectionMode = true;
    if (!m_selectedInvoiceIds.contains(id))
        m_selectedInvoiceIds.append(id);
    m_selectedPurchaseBillIds.clear();
    m_tab = Tab::sales;
    _render();
}

void BillingScreen::_startSelectionForPurchaseBill(qint64 id)
{
    m_selectionMode = true;
    if (!m_selectedPurchaseBillIds.contains(id))
        m_selectedPurchaseBillIds.append(id);
    m_selectedInvoiceIds.clear();
    m_tab = Tab::purchases;
    _render();
}

// removeOne() tells whether the id was there: if not, the tap adds it. With 7 and 9 marked, a tap
// on 7 leaves 9; a tap on 9 then empties the list, and that also ends the selection mode.
void BillingScreen::_toggleInvoiceSelection(qint64 id)
{
    if (!m_selectedInvoiceIds.removeOne(id))
        m_selectedInvoiceIds.append(id);
    if (m_selectedInvoiceIds.isEmpty())
        m_selectionMode = false;
    _render();
}

// The same toggle for purchase bills: taking the mark off the last one ends the selection mode.
void BillingScreen::_togglePurchaseBillSelection(qint64 id)
{
    if (!m_selectedPurchaseBillIds.removeOne(id))
        m_selectedPurchaseBillIds.append(id);
    if (m_selectedPurchaseBillIds.isEmpty())
        m_selectionMode = false;
    _render();
}

// Ends in a render, so callers need none of their own. Both id lists are emptied, whichever tab is
// showing.
void BillingScreen::_exitSelectionMode()
{
    m_selectionMode = false;
    m_selectedInvoiceIds.clear();
    m_selectedPurchaseBillIds.clear();
    _render();
}

// Drops selected ids that are no longer visible. With 3, 5 and 9 selected and a filter that now
// shows 3 and 9, the selection becomes 3 and 9; if none is left, the selection mode ends. It does
// not render: both callers do so straight afterwards.
void BillingScreen::_cleanupSelection()
{
    QList<qint64> invoiceIds, billIds;
    for (const Invoice &invoice : visibleInvoices())
        if (invoice.id)
            invoiceIds.append(*invoice.id);
    for (const PurchaseBill &bill : visiblePurchaseBills())
        if (bill.id)
            billIds.append(*bill.id);
    m_selectedInvoiceIds.removeIf([&](qint64 id) { return !invoiceIds.contains(id); });
    m_selectedPurchaseBillIds.removeIf([&](qint64 id) { return !billIds.contains(id); });
    if (selectedCount() == 0)
        m_selectionMode = false;
}

QCoro::Task<void> BillingScreen::_deleteSelectedItems()
{
    // Taken now because the success message needs it later, when _exitSelectionMode() has emptied
    // the selection and selectedCount() would give 0.
    const int count = selectedCount();
    if (count == 0)
        co_return;
    const bool sales = m_tab == Tab::sales;
    const QString text =
        sales ? QStringLiteral("This will permanently delete ") + QString::number(count)
                    + QStringLiteral(" invoice(s) and reverse all related effects, including stock, payments, ledger "
                                     "entries, and tax impact. Use this only for invoices created by mistake.")
              : QStringLiteral("This will permanently delete ") + QString::number(count)
                    + QStringLiteral(" purchase bill(s) and reverse all related effects, including stock, payments, "
                                     "ledger entries, and input tax impact. Use this only for purchase bills created "
                                     "by mistake.");
    // A copy, so that the documents deleted are those counted in the question, even if a live read
    // changes the selection while the dialog is open.
    const QList<qint64> ids = sales ? m_selectedInvoiceIds : m_selectedPurchaseBillIds;
    auto ask = [parent = this, text]() -> QCoro::Task<std::optional<bool>> {
        const QString title = QStringLiteral("Delete selected items?");
        const QString confirmLabel = QStringLiteral("Delete");
        const bool yes = co_await ConfirmDialog::ask(parent, title, text, confirmLabel);
        // A refusal is passed on as none and not as an optional holding false: `act` ignores the
        // value it is given, so a false that reached it would still delete.
        co_return yes ? std::optional<bool>(true) : std::nullopt;
    };
    auto act = [sales, ids](bool) -> QCoro::Task<QString> {
        const StoredDocument::Kind kind = sales ? StoredDocument::Kind::salesInvoice : StoredDocument::Kind::purchaseBill;
        // Each removal is awaited before the next one starts. The document number is left empty,
        // as the selection holds ids alone.
        for (const qint64 id : ids) {
            const StoredDocument document{kind, id, QString()};
            co_await DocumentActions::remove(document);
        }
        co_return QString();
    };
    const std::function<void()> deleted = [this, count] {
        _exitSelectionMode();
        m_runner->say(QString::number(count) + QStringLiteral(" item(s) deleted successfully"));
    };
    co_await m_runner->askThenRun(ask, act, deleted);
}

// The invoice is passed by value: the coroutine waits for the user's answer, and a render
// meanwhile may replace the list the invoice came from. The other methods here that take an
// Invoice or PurchaseBill do the same.
QCoro::Task<void> BillingScreen::_confirmAndDeleteSingleInvoice(Invoice invoice)
{
    if (!invoice.id)
        co_return;
    const StoredDocument document{StoredDocument::Kind::salesInvoice, *invoice.id, invoice.invoiceNumber};
    co_await DocumentActions::confirmAndDelete(m_runner, document);
}

QCoro::Task<void> BillingScreen::_confirmAndDeleteSinglePurchaseBill(PurchaseBill bill)
{
    if (!bill.id)
        co_return;
    const StoredDocument document{StoredDocument::Kind::purchaseBill, *bill.id, bill.billNumber};
    co_await DocumentActions::confirmAndDelete(m_runner, document);
}

QCoro::Task<void> BillingScreen::_openPurchaseBillDetail(qint64 billId)
{
    auto *detail = new PurchaseBillDetailScreen(billId);
    // Whatever the detail answers: a payment there changes the card as much as a delete.
    co_await m_runner->load([detail] { return Navigator::push(detail); }, [this](const QVariant &) { _reload(true); });
}

// The PDF is made from the stored bill, looked up by id, and not from the row in the list. The
// lambda copies the id so that it does not depend on this coroutine's parameter.
QCoro::Task<void> BillingScreen::_downloadPurchaseBillFromList(PurchaseBill bill)
{
    if (!bill.id)
        co_return;
    const std::function<QCoro::Task<DocumentPdf>()> make = [id = *bill.id] { return DocumentActions::storedPurchaseBillPdf(id); };
    co_await DocumentActions::preview(m_fileRunner, make);
}

QCoro::Task<void> BillingScreen::_editPurchaseBillFromList(PurchaseBill bill)
{
    if (!bill.id)
        co_return;
    co_await _openEditor(new PurchaseBillScreen(*bill.id));
}

QCoro::Task<void> BillingScreen::_openInvoiceDetail(qint64 invoiceId)
{
    auto *detail = new InvoiceDetailScreen(invoiceId, false);
    // Whatever the detail did (a payment, an edit, a delete), the list reads again.
    co_await m_runner->load([detail] { return Navigator::push(detail); }, [this](const QVariant &) { _reload(true); });
}

// An editor given an invoice id works on that invoice; _openCreateInvoice() opens the same screen
// without arguments for a new one.
QCoro::Task<void> BillingScreen::_editInvoiceFromList(Invoice invoice)
{
    if (!invoice.id)
        co_return;
    CreateInvoiceArgs args;
    args.invoiceId = *invoice.id;
    co_await _openEditor(new CreateInvoiceScreen(args));
}

QCoro::Task<void> BillingScreen::_downloadInvoiceFromList(Invoice invoice)
{
    if (!invoice.id)
        co_return;
    const std::function<QCoro::Task<DocumentPdf>()> make = [id = *invoice.id] { return DocumentActions::storedInvoicePdf(id); };
    co_await DocumentActions::preview(m_fileRunner, make);
}

// Makes one PDF for each selected document, one after the other, and shares them together at the
// end. The selection itself is left as it is, so the user can go on to another action with the
// same documents.
QCoro::Task<void> BillingScreen::_downloadSelectedItems()
{
    if (selectedCount() == 0)
        co_return;
    const bool sales = m_tab == Tab::sales;
    // The ids as they stand now: reloads may change the selection while the files are made.
    const QList<qint64> ids = sales ? m_selectedInvoiceIds : m_selectedPurchaseBillIds;
    // A coroutine lambda reads its captures from the closure object and not from its own frame, so
    // the closure has to live until the last file is shared. Naming it as a local of this
    // coroutine holds it for the whole await below.
    const ActionRunner::Action share = [sales, ids]() -> QCoro::Task<QString> {
        QStringList files;
        if (sales) {
            // Read once, before the loop, because it serves each of the invoices. Purchase bills
            // are made without it.
            const BusinessProfile profile = co_await BusinessProfileService::getProfile();
            for (const qint64 id : ids) {
                const std::optional<InvoiceBundle> bundle = co_await InvoiceService::getInvoiceBundle(id);
                if (!bundle)
                    continue; // deleted meanwhile
                const DocumentPdf pdf = co_await DocumentActions::invoicePdf(profile, bundle->invoice, bundle->lines);
                files.append(pdf.filePath);
            }
        } else {
            for (const qint64 id : ids) {
                const std::optional<PurchaseBillBundle> bundle = co_await PurchaseBillService::getPurchaseBillBundle(id);
                if (!bundle)
                    continue;
                const DocumentPdf pdf = co_await DocumentActions::purchaseBillPdf(bundle->bill, bundle->lines);
                files.append(pdf.filePath);
            }
        }
        // `ids` is not empty at this point, so no files means that none of the selected documents
        // could be found any more. The share step is then skipped and a message is returned.
        if (files.isEmpty())
            co_return QStringLiteral("No files available to share");
        co_await DocumentSharing::shareFiles(files);
        co_return QString();
    };
    co_await m_fileRunner->run(share);
}

QCoro::Task<void> BillingScreen::_openCreateInvoice()
{
    co_await _openEditor(new CreateInvoiceScreen());
}

QCoro::Task<void> BillingScreen::_openPurchaseBill()
{
    co_await _openEditor(new PurchaseBillScreen());
}

// Shared by creating and editing, for both kinds. The editor's answer is judged by
// savedByEditor(); closing it unsaved spares the user a reload.
QCoro::Task<void> BillingScreen::_openEditor(QWidget *editor)
{
    // Only a saved editor changes the lists.
    co_await m_runner->load([editor] { return Navigator::push(editor); }, [this](const QVariant &result) {
        if (savedByEditor(result))
            _reload(true);
    });
}

void BillingScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The limit depends on the screen's present size, so it is set anew on each resize. Without a
    // body, that is before _build(), there is nothing to limit.
    if (m_body)
        m_body->setMaximumWidth(int(AdaptiveLayout::contentMaxWidth(this, 1320, 1040)));
}

void BillingScreen::_onSearchChanged()
{
    // Starting a running timer begins its interval again, so a quick run of keystrokes leads to
    // one read after the last of them. The clear button and text set by code come this way too.
    m_searchPause.start();
}

// Gets the presses that no child has accepted, such as those on empty space, and takes the focus
// from the search field then.
void BillingScreen::mousePressEvent(QMouseEvent *event)
{
    UiParts::dropFocusWithin(this);
    QWidget::mousePressEvent(event);
}

// ---- the view ---------------------------------------------------------------------------------

void BillingScreen::_build()
{
    AppStyle::mark(this, AppStyle::Page);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The status text, the retry button and the scroll area share one column, and _render() shows
    // either the status or the content. Each of the two has stretch 1, so the visible one gets the
    // free height.
    m_status = Text::label(QString(), 14, QFont::Normal, AppColors::mutedText, this, QStringLiteral("billingStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    outer->addWidget(m_status, 1);
    m_retry = CollectionUi::outlinedButton(QStringLiteral("Retry"), CollectionUi::Tone::Brand, this,
                                           QStringLiteral("retryButton"));
    connect(m_retry, &QPushButton::clicked, this, [this] { _reload(true); });
    outer->addWidget(m_retry, 0, Qt::AlignHCenter);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("billingScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_content = scroll;
    // The column is centred and at most as wide as the window's size class allows.
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("billingHolder"));
    auto *centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget(holder);
    body->setObjectName(QStringLiteral("billingBody"));
    centre->addWidget(body);
    m_body = body;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 18, 24, 18);
    column->setSpacing(12);
    // Keeps the body at least as large as its contents need, so that a long list scrolls instead
    // of being squeezed.
    column->setSizeConstraint(QLayout::SetMinimumSize);

    auto *intro = Text::label(QStringLiteral("Create invoices, add purchase bills, search records, and manage billing "
                                             "activity."),
                              14, QFont::Normal, AppColors::mutedText, body, QStringLiteral("billingIntro"));
    intro->setWordWrap(true);
    column->addWidget(intro);

    _buildFilters(body, column);
    _buildSelectionBar(body, column);

    // The heading is empty here, like the other labels that depend on the tab; _render() fills
    // them in.
    m_heading = Text::label(QString(), 17, QFont::DemiBold, AppColors::darkText, body, QStringLiteral("listHeading"));
    column->addWidget(m_heading);
    auto *listHolder = new QWidget(body);
    m_list = new QVBoxLayout(listHolder);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(10);
    column->addWidget(listHolder);
    // Takes up the spare height, so that a short list stays at the top.
    column->addStretch();
    // Done after the holder has its layout, as QScrollArea requires; the scroll area owns the
    // holder from here on, which was made without a parent.
    scroll->setWidget(holder);
    outer->addWidget(scroll, 1);

    // Outside the scroll area, so the bar stays at the bottom while the list moves.
    outer->addWidget(_buildCreateBar());
}

void BillingScreen::_buildFilters(QWidget *body, QVBoxLayout *column)
{
    auto *tabs = new QHBoxLayout;
    m_tabSales = new QPushButton(QStringLiteral("Sales"), body);
    m_tabSales->setObjectName(QStringLiteral("tabSales"));
    AppStyle::mark(m_tabSales, AppStyle::SegmentTab);
    m_tabPurchases = new QPushButton(QStringLiteral("Purchases"), body);
    m_tabPurchases->setObjectName(QStringLiteral("tabPurchases"));
    AppStyle::mark(m_tabPurchases, AppStyle::SegmentTab);
    connect(m_tabSales, &QPushButton::clicked, this, [this] { _setActiveTab(Tab::sales); });
    connect(m_tabPurchases, &QPushButton::clicked, this, [this] { _setActiveTab(Tab::purchases); });
    tabs->addWidget(m_tabSales, 1);
    tabs->addWidget(m_tabPurchases, 1);
    // Purchase bills are refused by the server to a member whose figures are hidden.
    m_tabPurchases->setVisible(TeamService::canManagePurchases());
    column->addLayout(tabs);

    m_search = new QLineEdit(body);
    m_search->setObjectName(QStringLiteral("billingSearch"));
    m_search->setAccessibleName(QStringLiteral("Search bills"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(new QAction(QStringLiteral("Search"), m_search), QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, this, [this] { _onSearchChanged(); });
    column->addWidget(m_search);

    auto *filters = new QHBoxLayout;
    m_dateBox = new QComboBox(body);
    m_dateBox->setObjectName(QStringLiteral("dateFilter"));
    m_dateBox->setAccessibleName(QStringLiteral("Date"));
    // The entries are added in the order of dateFilters(), on which _render() relies when it turns
    // the filter into an index. The filter's value is stored with each entry as well, and the
    // handler reads it from there.
    for (const DateFilter filter : dateFilters())
        m_dateBox->addItem(dateFilterLabel(filter), static_cast<int>(filter));
    // `activated` is sent for the user's choices and not for setCurrentIndex(), so _render() can
    // set the box without starting a read. It is also sent when the same entry is chosen again, so
    // "custom" can be picked twice to change its range.
    connect(m_dateBox, &QComboBox::activated, this,
            [this](int index) { _setDateFilter(static_cast<DateFilter>(m_dateBox->itemData(index).toInt())); });
    filters->addWidget(m_dateBox, 1);
    m_typeButton = new QToolButton(body);
    m_typeButton->setObjectName(QStringLiteral("typeFilterButton"));
    auto *typeMenu = new QMenu(m_typeButton);
    for (const TypeFilter filter : typeFilters()) {
        QAction *action = typeMenu->addAction(typeFilterLabel(filter));
        action->setData(static_cast<int>(filter));
        connect(action, &QAction::triggered, this, [this, filter] { _setTypeFilter(filter); });
    }
    // Each entry has an icon of its own: the current one dark, the others grey.
    connect(typeMenu, &QMenu::aboutToShow, this, [this, typeMenu] {
        // The icons are drawn when the menu opens, because the filter can also change without the
        // menu, when _onListsChanged() resets it.
        for (QAction *action : typeMenu->actions()) {
            const auto filter = static_cast<TypeFilter>(action->data().toInt());
            action->setIcon(glyphIcon(typeFilterGlyph(filter),
                                      filter == m_typeFilter ? AppColors::darkText : AppColors::mutedText));
        }
    });
    IconButton::attachMenu(m_typeButton, typeMenu, QStringLiteral("Filter by type"));
    filters->addWidget(m_typeButton);
    column->addLayout(filters);

    // Shows the custom range in force, and a click opens the dialog with that range filled in. The
    // text set here is a placeholder: _render() adds the dates before the chip is ever shown.
    m_customChip = CollectionUi::outlinedButton(QStringLiteral("\U0001F4C5"), CollectionUi::Tone::Brand, body,
                                                QStringLiteral("customDateChip"));
    connect(m_customChip, &QPushButton::clicked, this,
            [this] { ActionRunner::start(this, [this] { return _pickCustomDateRange(); }); });
    column->addWidget(m_customChip, 0, Qt::AlignLeft);
}

// Builds the bar shown while selecting and the hint shown in its place otherwise; _render() makes
// the two take turns. The delete button is kept as a member because the runner's busy state
// switches it on and off; the other two buttons need no later access.
void BillingScreen::_buildSelectionBar(QWidget *body, QVBoxLayout *column)
{
    m_selectionBar = new QWidget(body);
    auto *selection = new QHBoxLayout(m_selectionBar);
    selection->setContentsMargins(0, 0, 0, 0);
    m_selectionCount = Text::label(QString(), 14, QFont::DemiBold, AppColors::darkText, m_selectionBar,
                                   QStringLiteral("selectionCount"));
    selection->addWidget(m_selectionCount);
    selection->addStretch();
    auto *download = new QPushButton(QStringLiteral("\u2B07"), m_selectionBar);
    download->setObjectName(QStringLiteral("downloadSelected"));
    download->setToolTip(QStringLiteral("Download selected"));
    connect(download, &QPushButton::clicked, this,
            [this] { ActionRunner::start(this, [this] { return _downloadSelectedItems(); }); });
    m_deleteSelected = new QPushButton(AppGlyphs::bin, m_selectionBar);
    m_deleteSelected->setObjectName(QStringLiteral("deleteSelected"));
    m_deleteSelected->setToolTip(QStringLiteral("Delete selected"));
    connect(m_deleteSelected, &QPushButton::clicked, this,
            [this] { ActionRunner::start(this, [this] { return _deleteSelectedItems(); }); });
    auto *cancel = new QPushButton(QStringLiteral("\u2716"), m_selectionBar);
    cancel->setObjectName(QStringLiteral("cancelSelection"));
    cancel->setToolTip(QStringLiteral("Cancel selection"));
    connect(cancel, &QPushButton::clicked, this, [this] { _exitSelectionMode(); });
    selection->addWidget(download);
    selection->addWidget(m_deleteSelected);
    selection->addWidget(cancel);
    column->addWidget(m_selectionBar);
    m_hint = Text::label(QString(), 13, QFont::Normal, AppColors::mutedText, body, QStringLiteral("selectionHint"));
    column->addWidget(m_hint);
}

// Both buttons are made here, and _render() shows the one for the current tab. The bar as a whole
// disappears while selecting, loading or showing an error.
QWidget *BillingScreen::_buildCreateBar()
{
    m_createBar = new QWidget(this);
    auto *bar = new QHBoxLayout(m_createBar);
    bar->setContentsMargins(24, 8, 24, 12);
    m_createInvoice = new GuardedAsyncButton(QStringLiteral("Create Invoice"), AppGlyphs::plus,
                                             [this] { return _openCreateInvoice(); }, m_createBar);
    m_createInvoice->setObjectName(QStringLiteral("createInvoiceButton"));
    bar->addWidget(m_createInvoice);
    m_addPurchaseBill = new GuardedAsyncButton(QStringLiteral("Add Purchase Bill"), AppGlyphs::box,
                                               [this] { return _openPurchaseBill(); }, m_createBar);
    m_addPurchaseBill->setObjectName(QStringLiteral("addPurchaseBillButton"));
    bar->addWidget(m_addPurchaseBill);
    return m_createBar;
}

// Writes the whole state to the widgets and changes none of it, so it may be called at any time
// after _build() and as often as needed. Any handler that changes the state without starting a
// read has to end here, or the screen keeps showing the old state.
void BillingScreen::_render()
{
    const bool loading = isLoading();
    const QString error = errorText();
    // Loading, failed and content exclude one another: an error text that is there during loading
    // shows neither itself nor the retry button.
    const bool showContent = !loading && error.isEmpty();
    m_status->setVisible(!showContent);
    m_status->setText(loading ? QStringLiteral("Loading...") : QStringLiteral("\u2601 ") + error);
    m_retry->setVisible(!loading && !error.isEmpty());
    m_content->setVisible(showContent);
    const bool sales = m_tab == Tab::sales;
    AppStyle::setState(m_tabSales, "selected", sales);
    AppStyle::setState(m_tabPurchases, "selected", !sales);
    m_search->setPlaceholderText(sales ? QStringLiteral("Search by invoice number")
                                       : QStringLiteral("Search by purchase bill number"));
    m_dateBox->setCurrentIndex(dateFilters().indexOf(m_dateFilter));
    m_typeButton->setVisible(taxEnabled());
    m_typeButton->setToolTip(typeFilterLabel(m_typeFilter));
    m_typeButton->setText(m_typeFilter == TypeFilter::all ? QStringLiteral("\u25BD") : QStringLiteral("\u25BC"));
    // Both conditions are needed, since the range outlives a change to another filter.
    m_customChip->setVisible(m_dateFilter == DateFilter::custom && m_customRange.has_value());
    if (m_customRange)
        m_customChip->setText(QStringLiteral("\U0001F4C5 ") + DateText::day(m_customRange->first)
                              + QStringLiteral(" - ") + DateText::day(m_customRange->second));
    m_selectionBar->setVisible(m_selectionMode);
    m_selectionCount->setText(QString::number(selectedCount()) + QStringLiteral(" selected"));
    m_deleteSelected->setEnabled(!m_runner->isBusy());
    m_hint->setVisible(!m_selectionMode);
    m_hint->setText(sales ? QStringLiteral("Click and hold any invoice to select multiple items.")
                          : QStringLiteral("Click and hold any purchase bill to select multiple items."));
    m_heading->setText(sales ? QStringLiteral("Sales Invoices") : QStringLiteral("Purchase Bills"));
    m_createBar->setVisible(!m_selectionMode && showContent);
    m_createInvoice->setVisible(sales);
    m_addPurchaseBill->setVisible(!sales && TeamService::canManagePurchases());
    _renderList();
}

// Throws the cards away and builds new ones. Cards therefore hold no state that has to last: marks
// come from the selected ids, and menus and selection circles from the present mode.
void BillingScreen::_renderList()
{
    UiParts::clear(m_list);
    if (m_tab == Tab::sales) {
        const QList<Invoice> shown = visibleInvoices();
        // The message card stands for an empty result, whether the read found nothing or the type
        // filter hid what was found.
        if (shown.isEmpty())
            m_list->addWidget(CollectionUi::messageCard(AppGlyphs::receipt, QStringLiteral("No sales invoices found"),
                                                        QStringLiteral("Try changing your search, date, or GST filter, "
                                                                       "or create a new invoice."),
                                                        nullptr, QStringLiteral("billingEmpty")));
        for (const Invoice &invoice : shown)
            m_list->addWidget(_buildSalesCard(invoice));
    } else {
        const QList<PurchaseBill> shown = visiblePurchaseBills();
        if (shown.isEmpty())
            m_list->addWidget(CollectionUi::messageCard(AppGlyphs::box, QStringLiteral("No purchase bills found"),
                                                        QStringLiteral("Try changing your search, date, or GST filter, "
                                                                       "or add a purchase bill."),
                                                        nullptr, QStringLiteral("billingEmpty")));
        for (const PurchaseBill &bill : shown)
            m_list->addWidget(_buildPurchaseCard(bill));
    }
}

namespace {
// The card's layout shared by both kinds: number, party, time, total, menu, meta line, amounts.
struct CardTexts {
    // Texts ready for display, so that fillCard() need not know whether they describe an invoice
    // or a purchase bill.
    QString number, party, createdAt, total, meta, paid, dueLabel, due;
    // Whether the amount due is above zero. Kept apart because `due` is already formatted text and
    // can no longer be compared; it decides the colour of the last amount.
    bool dueAbove = false;
};

// Lays out the card from the finished texts. `selected` matters only in selection mode, where a
// filled or an empty circle comes first. A null menuButton leaves the menu out, and an empty meta
// text leaves out its line, so that no gap remains.
void fillCard(DocumentCard *card, const CardTexts &texts, bool selectionMode, bool selected, QToolButton *menuButton)
{
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    if (selectionMode)
        row->addWidget(Text::label(selected ? QStringLiteral("\u25C9") : QStringLiteral("\u25CB"), 20, QFont::Normal,
                                   AppColors::darkText, card, QStringLiteral("selectionMark")));
    auto *column = new QVBoxLayout;
    auto *top = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(Text::label(texts.number, 17, QFont::Bold, AppColors::darkText, card, QStringLiteral("cardNumber")));
    left->addWidget(Text::elided(texts.party, 14, QFont::Normal, AppColors::darkText, card, QStringLiteral("cardParty")));
    left->addWidget(Text::label(texts.createdAt, 12, QFont::Normal, AppColors::mutedText, card,
                                QStringLiteral("cardCreated")));
    top->addLayout(left, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(Text::label(texts.total, 17, QFont::Bold, AppColors::darkText, card, QStringLiteral("cardTotal")),
                     0, Qt::AlignRight);
    if (menuButton)
        right->addWidget(menuButton, 0, Qt::AlignRight);
    top->addLayout(right);
    column->addLayout(top);
    if (!texts.meta.isEmpty()) {
        auto *meta = Text::label(texts.meta, 12, QFont::Normal, AppColors::mutedText, card, QStringLiteral("cardMeta"));
        meta->setWordWrap(true);
        column->addWidget(meta);
    }
    auto *amounts = new QHBoxLayout;
    amounts->addWidget(Text::elided(QStringLiteral("Paid ") + texts.paid, 13, QFont::DemiBold, CollectionUi::green, card,
                                    QStringLiteral("cardPaid")));
    // Red while something is owed, green otherwise: 250 due shows red, 0 shows green.
    auto *due = Text::elided(texts.dueLabel + QLatin1Char(' ') + texts.due, 13, QFont::DemiBold,
                             texts.dueAbove ? CollectionUi::red : CollectionUi::green, card, QStringLiteral("cardDue"));
    due->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    amounts->addWidget(due);
    column->addLayout(amounts);
    row->addLayout(column, 1);
}

// What a card of a stored document does: its menu's entries, and what a tap or long press does
// while the list selects.
struct CardActions {
    std::function<QCoro::Task<void>()> view, download, edit, remove;
    std::function<void()> toggleSelection, startSelection;
};

// The card's menu: View, Download, Edit, Delete.
QToolButton *cardMenu(DocumentCard *card, BillingScreen *screen, const CardActions &actions)
{
    auto *menuButton = new QToolButton(card);
    menuButton->setObjectName(QStringLiteral("cardMenu"));
    menuButton->setText(QStringLiteral("\u22EE"));
    auto *menu = new QMenu(menuButton);
    // Pairs each caption with its task, so the four entries can be connected in one loop; the
    // order here is the order in the menu.
    const std::pair<QString, std::function<QCoro::Task<void>()>> entries[] = {
        {QStringLiteral("View"), actions.view},
        {QStringLiteral("Download"), actions.download},
        {QStringLiteral("Edit"), actions.edit},
        {QStringLiteral("Delete"), actions.remove},
    };
    // Each handler keeps its own copy of the task, because `actions` is a local of the method that
    // builds the card and is gone when the menu is used. With the screen as context, Qt drops the
    // connection if the screen is destroyed.
    for (const auto &[text, task] : entries)
        QObject::connect(menu->addAction(text), &QAction::triggered, screen,
                         [screen, task] { ActionRunner::start(screen, task); });
    IconButton::attachMenu(menuButton, menu, QStringLiteral("Document actions"));
    return menuButton;
}

// A tap opens the document and a long press starts selecting with it; while the list selects,
// both toggle the card's mark. The card lives inside the screen, so its callbacks never outlive it.
void wirePresses(DocumentCard *card, BillingScreen *screen, const CardActions &actions)
{
    // The mode is asked for at the moment of the tap, and `actions` is copied into both callbacks,
    // since the original ends with the method that builds the card.
    card->onTap = [screen, actions] {
        if (screen->selectionMode())
            actions.toggleSelection();
        else
            ActionRunner::start(screen, actions.view);
    };
    card->onLongPress = [screen, actions] {
        if (screen->selectionMode())
            actions.toggleSelection();
        else
            actions.startSelection();
    };
}
} // namespace

QWidget *BillingScreen::_buildSalesCard(const Invoice &invoice)
{
    // The id is tested first: an invoice without one counts as not selected.
    const bool selected = invoice.id && m_selectedInvoiceIds.contains(*invoice.id);
    DocumentCard *card = documentCard(selected);
    CardTexts texts;
    texts.number = invoice.invoiceNumber;
    texts.party = invoice.customerName.isEmpty() ? QStringLiteral("Walk-in Customer") : invoice.customerName;
    texts.createdAt = formatDateTime(invoice.createdAt);
    texts.total = CurrencyFormat::format(invoice.grandTotal);
    // The badge is none when nothing is pending; it then becomes an empty text, which metaLine()
    // drops together with its separator. With tax off, such an invoice shows "Invoice", the
    // payment mode and the payment status.
    texts.meta = metaLine({kindOfInvoice(invoice, taxEnabled()), PaymentMode::label(invoice.paymentMode),
                           PaymentStatus::label(invoice.paymentStatus),
                           dueDateBadge(invoice, IstTime::now().date()).value_or(QString())});
    texts.paid = CurrencyFormat::format(invoice.paidAmount);
    texts.dueLabel = QStringLiteral("Due");
    texts.due = CurrencyFormat::format(invoice.dueAmount);
    texts.dueAbove = invoice.dueAmount > 0;
    // Without an id there is nothing to open, delete or select, so the card gets no menu and no
    // callbacks and just displays its texts.
    if (!invoice.id) {
        fillCard(card, texts, m_selectionMode, selected, nullptr);
        return card;
    }
    const qint64 id = *invoice.id;
    CardActions actions;
    // These run long after this method has returned, so they copy the id or the whole invoice; the
    // parameter refers to a list that lasts no longer than the render.
    actions.view = [this, id] { return _openInvoiceDetail(id); };
    actions.download = [this, invoice] { return _downloadInvoiceFromList(invoice); };
    actions.edit = [this, invoice] { return _editInvoiceFromList(invoice); };
    actions.remove = [this, invoice] { return _confirmAndDeleteSingleInvoice(invoice); };
    actions.toggleSelection = [this, id] { _toggleInvoiceSelection(id); };
    actions.startSelection = [this, id] { _startSelectionForInvoice(id); };
    // While selecting, the card has no menu: a tap is for marking, and actions on documents go
    // through the selection bar.
    fillCard(card, texts, m_selectionMode, selected, m_selectionMode ? nullptr : cardMenu(card, this, actions));
    card->setCursor(Qt::PointingHandCursor);
    wirePresses(card, this, actions);
    return card;
}

// The purchase counterpart of the sales card. It names the amount due "Payable" and has no due
// date badge in its meta line.
QWidget *BillingScreen::_buildPurchaseCard(const PurchaseBill &bill)
{
    const bool selected = bill.id && m_selectedPurchaseBillIds.contains(*bill.id);
    DocumentCard *card = documentCard(selected);
    CardTexts texts;
    texts.number = bill.billNumber;
    texts.party = bill.supplierNameSnapshot.isEmpty() ? QStringLiteral("Unknown Supplier") : bill.supplierNameSnapshot;
    texts.createdAt = formatDateTime(bill.createdAt);
    texts.total = CurrencyFormat::format(bill.grandTotal);
    texts.meta = metaLine({kindOfBill(bill, taxEnabled()), PaymentMode::label(bill.paymentMode),
                           PaymentStatus::label(bill.paymentStatus)});
    texts.paid = CurrencyFormat::format(bill.paidAmount);
    texts.dueLabel = QStringLiteral("Payable");
    texts.due = CurrencyFormat::format(bill.dueAmount);
    texts.dueAbove = bill.dueAmount > 0;
    // As with invoices, a bill without an id is shown but offers no actions.
    if (!bill.id) {
        fillCard(card, texts, m_selectionMode, selected, nullptr);
        return card;
    }
    const qint64 id = *bill.id;
    CardActions actions;
    // Copies for the same reason as on the sales card: the bill's list ends with the render, the
    // callbacks do not.
    actions.view = [this, id] { return _openPurchaseBillDetail(id); };
    actions.download = [this, bill] { return _downloadPurchaseBillFromList(bill); };
    actions.edit = [this, bill] { return _editPurchaseBillFromList(bill); };
    actions.remove = [this, bill] { return _confirmAndDeleteSinglePurchaseBill(bill); };
    actions.toggleSelection = [this, id] { _togglePurchaseBillSelection(id); };
    actions.startSelection = [this, id] { _startSelectionForPurchaseBill(id); };
    fillCard(card, texts, m_selectionMode, selected, m_selectionMode ? nullptr : cardMenu(card, this, actions));
    wirePresses(card, this, actions);
    return card;
}
