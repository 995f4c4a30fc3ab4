/*
 * Runs the invoice editor, for a new invoice as well as for an edited one. Opening::read gathers
 * the data without touching a widget, _fill puts it into m_state, and from then on a change goes
 * into m_state and _refresh writes the widgets from it; m_filled holds _refresh back until the
 * state is complete. A save copies the form into a SaveRequest, stores it, keeps the outcome in
 * m_saved and then makes the PDF. Once m_saved is set, another press makes the PDF again and
 * stores nothing. The preview comes last, and closing it closes the editor with a result for its
 * opener.
 */
#include "CreateInvoiceScreen.h"

#include "InvoiceEditorCatalogue.h"
#include "widgets/DocumentLineCard.h"
#include "InvoiceSummary.h"
#include "models/IndianStates.h"
#include "models/SupportedCountries.h"
#include "screens/items/BarcodeScannerScreen.h"
#include "screens/voice/VoiceInvoiceCaptureSheet.h"
#include "screens/salesdocs/RecentPicks.h"
#include "services/business/TaxSetupService.h"
#include "services/core/CountryPrefService.h"
#include "services/core/CountryService.h"
#include "services/invoices/InvoiceService.h"
#include "services/items/ItemService.h"
#include "services/parties/CustomerService.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "utils/AppException.h"
#include "utils/Attempt.h"
#include "utils/CurrencyFormat.h"
#include "utils/IstTime.h"
#include "utils/NumberText.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/DateField.h"
#include "widgets/EditorFrame.h"
#include "widgets/FormFields.h"
#include "widgets/Navigator.h"
#include "widgets/PrimaryButton.h"
#include "widgets/SuggestionSearch.h"
#include "widgets/UnsavedChanges.h"
#include "widgets/UiParts.h"

#include <QComboBox>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int searchPauseMs = 300;
// One page of this size is asked of the server for each query, always from offset 0; the recent
// picks offered in its place stop at the smaller limit below.
constexpr int searchLimit = 10;
constexpr int fallbackLimit = 6;

// One suggestion as lines of text: the name, then whichever of phone, address and GST number is
// not blank. A customer with just a name gives a single line.
QString customerRow(const Customer &customer)
{
    QStringList parts{customer.name};
    if (!customer.phone.trimmed().isEmpty())
        parts.append(customer.phone);
    // simplified() folds line breaks into spaces before the cut to 90 characters, so an address
    // typed over several lines still takes one line of the row.
    if (!customer.address.trimmed().isEmpty())
        parts.append(customer.address.simplified().left(90));
    if (!customer.gstNumber.trimmed().isEmpty())
        parts.append(QStringLiteral("GST: ") + customer.gstNumber);
    return parts.join(QLatin1Char('\n'));
}

// Two lines: the name, then SKU, unit and stock. A missing taxLabel leaves tax out altogether,
// which differs from a label that says there is no tax.
QString itemRow(const Item &item, const std::optional<QString> &taxLabel)
{
    QStringList parts{item.name,
                      QStringLiteral("SKU: ") + (item.sku.isEmpty() ? QStringLiteral("\u2014") : item.sku)
                          + QStringLiteral("   Unit: ") + item.unitOfMeasure + QStringLiteral("   Stock: ")
                          + NumberText::quantity(item.stock) + QLatin1Char(' ') + item.unitOfMeasure};
    // The last part is the SKU line, so the tax joins it and does not open a third line.
    if (taxLabel)
        parts.last() += QStringLiteral("   Tax: ") + *taxLabel;
    return parts.join(QLatin1Char('\n'));
}

// Joins the two steps in one task so that Opening::read can start it beside the tax setup and
// catch a failure of either step in one attempt.
QCoro::Task<Country> loadCountry()
{
    const std::optional<QString> saved = co_await CountryPrefService::getSavedCountryCode();
    co_return CountryService::countryForSavedCode(saved);
}

} // namespace

// What the editor opens with: the items and customers its source or the edited invoice names,
// the country, the tax setup and, to edit, the invoice with its own customer.
struct CreateInvoiceScreen::Opening {
    InvoiceEditorCatalogue::Known known;
    Country country;
    TaxSetup tax;
    // Empty for a new invoice, and also when the id to edit finds nothing; _fill tells the two
    // apart by m_args.invoiceId.
    std::optional<InvoiceBundle> bundle;
    // Stays empty when the invoice has no customer id, as for a name typed by hand.
    std::optional<Customer> storedCustomer;

    static QCoro::Task<Opening> read(CreateInvoiceArgs args)
    {
        // Started together, awaited together: each runs while the others wait for their answers,
        // and all of them end whatever fails first.
        QCoro::Task<Attempt<Country>> country = attempt(loadCountry());
        QCoro::Task<Attempt<TaxSetup>> tax = attempt(TaxSetupService::read());
        const Attempt<Country> loadedCountry = co_await std::move(country);
        const Attempt<TaxSetup> loadedTax = co_await std::move(tax);
        // Looked at only after both tasks have ended. If both failed, the country's failure is the
        // one reported.
        for (const std::exception_ptr &failure : {loadedCountry.failure, loadedTax.failure})
            if (failure)
                std::rethrow_exception(failure);
        // Built after the check above, since a failed attempt has no value to take.
        Opening opening{{}, *loadedCountry, *loadedTax, std::nullopt, std::nullopt};
        if (args.invoiceId) {
            opening.bundle = co_await InvoiceService::getInvoiceBundle(*args.invoiceId);
            // The invoice's own customer even when archived since: a namesake must not take its
            // place.
            if (opening.bundle && opening.bundle->invoice.customerId)
                opening.storedCustomer = co_await CustomerService::getCustomerById(*opening.bundle->invoice.customerId);
        }
        // Has to follow the bundle: the catalogue read is given the invoice, to know which items
        // and customers it names.
        auto reading = InvoiceEditorCatalogue::read(args, opening.bundle);
        opening.known = co_await std::move(reading);
        co_return opening;
    }
};

CreateInvoiceScreen::DocumentSteps &CreateInvoiceScreen::documentSteps()
{
    // Made from the defaults on the first call and handed out by reference, so a step replaced
    // through it applies to later saves in each editor. generateInvoice copies the make step when
    // it starts, so a save already running keeps the one it began with.
    static DocumentSteps steps = defaultDocumentSteps();
    return steps;
}

CreateInvoiceScreen::CreateInvoiceScreen(Args args, QWidget *parent) : QWidget(parent), m_args(std::move(args))
{
    setObjectName(QStringLiteral("createInvoiceScreen"));
    // An invoice id among the arguments is what makes this an edit.
    m_state.editMode = m_args.invoiceId.has_value();
    m_frame = new EditorFrame(this, isEditMode() ? QStringLiteral("Edit Invoice") : QStringLiteral("Create Invoice"));
    m_frame->setBusyChanged([this](bool) { _refresh(); });

    // The fields have to exist before _load, whose _fill writes into them.
    _buildForm();
    // The text to guard is read from m_state, so an edit counts as unsaved once it has reached the
    // state, not while it stands in a widget alone.
    m_frame->guard([this] { return m_state.formText(); });
    // Once stored, leaving hands the opener the stored invoice even when its PDF failed: a
    // converted quotation or order must not go on offering its conversion.
    m_frame->setOnBack([this] {
        if (m_saved)
            Navigator::pop(this, _resultForOpener());
        else
            UnsavedChanges::leave(this);
    });
    _load();
}

CreateInvoiceScreen::~CreateInvoiceScreen() = default;

bool CreateInvoiceScreen::isLoading() const
{
    return m_frame->isLoading();
}

bool CreateInvoiceScreen::isSaving() const
{
    return m_frame->isBusy();
}

QDate CreateInvoiceScreen::_today() const
{
    // The due date's default, its earliest day and the prefills take today from here, so they
    // agree on the day whatever zone the computer's clock is set to.
    return IstTime::now().date();
}

void CreateInvoiceScreen::_load()
{
    // The reader gets a copy of the arguments and does not use the screen; only the second
    // function, run with the result, touches members.
    m_frame->load([args = m_args] { return Opening::read(args); },
                  [this](const Opening &opening) { _fill(opening); });
}

// Puts what was read into the state in a fixed order: known items, customers, country and tax
// setup first, so that loadExisting or a prefill can use them, then the fields, and the widgets
// last.
void CreateInvoiceScreen::_fill(const Opening &opening)
{
    // Writing the fields below emits textChanged, and _onCustomerNameChanged would refresh from a
    // half-filled state if this were still true from an earlier fill.
    m_filled = false;
    m_state.knownItems = opening.known.items;
    m_state.knownCustomers = opening.known.customers;
    m_state.selectedCountry = opening.country;
    m_state.applyTaxSetup(opening.tax.enabled, opening.tax.state, opening.tax.rates);
    const QDate today = _today();
    if (m_args.invoiceId) {
        // Returning here leaves m_filled false, so _refresh and generateInvoice go on doing
        // nothing.
        if (!opening.bundle) {
            // Nothing to keep the number, date and received amount from: no form to save.
            m_frame->showFailure(QStringLiteral("This invoice was not found. It may have been deleted."), false);
            return;
        }
        m_state.loadExisting(*opening.bundle, opening.storedCustomer);
        _writeFieldsFromState(true);
    } else {
        // A new invoice has no number of its own yet; savedFrom takes the real one from the
        // server's answer.
        m_state.invoiceNumber = QStringLiteral("Auto");
        // The first source present fills the form, in the order voice draft, quotation, online
        // order, sales order. Only the two orders hand back the names of lines that matched no
        // known item.
        if (m_args.voiceDraft)
            m_state.prefillFromVoice(*m_args.voiceDraft, today);
        else if (m_args.quotation)
            m_state.prefillFromQuotation(*m_args.quotation, m_args.quotationLines, today);
        else if (m_args.onlineOrder)
            m_unmatchedOrderLines = m_state.prefillFromOnlineOrder(*m_args.onlineOrder, m_args.onlineOrderItems);
        else if (m_args.salesOrder)
            m_unmatchedOrderLines = m_state.prefillFromSalesOrder(*m_args.salesOrder, m_args.salesOrderItems);
        // A name written by a prefill searches as typing does; a voice draft's or a blank one does not.
        _writeFieldsFromState(m_args.quotation || m_args.onlineOrder || m_args.salesOrder);
    }
    // Set before the call below, which would otherwise return at once and leave the widgets as
    // they were built.
    m_filled = true;
    _refresh();
    // The form as loaded (or as its source filled it) is what leaving without asking keeps.
    m_frame->markClean();
    if (!m_unmatchedOrderLines.isEmpty())
        m_frame->say(QStringLiteral("Not in the catalogue, kept without stock: ") + m_unmatchedOrderLines.join(QStringLiteral(", ")));
}

// A press arrives here when no child widget took it, so a click on an empty part of the form
// closes both suggestion lists.
void CreateInvoiceScreen::mousePressEvent(QMouseEvent *event)
{
    UiParts::dropFocusWithin(this);
    m_customerList->hide();
    m_itemList->hide();
    QWidget::mousePressEvent(event);
}

void CreateInvoiceScreen::_writeFieldsFromState(bool nameStartsSearch)
{
    // The fields follow the state; a name written by a prefill or the edit load searches as
    // typing does, while the customer that step linked stays linked.
    const std::optional<Customer> linked = m_state.selectedCustomer;
    // setText emits textChanged before it returns, so _onCustomerNameChanged runs inside the next
    // line and reads here who is writing. The value goes back to user straight after, or later
    // typing would be taken for a fill.
    m_nameWriter = nameStartsSearch ? NameWriter::searchingFill : NameWriter::quietFill;
    m_customerName->setText(m_state.customerName);
    m_nameWriter = NameWriter::user;
    // A searching fill runs the handler that unlinks the customer, so the link is put back from
    // the copy taken above. After a quiet fill this changes nothing.
    m_state.selectedCustomer = linked;
    m_phone->setText(m_state.phone);
    m_address->setPlainText(m_state.address);
    m_gstNumber->setText(m_state.gstNumber);
    m_invoiceNumber->setText(m_state.invoiceNumber);
    m_collected->setText(m_state.collectedAmount);
}

// Keeps the link to a customer record honest: once a chosen customer's name is edited, even by one
// letter, the record is unlinked, so the invoice is not stored under the id of somebody with
// another name. The text goes into the state as typed, and only the query is trimmed.
void CreateInvoiceScreen::_onCustomerNameChanged(const QString &text)
{
    m_state.customerName = text;
    // A quiet fill, as after selectCustomer or a voice draft, has already settled the customer, so
    // neither the link nor the list is touched.
    if (m_nameWriter == NameWriter::quietFill)
        return;
    const QString query = text.trimmed();
    if (!query.isEmpty()) {
        m_state.selectedCustomer.reset();
        // A name a fill wrote offers its matches though the keyboard is elsewhere.
        m_customerSearch->search(query, m_nameWriter == NameWriter::searchingFill ? SuggestionsShown::always
                                                                                 : SuggestionsShown::withFocus);
    } else {
        // Without a name there is no customer to take a default due date from, so one set
        // automatically goes too, while one the user picked stays.
        m_customerSearch->dismiss();
        m_state.selectedCustomer.reset();
        if (!m_state.dueDatePickedByUser)
            m_state.dueDate.reset();
    }
    if (m_filled)
        _refresh();
}

// Sets up the two searches alike: the server is asked first, recent picks stand in when that
// fails, and picking a row ends in selectCustomer or addItem.
void CreateInvoiceScreen::_makeSearches()
{
    m_customerSearch = new SuggestionSearch<Customer>(m_frame->runner(), m_customerName, m_customerList, customerRow,
                                                      [this](const Customer &customer) { selectCustomer(customer); });
    m_customerSearch->setSource({searchPauseMs,
                                 [](QString query) -> QCoro::Task<QList<Customer>> {
                                     auto searching = CustomerService::getCustomersPaginated(searchLimit, query, 0);
                                     co_return (co_await std::move(searching)).data;
                                 },
                                 [](const QString &query) { return RecentPicks<Customer>::matching(query, fallbackLimit); },
                                 QStringLiteral("Could not search customers (%1). Showing recent customers.")});
    // An item's row names its tax as this invoice would charge it: _refresh writes the rows again.
    auto row = [this](const Item &item) {
        // Left empty, the row does not mention tax. When the invoice does show tax, an item
        // without a rate, or with a total rate of 0, reads "No Tax".
        std::optional<QString> tax;
        if (m_state.showsTax()) {
            // The draft is made anew for each row, so the rate follows the invoice type and
            // customer state of the moment.
            const std::optional<TaxRate> rate = m_state.draft().findTaxRateForItem(item);
            tax = rate && rate->totalRate > 0 ? rate->name : QStringLiteral("No Tax");
        }
        return itemRow(item, tax);
    };
    m_itemSearcher = new SuggestionSearch<Item>(m_frame->runner(), m_itemSearch, m_itemList, row,
                                                [this](const Item &item) { addItem(item); });
    m_itemSearcher->setSource({searchPauseMs,
                               [](QString query) -> QCoro::Task<QList<Item>> {
                                   auto searching = ItemService::getItemsPaginated(searchLimit, query, 0);
                                   co_return (co_await std::move(searching)).items;
                               },
                               [](const QString &query) { return RecentPicks<Item>::matching(query, fallbackLimit); },
                               QStringLiteral("Could not search items (%1). Showing recently used items.")});
    // Connected after the search is made, because the slot uses m_customerSearch as soon as the
    // text changes.
    connect(m_customerName, &QLineEdit::textChanged, this, &CreateInvoiceScreen::_onCustomerNameChanged);
    // An empty text hides the list at once.
    connect(m_itemSearch, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_itemSearcher->search(text.trimmed()); });
}

// Ends the running search, lets the state take over the customer's details and then writes them to
// the fields. The quiet write matters: a searching one would open the suggestions again for the
// name just picked.
void CreateInvoiceScreen::selectCustomer(const Customer &customer)
{
    m_customerSearch->cancel();
    m_state.selectCustomer(customer, _today());
    RecentPicks<Customer>::remember(customer);
    _writeFieldsFromState(false);
    m_customerSearch->dismiss();
    UiParts::dropFocusWithin(this);
    _refresh();
}

void CreateInvoiceScreen::addItem(const Item &item)
{
    m_itemSearcher->cancel();
    m_state.addItem(item);
    RecentPicks<Item>::remember(item);
    // Clearing emits textChanged and so searches for an empty text, but after a scan the field may
    // already be empty and emit nothing; the dismiss below closes the list in both cases.
    m_itemSearch->clear();
    m_itemSearcher->dismiss();
    UiParts::dropFocusWithin(this);
    _refresh();
}


// Opens the scanner and waits for it to close. A scanner closed without a code gives an invalid or
// empty value, and the form is left as it was.
QCoro::Task<void> CreateInvoiceScreen::scanAndAddItem()
{
    auto scanning = m_frame->runner()->load([] { return Navigator::push(new BarcodeScannerScreen); },
                                            [this](const QVariant &scanned) {
                                                if (scanned.isValid() && !scanned.toString().isEmpty())
                                                    _addScanned(scanned.toString());
                                            });
    co_await std::move(scanning);
}

// Fills the open form from a spoken draft, with the same prefill a new invoice uses when it starts
// from one. The name is written quietly, so no suggestions open over the result.
QCoro::Task<void> CreateInvoiceScreen::dictateItems()
{
    auto dictating = m_frame->runner()->load([this] { return VoiceInvoiceCaptureSheet::open(this); },
                                             [this](const std::optional<VoiceInvoiceDraft> &draft) {
                                                 if (!draft)
                                                     return;
                                                 m_state.prefillFromVoice(*draft, _today());
                                                 _writeFieldsFromState(false);
                                                 _refresh();
                                             });
    co_await std::move(dictating);
}

QCoro::Task<void> CreateInvoiceScreen::_addScanned(QString code)
{
    // The server finds the code among every item; the editor knows only those it was opened with.
    auto finding = m_frame->runner()->load([code] { return ItemService::getItemsNamed(code); },
                                           [this, code](const QList<Item> &found) {
                                               // A throwaway state that knows just the server's
                                               // finds lets itemForBarcode pick the match by its
                                               // usual rule. The editor's own state is not touched
                                               // until addItem.
                                               InvoiceEditorState named;
                                               named.knownItems = found;
                                               if (const std::optional<Item> item = named.itemForBarcode(code))
                                                   addItem(*item);
                                               else
                                                   m_frame->say(QStringLiteral("No item found for scanned barcode/QR"));
                                           });
    // Answered only while the screen is open.
    const std::optional<QString> failure = co_await std::move(finding);
    // The load answers with the text of a failure, or with nothing when it went well. A code that
    // matched no item is not a failure and has been reported above.
    if (failure)
        m_frame->say(QStringLiteral("Could not look up the scanned code: ") + *failure);
}

// Takes the chosen type, or nothing to go back to the choice. The state changes first and _refresh
// swaps the sections; only then can the fade below see which of them is on screen.
void CreateInvoiceScreen::setInvoiceType(const std::optional<QString> &type)
{
    // What is about to be replaced: the prompt when a type is picked, the banner when the choice
    // is opened again.
    QWidget *before = type ? m_typePrompt : m_typeBanner;
    m_state.setInvoiceType(type);
    _refresh();
    // The new content fades in as it replaces the old.
    QWidget *shown = type ? m_form : m_typePrompt;
    // Asked after _refresh, so a prompt that stays hidden, as while editing or without tax, gets
    // no fade.
    if (before && shown->isVisible()) {
        auto *effect = new QGraphicsOpacityEffect(shown);
        // The widget takes ownership of the effect, and setting another one deletes the one
        // before.
        shown->setGraphicsEffect(effect);
        auto *fade = new QPropertyAnimation(effect, "opacity", shown);
        fade->setDuration(260);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        // Dropping the effect at the end lets the widget paint directly again, not through an
        // off-screen picture on each repaint.
        connect(fade, &QPropertyAnimation::finished, shown, [shown] { shown->setGraphicsEffect(nullptr); });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void CreateInvoiceScreen::setPaymentMode(const QString &mode)
{
    // An update sends the header and lines but no first payment, so the mode stays as stored;
    // _refreshPayment disables the picker to match.
    if (isEditMode())
        return;
    m_state.setPaymentMode(mode, _today());
    // A part payment belongs to a credit sale. Leaving credit empties the field, so an old amount
    // does not come back when credit is chosen again.
    if (mode != QLatin1String("credit"))
        m_collected->clear();
    _refresh();
}

// The customer's state is the place of supply, so the refresh works out the tax labels, line
// totals and summary again.
void CreateInvoiceScreen::setCustomerState(const QString &state)
{
    m_state.customerState = state;
    _refresh();
}


void CreateInvoiceScreen::_setDueDate(std::optional<QDate> date)
{
    m_state.dueDate = date;
    // Set for an emptied date as well as a chosen one: from here on, clearing the customer's name
    // leaves the due date alone.
    m_state.dueDatePickedByUser = true;
    _refresh();
}

// Fills in the default due date shortly after a refresh, not during it. The flag lets many
// refreshes in a row share one timer.
void CreateInvoiceScreen::_scheduleAutoDueDate()
{
    if (m_autoDueDateScheduled || !m_state.wantsAutoDueDate())
        return;
    m_autoDueDateScheduled = true;
    // A zero timer fires once control is back in the event loop, after the present _refresh has
    // finished. With this as its context it does not fire for a destroyed screen.
    QTimer::singleShot(0, this, [this] {
        // Lowered before the refresh below, which calls this method again and must be able to
        // schedule anew.
        m_autoDueDateScheduled = false;
        // Asked a second time because the state may have changed between scheduling and firing,
        // for example by a date picked meanwhile.
        if (!m_state.wantsAutoDueDate())
            return;
        m_state.syncCustomerDueDateDefault(_today());
        _refresh();
    });
}

// Writes the form from m_state, and is what a method calls after changing the state. Until _fill
// has set m_filled it returns at once, so a busy change during the load does nothing here.
void CreateInvoiceScreen::_refresh()
{
    if (!m_filled)
        return;
    _scheduleAutoDueDate();
    const bool taxParts = m_state.showsTax();
    // True while a new invoice in a business with tax still lacks its type: the prompt shows, and
    // banner and form are hidden. Once a type is set the banner and form take over. Without tax
    // the whole section is hidden and the form shows straight away.
    const bool choosing = taxParts && !isEditMode() && !m_state.invoiceType;
    const InvoiceDraft draft = m_state.draft();
    m_typeSection->setVisible(taxParts);
    m_typePrompt->setVisible(choosing);
    m_typeBanner->setVisible(taxParts && !choosing);
    m_revealNote->setVisible(choosing);
    m_form->setVisible(!choosing);
    const bool gst = draft.isGstInvoice();
    m_bannerTitle->setText(gst ? QStringLiteral("GST Invoice") : QStringLiteral("Non-GST Bill"));
    m_bannerSubtitle->setText(gst ? QStringLiteral("Tax-enabled billing with GST calculation.")
                                  : QStringLiteral("Simple Bill of Supply without tax."));
    m_changeType->setVisible(!isEditMode());

    // An invoice keeps the number it was given: an edited one shows it, and nothing here changes it.
    m_invoiceNumber->setReadOnly(true);
    m_invoiceNumber->setPlaceholderText(isEditMode() ? QStringLiteral("Invoice number") : QStringLiteral("Auto-assigned on save"));
    m_linkedNote->setVisible(m_state.selectedCustomer.has_value());
    if (m_state.selectedCountry)
        m_country->setCurrentIndex(int(SupportedCountries::all().indexOf(*m_state.selectedCountry)));
    // A state that is not in the list, an empty one included, gives index -1, at which a combo box
    // shows the placeholder set below.
    m_statePicker->setCurrentIndex(int(IndianStates::all().indexOf(m_state.customerState)));
    // Left empty, the sale is over the counter: the shop's own state is the place of supply.
    m_statePicker->setPlaceholderText(draft.canApplyTax()
                                          ? QStringLiteral("None: sold at the shop in %1").arg(draft.businessState.trimmed())
                                          : QStringLiteral("Select customer state"));
    m_gstBox->setVisible(taxParts);
    // From here on the button makes the PDF and stores nothing, as generateInvoice takes the saved
    // invoice from the request.
    if (m_saved)
        m_frame->saveButton()->setLabel(QStringLiteral("Retry PDF"));

    _refreshPayment();
    _refreshLines();
    _refreshSummary();
    m_itemSearcher->refreshRows();
}

void CreateInvoiceScreen::_refreshPayment()
{
    const QString mode = m_state.paymentMode;
    // findData answers -1 for a mode the list lacks; the max turns that into the first entry, so
    // the picker does not go blank.
    m_paymentMode->setCurrentIndex(std::max(0, m_paymentMode->findData(mode)));
    m_paymentMode->setEnabled(!isEditMode());
    if (isEditMode())
        m_paymentNote->setText(QStringLiteral("Payment mode cannot be changed while editing an existing invoice."));
    else if (mode == QLatin1String("cash"))
        m_paymentNote->setText(QStringLiteral("This invoice amount will be added to cash balance."));
    else if (mode == QLatin1String("bank"))
        m_paymentNote->setText(QStringLiteral("This invoice amount will be added to bank / UPI balance."));
    else
        m_paymentNote->setText(QStringLiteral("This invoice amount will be recorded as customer credit outstanding."));
    m_collectionBox->setVisible(m_state.showCreditCollectionFields());
    m_collectedVia->setCurrentIndex(std::max(0, m_collectedVia->findData(m_state.collectedVia)));
    // The amount is read by the draft from the typed text. While it is 0, the note says the full
    // sum stays receivable.
    if (m_state.draft().parsePartialCollectedAmount() > 0)
        m_collectedNote->setText(QStringLiteral("Collected amount will be added to ")
                                 + (m_state.collectedVia == QLatin1String("bank") ? QStringLiteral("bank / UPI")
                                                                                 : QStringLiteral("cash"))
                                 + QStringLiteral(" balance now, and the remaining amount will stay in receivable."));
    else
        m_collectedNote->setText(QStringLiteral("Full amount will stay in receivable until payment is collected."));
    m_dueBox->setVisible(m_state.showDueDateField());
    const QDate today = _today();
    // Ends with the last day of the tenth year after this one, so the range spans between ten and
    // eleven years, depending on how much of this year is left.
    m_dueDate->setRange(today, QDate(today.year() + 10, 12, 31));
    m_dueDate->setDate(m_state.dueDate);
}

void CreateInvoiceScreen::_refreshLines()
{
    const QList<BillItem> &lines = m_state.billItems;
    // Cards are kept and filled again, not rebuilt, so the card being typed in survives the
    // refresh its own signal caused. Removing the second of three lines therefore drops the third
    // card, and the second card goes on to show the former third line. deleteLater is needed
    // because the dropped card may be the one whose signal is still running.
    while (m_lineCards.size() > lines.size())
        m_lineCards.takeLast()->deleteLater();
    while (m_lineCards.size() < lines.size()) {
        auto *card = new DocumentLineCard(DocumentLineCard::Kind::Sale);
        card->setObjectName(QStringLiteral("lineCard"));
        // A card speaks for whichever line stands at its position now.
        auto position = [this, card] { return int(m_lineCards.indexOf(card)); };
        connect(card, &DocumentLineCard::quantityTyped, this, [this, position](double quantity) {
            // A card already taken off the list gets -1 here, so a late signal from it changes no
            // line. The upper bound covers a moment when there are more cards than lines.
            const int i = position();
            if (i >= 0 && i < m_state.billItems.size()) {
                m_state.billItems[i].quantity = quantity;
                _refresh();
            }
        });
        connect(card, &DocumentLineCard::priceTyped, this, [this, position](double price) {
            const int i = position();
            if (i >= 0 && i < m_state.billItems.size()) {
                m_state.billItems[i].price = price;
                _refresh();
            }
        });
        connect(card, &DocumentLineCard::increase, this, [this, position] {
            const int i = position();
            if (i >= 0 && i < m_state.billItems.size()) {
                m_state.billItems[i].quantity += 1;
                _refresh();
            }
        });
        connect(card, &DocumentLineCard::decrease, this, [this, position] {
            const int i = position();
            // The last step down has to leave something above zero: 1.5 becomes 0.5, but 1 stays
            // 1. Taking a line off the invoice is left to the remove signal.
            if (i >= 0 && i < m_state.billItems.size() && m_state.billItems[i].quantity - 1 > 0) {
                m_state.billItems[i].quantity -= 1;
                _refresh();
            }
        });
        connect(card, &DocumentLineCard::remove, this, [this, position] {
            const int i = position();
            if (i >= 0 && i < m_state.billItems.size()) {
                m_state.billItems.removeAt(i);
                _refresh();
            }
        });
        // Layout and list grow together at the end, so a card's index in the list is also its
        // place on screen and its line in billItems. The layout gives the card its parent.
        m_linesBox->addWidget(card);
        m_lineCards.append(card);
    }
    m_noLines->setVisible(lines.isEmpty());
    // One draft, made after the cards match the lines, serves the whole loop, so the totals come
    // from the same state.
    const InvoiceDraft draft = m_state.draft();
    for (int i = 0; i < lines.size(); ++i) {
        const BillItem &line = lines.at(i);
        DocumentLineCard::View view;
        view.name = line.item.name;
        view.sku = line.item.sku;
        view.unit = line.item.unitOfMeasure;
        view.stock = line.item.stock;
        // Left at its default when the invoice shows no tax, while lineTaxLabel below is filled
        // either way.
        if (m_state.showsTax())
            view.taxLabel = InvoiceSummary::lineTaxLabel(m_state, i);
        view.hsnCode = line.item.hsnCode;
        view.price = line.price;
        view.quantity = line.quantity;
        view.rateText = CurrencyFormat::format(InvoiceSummary::displayRate(m_state, i));
        view.lineTaxLabel = InvoiceSummary::lineTaxLabel(m_state, i);
        view.totalText = CurrencyFormat::format(draft.lineTotal(line));
        m_lineCards.at(i)->present(view);
    }
}

void CreateInvoiceScreen::_refreshSummary()
{
    m_summaryTitle->setText(InvoiceSummary::title(m_state));
    // The rows are built from scratch each time. takeAt passes ownership of the layout item to
    // this loop, hence the delete; the widget in it is not freed by that and goes separately. An
    // empty layout answers null and ends the loop.
    while (QLayoutItem *item = m_summaryRows->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (const InvoiceSummaryRow &row : InvoiceSummary::rows(m_state)) {
        using Kind = InvoiceSummaryRow::Kind;
        if (row.kind == Kind::Divider) {
            auto *line = new QFrame;
            line->setFrameShape(QFrame::HLine);
            AppStyle::mark(line, AppStyle::RuleLine);
            m_summaryRows->addWidget(line);
            continue;
        }
        // These kinds carry text without a figure, so they are a single label. What is left after
        // this check is a label with its value.
        if (row.kind == Kind::Note || row.kind == Kind::Heading || row.kind == Kind::GroupTitle) {
            QLabel *label = row.kind == Kind::Note ? FormFields::note(row.label, QStringLiteral("summaryNote")) : FormFields::fieldLabel(row.label);
            if (row.kind != Kind::Note)
                label->setObjectName(QStringLiteral("summaryHeading"));
            m_summaryRows->addWidget(label);
            continue;
        }
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("summaryRow"));
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(row.inGroup ? 12 : 0, 0, 0, 0);
        auto *label = new QLabel(row.label);
        label->setObjectName(QStringLiteral("summaryLabel"));
        auto *value = new QLabel(row.value);
        // The row's label is part of the name, so a single figure can be looked up by what it
        // stands for.
        value->setObjectName(QStringLiteral("summary:") + row.label);
        // Muted or plain, and larger for the emphasised rows, by the sheet's rules on these states.
        for (QLabel *part : {label, value}) {
            part->setProperty("muted", row.muted);
            part->setProperty("emphasised", row.kind == Kind::Emphasised);
            AppStyle::mark(part, AppStyle::SummaryFigure);
        }
        // The stretch gives the label the spare width and so lines the values up on the right.
        layout->addWidget(label, 1);
        layout->addWidget(value);
        m_summaryRows->addWidget(line);
    }
}


// Everything a save sends, read from the form before it starts.
struct CreateInvoiceScreen::SaveRequest {
    std::optional<qint64> invoiceId;  // the edited invoice
    Invoice header;
    QList<InvoiceLine> lines;
    PaymentSnapshot snapshot;
    // Set for a credit sale only, and then even when it is 0; initialMode goes with it only when
    // something was paid.
    std::optional<double> initialPaid;
    std::optional<QString> initialMode;
    InvoiceSourceIds source;
    QString conflict;                 // what a source already converted reads as
    QString shownNumber;              // the number the form shows while editing
    QString fallbackNumber;           // the edited invoice's number, when the answer has none
    std::optional<Saved> saved;       // stored already: only its PDF is left to make
    QString attemptId;                // names a new invoice's attempt (SaveAttempt)

    // Updates when there is an id and creates otherwise. The first payment, the source and the
    // attempt id go with a new invoice only.
    QCoro::Task<QJsonObject> store() const
    {
        if (invoiceId)
            return InvoiceService::updateInvoice(header.copyWith({.id = *invoiceId}), *invoiceId, lines);
        // The source is marked in the same transaction; a second conversion is refused.
        return InvoiceService::createInvoice(header, lines, initialPaid, initialMode, source, attemptId);
    }

    // The stored invoice as its PDF prints it, from what the save answered.
    Saved savedFrom(const QJsonObject &answer) const
    {
        // The number may come as JSON text or as a JSON number. With neither, fallbackNumber
        // stands in: the known number while editing, an empty text for a new invoice.
        const QJsonValue numberValue = answer.value(QStringLiteral("invoice_number"));
        QString number = fallbackNumber;
        if (numberValue.isString())
            number = numberValue.toString();
        else if (numberValue.isDouble())
            number = QString::number(numberValue.toDouble());
        Invoice::Changes printed;
        // The id names the PDF's file apart from any other document of the same number.
        const QJsonValue idValue = answer.value(QStringLiteral("invoice_id"));
        if (invoiceId)
            printed.id = *invoiceId;
        else if (idValue.isDouble())
            printed.id = idValue.toInteger();
        printed.invoiceNumber = number;
        // The form's own payment figures are the starting point, and for an update they are final.
        printed.paymentStatus = snapshot.status;
        printed.paidAmount = snapshot.paidAmount;
        printed.dueAmount = snapshot.dueAmount;
        std::optional<QJsonObject> created;
        // For a new invoice the server's figures replace the form's one by one, so a field missing
        // from the answer keeps the form's value. The answer is also kept for _resultForOpener.
        if (!invoiceId) {
            created = answer;
            if (const QJsonValue status = answer.value(QStringLiteral("payment_status")); status.isString())
                printed.paymentStatus = status.toString();
            if (const QJsonValue paid = answer.value(QStringLiteral("paid_amount")); paid.isDouble())
                printed.paidAmount = paid.toDouble();
            if (const QJsonValue due = answer.value(QStringLiteral("due_amount")); due.isDouble())
                printed.dueAmount = due.toDouble();
        }
        // While editing, messages and preview use the number the form shows, and the printed
        // invoice the one from the answer.
        return Saved{header.copyWith(printed), lines, invoiceId ? shownNumber : number, created};
    }
};

// Copies the form by value, so typing while the save runs does not change what is sent.
CreateInvoiceScreen::SaveRequest CreateInvoiceScreen::_saveRequest() const
{
    SaveRequest request;
    request.saved = m_saved;
    // Once stored, the saved invoice is all the action reads, so the other fields stay at their
    // defaults.
    if (m_saved)
        return request;
    // Computed once and passed to both the payment snapshot and the header, so the two rest on the
    // same grand total.
    const InvoiceTotals totals = m_state.totals();
    request.invoiceId = m_args.invoiceId;
    request.snapshot = m_state.paymentSnapshot(totals.grandTotal);
    request.header = m_state.header(totals, request.snapshot, IstTime::nowUtcIso());
    request.lines = m_state.lineSnapshots();
    // A credit sale with 200 collected by bank sends 200 and "bank"; with nothing collected it
    // sends 0 and no mode. Cash and bank sales leave both unset.
    if (m_state.paymentMode == QLatin1String("credit")) {
        request.initialPaid = request.snapshot.paidAmount;
        if (request.snapshot.paidAmount > 0)
            request.initialMode = m_state.collectedVia;
    }
    if (m_args.quotation) {
        request.source.quotationId = m_args.quotation->id;
        request.conflict = QStringLiteral("This quotation");
    }
    // The online order is claimed by the invoice's own save; a second conversion is refused
    // with the order's id in its text.
    if (m_args.onlineOrder)
        request.source.onlineOrderId = m_args.onlineOrder->id;
    if (m_args.salesOrder) {
        request.source.orderId = m_args.salesOrder->id;
        request.conflict = QStringLiteral("This order");
    }
    request.shownNumber = m_invoiceNumber->text().trimmed();
    request.fallbackNumber = isEditMode() && m_state.existingInvoice ? m_state.existingInvoice->invoiceNumber : QString();
    return request;
}

// Checks the form, takes a SaveRequest and hands the runner three steps: the question about tax,
// the action that stores and prints, and the preview. After a PDF failure the same call starts
// again from the invoice already stored.
QCoro::Task<void> CreateInvoiceScreen::generateInvoice()
{
    // A second press during a save, or one before the form is filled, does nothing.
    if (isSaving() || !m_filled)
        co_return;
    if (!m_saved) {
        // Asked only before the first store; afterwards there is nothing left to refuse.
        if (const QString refusal = m_state.saveRefusal(m_state.totals()); !refusal.isEmpty()) {
            m_frame->say(refusal);
            co_return;
        }
    }
    // A tax invoice that would carry no tax on a taxed item is saved only when the user says so.
    const bool untaxed = !m_saved && m_state.draft().leavesTaxedItemsUntaxed();
    // Taken before the tax question is shown, so what was checked at the press is what gets
    // stored.
    SaveRequest request = _saveRequest();
    // A save whose answer was lost, pressed again unchanged, finds the invoice it stored.
    if (!request.saved && !request.invoiceId)
        request.attemptId = m_attempt.idFor(InvoiceService::createParams(request.header, request.lines, request.initialPaid,
                                                                         request.initialMode, request.source));
    const QString what = isEditMode() ? QStringLiteral("updated") : QStringLiteral("saved");
    // The answer may arrive after the editor has closed, when there is no screen left to update,
    // so _keepSaved is called through whileOpen.
    auto keep = m_frame->whileOpen([this](const Saved &saved) { _keepSaved(saved); });
    // Works on copies and does not capture the screen. The finished PDF reaches _openPreview
    // through m_document, and the stored invoice through keep.
    auto action = [request, what, keep, make = documentSteps().make, document = m_document]() -> QCoro::Task<QString> {
        Saved saved;
        if (request.saved) {
            saved = *request.saved;
        } else {
            // attempt turns the exception into a value, so the status can be looked at before
            // deciding which error to raise.
            const Attempt<QJsonObject> answer = co_await attempt(request.store());
            // A source that already has its invoice (another window, or an earlier press) is
            // refused with a conflict: say what happened and that nothing new was stored.
            if (!answer && answer.status() == 409 && !request.conflict.isEmpty())
                throw AppException(request.conflict
                                   + QStringLiteral(" has already been converted to an invoice; no second invoice was created."));
            if (!answer)
                std::rethrow_exception(answer.failure);
            saved = request.savedFrom(*answer);
            // Kept before the PDF is tried. Otherwise a failed PDF would leave m_saved empty, and
            // the next press would try to store the invoice again.
            keep(saved);
        }
        // The invoice is stored whatever happens to its PDF: a failure says both, and a later
        // press offers the PDF again.
        const Attempt<InvoiceDocument> made = co_await attempt(make(saved.printable, saved.lines));
        if (!made)
            throw AppException(QStringLiteral("Invoice %1 is %2, but its PDF could not be made: %3")
                                   .arg(saved.number, what, made.failureText()));
        *document = *made;
        co_return QStringLiteral("Invoice %1 successfully").arg(what);
    };
    // An empty answer means stop and true means go on, which is why a "no" becomes nullopt and not
    // false. Without untaxed items in question it goes on without asking.
    auto ask = [this, untaxed]() -> QCoro::Task<std::optional<bool>> {
        if (!untaxed)
            co_return true;
        auto question = ConfirmDialog::ask(
            this, QStringLiteral("Save without tax?"),
            QStringLiteral("This GST invoice has taxed items but no tax will be charged, because the business's state "
                           "is not set in the business profile. Save it without tax?"),
            QStringLiteral("Save without tax"));
        const bool yes = co_await std::move(question);
        co_return yes ? std::optional<bool>(true) : std::nullopt;
    };
    // The answer is dropped because it is true whenever the action gets to run.
    auto act = [action](bool) { return action(); };
    auto saving = m_frame->runner()->askThenRun(ask, act, [this] { _openPreview(); });
    co_await std::move(saving);
}

void CreateInvoiceScreen::_keepSaved(const Saved &saved)
{
    // Has to be set before _refresh, which changes the button's label by it.
    m_saved = saved;
    m_frame->markClean(); // stored: leaving now loses nothing, whatever its PDF does
    _refresh();
}

void CreateInvoiceScreen::_openPreview()
{
    // Both the document and m_saved are read without a check: this is meant to run only after the
    // action in generateInvoice has succeeded, when both are set.
    QWidget *preview = documentSteps().preview(*m_document, m_saved->number);
    // The editor closes with the preview, handing its opener the result.
    auto close = m_frame->whileOpen([this] { Navigator::pop(this, _resultForOpener()); });
    // Waits for the preview to be closed, then pops the editor. Nothing here uses the screen
    // directly, as close goes through whileOpen.
    ActionRunner::start(this, [preview, close]() -> QCoro::Task<void> {
        co_await Navigator::push(preview);
        close();
    });
}

// The shape depends on where the invoice came from: the server's whole answer for an online order
// or quotation, a map of id and number for a sales order, and plain true for the rest, an edited
// invoice included. Callers have to know which one to expect.
QVariant CreateInvoiceScreen::_resultForOpener() const
{
    const std::optional<QJsonObject> created = createdAnswer();
    if (created && (m_args.onlineOrder || m_args.quotation))
        return created->toVariantMap();
    if (created && m_args.salesOrder) {
        QVariantMap result;
        result.insert(QStringLiteral("invoice_id"), created->value(QStringLiteral("invoice_id")).toVariant());
        // Taken from m_saved, where savedFrom has already turned it into text, while the answer
        // itself may hold a JSON number.
        result.insert(QStringLiteral("invoice_number"), m_saved->number);
        return result;
    }
    return true;
}
