/*
 * Runs the purchase bill editor, from reading the tax settings and any stored bill to writing the
 * form back as a header and lines. The draft holds the lines, bill type, supplier state and credit
 * choice, while the text fields keep the rest until _header reads them. A supplier link lives
 * beside the typed name: picking a suggestion sets it, typing drops it. Searches, scans and saves
 * go through the frame's runner and come back to this screen in callbacks. A save has to pass
 * _saveRefusal before _header and the draft's toLines give what is stored.
 */
#include "PurchaseBillScreen.h"

#include "models/IndianStates.h"
#include "screens/items/BarcodeScannerScreen.h"
#include "screens/salesdocs/RecentPicks.h"
#include "services/business/TaxSetupService.h"
#include "services/items/ItemService.h"
#include "services/parties/SupplierService.h"
#include "services/purchases/PurchaseBillService.h"
#include "utils/Attempt.h"
#include "widgets/DocumentLineCard.h"
#include "widgets/EditorFrame.h"
#include "widgets/Navigator.h"
#include "widgets/UnsavedChanges.h"
#include "widgets/SuggestionSearch.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// A suggestion under its field: a supplier's name and whatever else tells namesakes apart,
// an item's name over its SKU, unit and stock.
QString supplierRow(const Supplier &supplier)
{
    // Blank parts take no line of their own: a supplier with a phone and a GST number but no email
    // or state gives three lines.
    QStringList parts{supplier.name};
    for (const QString &part : {supplier.phone, supplier.email, supplier.state})
        if (!part.trimmed().isEmpty())
            parts.append(part.trimmed());
    if (!supplier.gstNumber.trimmed().isEmpty())
        parts.append(QStringLiteral("GST: ") + supplier.gstNumber.trimmed());
    return parts.join(QStringLiteral("\n"));
}

QString itemRow(const Item &item)
{
    // Stock goes through _formatQty so that it is written the same way as the quantities on the
    // line cards.
    return item.name + QStringLiteral("\nSKU: ") + (item.sku.isEmpty() ? QStringLiteral("—") : item.sku)
           + QStringLiteral("  ·  Unit: ") + item.unitOfMeasure + QStringLiteral("  ·  Current Stock: ")
           + PurchaseBillScreen::_formatQty(item.stock) + QLatin1Char(' ') + item.unitOfMeasure;
}

} // namespace

// What the editor opens with: the tax settings (which never fail the start) and, to edit, the
// bill with its own supplier, its lines' items and the suppliers of its supplier's name (what
// an unlinked bill links to on save); never the whole catalogue or directory.
struct PurchaseBillScreen::Opening {
    // The items named by the stored lines, with no id asked for twice; empty for a new bill.
    QList<Item> items;
    // Found by the stored supplier name, so namesakes may be among them; _header looks here first
    // for a link.
    QList<Supplier> suppliers;
    // A failed read leaves this empty instead of ending the load; _fill turns that into
    // m_taxLoadFailed.
    Attempt<TaxSetup> tax;
    // Empty for a new bill, but also when the bill asked for was not found. _saveRefusal tells the
    // two apart by isEditing and m_stored.
    std::optional<PurchaseBillBundle> bundle;
    // Looked up by the bill's supplier id, not by name; empty when the bill carries no such id.
    std::optional<Supplier> linked;

    static QCoro::Task<Opening> read(std::optional<qint64> billId)
    {
        // The tax settings come first because both a new bill and an edit need them, and a new
        // bill needs nothing more.
        QCoro::Task<Attempt<TaxSetup>> tax = attempt(TaxSetupService::read());
        Opening opening;
        opening.tax = co_await std::move(tax);
        if (!billId)
            co_return opening;
        // A bill that is not found ends the load without an error: the form opens, and saving it
        // is refused.
        opening.bundle = co_await PurchaseBillService::getPurchaseBillBundle(*billId);
        if (!opening.bundle)
            co_return opening;
        // Lines without an item are skipped and repeats dropped: lines for items 7, 7, none and 9
        // ask for 7 and 9.
        QList<qint64> ids;
        for (const PurchaseBillLine &line : opening.bundle->lines) {
            if (line.itemId && !ids.contains(*line.itemId))
                ids.append(*line.itemId);
        }
        auto readingItems = ItemService::getItemsByIds(ids);
        opening.items = co_await std::move(readingItems);
        const QString name = opening.bundle->bill.supplierNameSnapshot.trimmed();
        if (!name.isEmpty()) {
            auto searching = SupplierService::getSuppliersPaginated(50, 0, name);
            opening.suppliers = (co_await std::move(searching)).data;
        }
        // Without a supplier id the bill opens unlinked, even if the name search found a match;
        // the link is then made at save time.
        const std::optional<qint64> supplierId = opening.bundle->bill.supplierId;
        if (!supplierId)
            co_return opening;
        // The bill's own supplier even when archived since: a namesake must not take its place.
        opening.linked = co_await SupplierService::getSupplierById(*supplierId);
        co_return opening;
    }
};

PurchaseBillScreen::PurchaseBillScreen(std::optional<qint64> billId, QWidget *parent)
    : QWidget(parent), m_billId(billId)
{
    setObjectName(QStringLiteral("purchaseBillScreen"));
    m_frame = new EditorFrame(this, isEditing() ? QStringLiteral("Edit Purchase Bill") : QStringLiteral("Add Purchase Bill"));
    _buildForm();
    // The searches are handed the name and item fields with their lists, so those widgets must
    // exist by now.
    _makeSearches();
    m_frame->guard([this] { return _formText(); });
    _load();
}

bool PurchaseBillScreen::isLoading() const
{
    return m_frame->isLoading();
}

bool PurchaseBillScreen::isSaving() const
{
    return m_frame->isBusy();
}

std::optional<QString> PurchaseBillScreen::loadError() const
{
    return m_frame->loadError();
}

// This refers to the search's own list, so a caller that needs the suggestions past the next
// search has to copy them.
const QList<Supplier> &PurchaseBillScreen::supplierSuggestions() const
{
    return m_supplierSearch->found();
}

const QList<Item> &PurchaseBillScreen::itemSuggestions() const
{
    return m_itemSearcher->found();
}

// The mode is matched exactly, lower case included; anything else gives an empty text.
QString PurchaseBillScreen::_paymentModeDescription(const QString &mode)
{
    if (mode == QLatin1String("cash"))
        return QStringLiteral("This purchase amount will be deducted from cash balance.");
    if (mode == QLatin1String("bank"))
        return QStringLiteral("This purchase amount will be deducted from bank / UPI balance.");
    if (mode == QLatin1String("credit"))
        return QStringLiteral("This purchase amount will be recorded as supplier payable.");
    return {};
}

QString PurchaseBillScreen::_formatQty(double quantity)
{
    return DocumentLineCard::formatQuantity(quantity);
}

QString PurchaseBillScreen::_formatPrice(double price)
{
    return DocumentLineCard::formatPrice(price);
}

// ---- loading ----

void PurchaseBillScreen::_load()
{
    // The id is copied into the loader, so the reading itself does not depend on the screen's
    // members.
    m_frame->load([id = m_billId] { return Opening::read(id); }, [this](const Opening &opening) { _fill(opening); });
}

// Tax settings go in before the bill because a stored GST bill overrides what they say. The
// refresh and markClean come last, so that a freshly filled form counts as unchanged.
void PurchaseBillScreen::_fill(const Opening &opening)
{
    m_items = opening.items;
    m_suppliers = opening.suppliers;
    // A failed read and a switch that is off both leave m_taxSwitch false. This flag keeps them
    // apart, since only the failure blocks saving.
    m_taxLoadFailed = !opening.tax;
    m_taxSwitch = opening.tax && opening.tax->enabled;
    m_draft.businessState = opening.tax ? opening.tax->state : QString();
    // With the switch off no template applies: a line added to a stored GST bill stays untaxed.
    m_draft.taxRates = m_taxSwitch ? opening.tax->rates : QList<TaxRate>();
    m_draft.taxEnabled = m_taxSwitch;
    // With no tax there is no type to choose, so a new bill starts as a chosen non-GST one. With
    // the switch on, m_typeChosen stays false until _chooseBillType runs.
    if (!isEditing() && !m_taxSwitch) {
        m_draft.gstBill = false;
        m_typeChosen = true;
        m_draft.claimInputTaxCredit = false;
    }
    if (opening.bundle) {
        const PurchaseBill &bill = opening.bundle->bill;
        m_draft.loadStoredLines(opening.bundle->lines, m_items);
        m_linked = opening.linked;
        m_stored = bill;
        m_draft.supplierState = bill.supplierStateSnapshot;
        m_paymentMode = bill.paymentMode;
        // A stored GST bill stays one, with its stored tax, also when the switch is off now or
        // could not be read (saving is refused then).
        const bool storedGst = bill.purchaseBillType == PurchaseBillType::gst;
        if (storedGst)
            m_draft.taxEnabled = true;
        // With the switch off, a stored GST bill has just set taxEnabled, so it stays GST. With
        // the switch on, a stored non-GST bill stays non-GST although tax is enabled.
        m_draft.gstBill = m_draft.taxEnabled && storedGst;
        m_typeChosen = true;
        // The credit choice is worked out from the blocked tax: 0 blocked means it was claimed,
        // 18.00 blocked means it was not. The small tolerance keeps a floating-point remainder
        // from reading as blocked tax.
        m_draft.claimInputTaxCredit = m_draft.taxEnabled && bill.blockedTaxAmount <= 0.0001;
        // Filling the name would otherwise run _onSupplierSearchChanged, which would clear the
        // link set a few lines above.
        m_suppressSupplierSearch = true;
        m_billNumber->setText(bill.billNumber);
        m_supplierName->setText(bill.supplierNameSnapshot);
        m_supplierPhone->setText(bill.supplierPhoneSnapshot);
        m_supplierAddress->setPlainText(bill.supplierAddressSnapshot);
        m_taxId->setText(bill.supplierTaxIdSnapshot);
        m_notes->setPlainText(bill.notes);
        m_suppressSupplierSearch = false;
    }
    // findData answers -1 for a mode the box does not hold; the first entry is shown then.
    const int modeIndex = m_mode->findData(m_paymentMode);
    m_mode->setCurrentIndex(modeIndex >= 0 ? modeIndex : 0);
    _refreshAll();
    m_frame->markClean();
    // The stored name counts as typed: its search offers the directory's matches, and the
    // linked supplier stays linked.
    if (m_stored && !m_supplierName->text().trimmed().isEmpty())
        m_supplierSearch->search(m_supplierName->text().trimmed());
}

void PurchaseBillScreen::_refreshAll()
{
    _refreshTypeSection();
    _refreshForm();
    _rebuildLines();
    _refreshSummary();
}

// Flattens what the user can change into one text, so that two states of the form can be compared
// as strings. A new input that should count as an unsaved change has to be added here.
QString PurchaseBillScreen::_formText() const
{
    using UnsavedChanges::textOf;
    // The supplier's id is included beside the name, so moving the link from one namesake to
    // another also counts as a change.
    QStringList parts{textOf(m_billNumber), textOf(m_supplierName), textOf(m_supplierPhone), textOf(m_taxId),
                      textOf(m_supplierAddress), textOf(m_notes), m_draft.supplierState, m_paymentMode,
                      m_linked && m_linked->id ? QString::number(*m_linked->id) : QString(),
                      QString::number(int(m_typeChosen)) + QString::number(int(m_draft.gstBill))
                          + QString::number(int(m_draft.claimInputTaxCredit))};
    // Seventeen significant digits give different texts for different doubles, so even a tiny
    // change of quantity or price shows. A line whose item has no id is told apart by the item's
    // name.
    for (const PurchaseDraftItem &line : m_draft.lines)
        parts << QStringLiteral("%1|%2|%3|%4")
                     .arg(line.item.id ? QString::number(*line.item.id) : line.item.name)
                     .arg(line.quantity, 0, 'g', 17)
                     .arg(line.unitPrice, 0, 'g', 17)
                     .arg(line.pricingMode);
    // The separator is a control character, so that "ab" next to "c" does not read the same as "a"
    // next to "bc".
    return parts.join(QChar(0x1F));
}


// ---- searches ----

void PurchaseBillScreen::_onSupplierSearchChanged()
{
    // Set while _fill and _selectSupplier write the fields themselves, so that their text does not
    // count as typing.
    if (m_suppressSupplierSearch)
        return;
    const QString query = m_supplierName->text().trimmed();
    // An emptied name closes the list and drops the link at once, with no search for an empty
    // text.
    if (query.isEmpty()) {
        m_supplierSearch->dismiss();
        m_linked.reset();
        _refreshForm();
        return;
    }
    // Typing breaks the link.
    if (m_linked) {
        // The form is redrawn only if there was a link to lose, so after a pick the first changed
        // letter does it and the following ones do not.
        m_linked.reset();
        _refreshForm();
    }
    m_supplierSearch->search(query);
}

void PurchaseBillScreen::_makeSearches()
{
    // A pick in the list ends in _selectSupplier, which sets the link and fills the fields.
    m_supplierSearch = new SuggestionSearch<Supplier>(m_frame->runner(), m_supplierName, m_supplierList, supplierRow,
                                                      [this](const Supplier &supplier) { _selectSupplier(supplier); });
    // The source holds the pause before searching, the directory search, the recent picks to fall
    // back on, and the message for that case, whose %1 takes the failure.
    m_supplierSearch->setSource({searchPauseMs,
                                 [](QString query) -> QCoro::Task<QList<Supplier>> {
                                     auto searching = SupplierService::getSuppliersPaginated(10, 0, query);
                                     co_return (co_await std::move(searching)).data;
                                 },
                                 [](const QString &query) { return RecentPicks<Supplier>::matching(query, 6); },
                                 QStringLiteral("Could not search suppliers (%1). Showing recent suppliers.")});
    m_itemSearcher = new SuggestionSearch<Item>(m_frame->runner(), m_itemSearch, m_itemList, itemRow,
                                                [this](const Item &item) { _addItemToBill(item); });
    m_itemSearcher->setSource({searchPauseMs,
                               [](QString query) -> QCoro::Task<QList<Item>> {
                                   // The query is the second argument here, while the supplier
                                   // search takes it last.
                                   auto searching = ItemService::getItemsPaginated(10, query, 0);
                                   co_return (co_await std::move(searching)).items;
                               },
                               [](const QString &query) { return RecentPicks<Item>::matching(query, 6); },
                               QStringLiteral("Could not search items (%1). Showing recently used items.")});
}

// A pick replaces all the supplier's fields, also with empty values, so nothing of the supplier
// entered before stays behind.
void PurchaseBillScreen::_selectSupplier(const Supplier &supplier)
{
    // Held until the fields are filled: an unsuppressed name change would start a new search and
    // could undo the link.
    m_suppressSupplierSearch = true;
    m_supplierSearch->dismiss();
    m_supplierName->setText(supplier.name);
    m_supplierPhone->setText(supplier.phone);
    m_supplierAddress->setPlainText(supplier.address);
    m_taxId->setText(supplier.gstNumber);
    m_linked = supplier;
    RecentPicks<Supplier>::remember(supplier);
    const QString state = supplier.state.trimmed();
    // A state that does not match the list exactly after trimming is left empty instead of being
    // carried along. A GST bill is then refused until a state is chosen.
    m_draft.supplierState = IndianStates::all().contains(state) ? state : QString();
    m_suppressSupplierSearch = false;
    m_supplierName->clearFocus();
    _refreshForm();
    // The supplier's state is part of the draft, so the summary is redrawn together with the form.
    _refreshSummary();
}


void PurchaseBillScreen::_onSearchChanged()
{
    // An empty text is passed on as well; this handler has no link to drop, unlike the supplier's.
    m_itemSearcher->search(m_itemSearch->text().trimmed());
}

// Picked suggestions and scanned codes both end here, so the draft, the recent picks and the cards
// are updated in one way. What happens to an item already on the bill is left to the draft's
// addItem.
void PurchaseBillScreen::_addItemToBill(const Item &item)
{
    m_itemSearcher->dismiss();
    m_draft.addItem(item);
    RecentPicks<Item>::remember(item);
    m_itemSearch->clear();
    m_itemSearch->clearFocus();
    _rebuildLines();
    _refreshSummary();
}


// Waits for the scanner screen to close and takes its result as the code.
QCoro::Task<void> PurchaseBillScreen::_scanAndAddItem()
{
    auto scanning = m_frame->runner()->load([] { return Navigator::push(new BarcodeScannerScreen); },
                                            [this](const QVariant &result) {
                                                // Closing the scanner without a code gives an
                                                // invalid or null result, and then nothing is looked
                                                // up or said.
                                                if (result.isValid() && !result.toString().isNull())
                                                    _addScanned(result.toString());
                                            });
    co_await std::move(scanning);
}

// The code is taken by value because _scanAndAddItem does not wait for this coroutine: a reference
// to its temporary would dangle while the lookup runs.
QCoro::Task<void> PurchaseBillScreen::_addScanned(QString code)
{
    // The server finds the code among every item.
    auto finding = m_frame->runner()->load([code] { return ItemService::getItemsNamed(code); },
                                           [this, code](const QList<Item> &found) {
                                               // Only an equal barcode counts among the items
                                               // found, ignoring case and outer spaces: " ABC12 "
                                               // finds an item with "abc12". The first match is
                                               // added.
                                               const QString wanted = code.trimmed().toLower();
                                               for (const Item &item : found) {
                                                   if (item.barcodeValue.trimmed().toLower() == wanted) {
                                                       _addItemToBill(item);
                                                       // Leaves before the message below, which is meant
                                                       // for a search without any match.
                                                       return;
                                                   }
                                               }
                                               m_frame->say(QStringLiteral("No item found for scanned barcode/QR"));
                                           });
    // Answered only while the screen is open.
    const std::optional<QString> failure = co_await std::move(finding);
    // Holds a text only when the lookup itself failed; a code that matches no item has already
    // been answered in the callback.
    if (failure)
        m_frame->say(QStringLiteral("Could not look up the scanned code: ") + *failure);
}

// ---- the bill type ----

void PurchaseBillScreen::_chooseBillType(bool gst)
{
    // Choosing non-GST also gives up the credit, and choosing GST again does not bring it back:
    // GST, non-GST, GST leaves the claim off.
    m_draft.gstBill = gst;
    m_typeChosen = true;
    if (!gst)
        m_draft.claimInputTaxCredit = false;
    _refreshTypeSection();
    _refreshForm();
    _rebuildLines();
    _refreshSummary();
}

// ---- saving ----

QString PurchaseBillScreen::_saveRefusal() const
{
    // The checks run in order and the first failure is the one told, so a bill with neither lines
    // nor a supplier is first asked for lines.
    if (m_draft.lines.isEmpty())
        return QStringLiteral("Please add at least one item");
    // Saving now could write the bill's tax and credit from settings we could not read: an edited
    // bill's rewritten, a new one's left out (it reads as a shop without tax).
    if (m_taxLoadFailed)
        return isEditing() ? QStringLiteral("Tax settings could not be loaded. Go back and open this bill again before saving.")
                           : QStringLiteral("Tax settings could not be loaded. Go back and open the editor again before saving.");
    // m_stored stays empty when the load found no bill, so there is nothing an update could apply
    // to.
    if (isEditing() && !m_stored)
        return QStringLiteral("This purchase bill no longer exists");
    if (m_supplierName->text().trimmed().isEmpty())
        return QStringLiteral("Supplier name is required");
    // A state of spaces counts as missing. Non-GST bills may be saved without one.
    if (m_draft.isGstBill() && m_draft.supplierState.trimmed().isEmpty())
        return QStringLiteral("Supplier state is required for GST purchase bills");
    return {};
}

// Reads the fields as they are now and lets the draft add the totals last. It changes nothing on
// the screen, so a link found here goes into the header alone.
PurchaseBill PurchaseBillScreen::_header() const
{
    const QString name = m_supplierName->text().trimmed();
    std::optional<Supplier> linked = m_linked;
    // An edited bill links a supplier typed by its exact name: among those found for its stored
    // name, or among the last suggestions for what was typed.
    if (!linked && isEditing()) {
        // The stored name's matches are tried before the latest suggestions, and the first equal
        // name wins. Case and outer spaces are ignored, but part of a name is not enough.
        for (const QList<Supplier> *known : {&m_suppliers, &m_supplierSearch->found()})
            for (const Supplier &supplier : *known)
                if (!linked && supplier.name.trimmed().toLower() == name.toLower())
                    linked = supplier;
    }
    // Typed text wins, and a blank field is filled from the linked supplier. Clearing the phone of
    // a linked supplier therefore stores the directory's phone, while without a link it stores an
    // empty one.
    const auto orLinked = [&](const QString &typed, const QString &fromLinked) {
        const QString trimmed = typed.trimmed();
        if (!trimmed.isEmpty() || !linked)
            return trimmed;
        return fromLinked.trimmed();
    };
    PurchaseBill header;
    header.supplierId = linked ? linked->id : std::nullopt;
    header.supplierNameSnapshot = name;
    header.supplierPhoneSnapshot = orLinked(m_supplierPhone->text(), linked ? linked->phone : QString());
    header.supplierAddressSnapshot = orLinked(m_supplierAddress->toPlainText(), linked ? linked->address : QString());
    header.supplierTaxIdSnapshot = orLinked(m_taxId->text(), linked ? linked->gstNumber : QString());
    // The state comes from the draft alone and is not filled in from the linked supplier, so it is
    // the one _saveRefusal checked.
    header.supplierStateSnapshot = m_draft.supplierState.trimmed();
    header.purchaseBillType = m_draft.isGstBill() ? PurchaseBillType::gst : PurchaseBillType::nonGst;
    header.paymentMode = m_paymentMode;
    header.notes = m_notes->toPlainText().trimmed();
    return m_draft.withTotals(header);
}

QCoro::Task<void> PurchaseBillScreen::_savePurchaseBill()
{
    // A second press during a running save does nothing, so one bill is not sent twice.
    if (isSaving())
        co_return;
    if (const QString refusal = _saveRefusal(); !refusal.isEmpty()) {
        m_frame->say(refusal);
        co_return;
    }
    // Header and lines are fixed here and copied into the action, so later changes to the form do
    // not reach a save under way.
    const PurchaseBill header = _header();
    const QList<PurchaseBillLine> lines = m_draft.toLines();
    // Decides between update and create, both for the call and for the message. An update names
    // its bill and so gets an empty attempt id.
    const std::optional<qint64> id = m_billId;
    // A save whose answer was lost, pressed again unchanged, finds the bill it stored.
    const QString attemptId = id ? QString() : m_attempt.idFor(PurchaseBillService::createParams(header, lines));
    const QString done = id ? QStringLiteral("Purchase bill updated successfully") : QStringLiteral("Purchase bill saved successfully");
    // Each call made and awaited in a statement of its own: GCC 12 destroyed the bill's copy
    // twice when the two calls stood in one conditional expression.
    ActionRunner::Action store = [header, lines, id, attemptId]() -> QCoro::Task<QString> {
        if (id) {
            QCoro::Task<QJsonObject> updating = PurchaseBillService::updatePurchaseBill(*id, header, lines);
            co_await std::move(updating);
        } else {
            QCoro::Task<QJsonObject> creating = PurchaseBillService::createPurchaseBill(header, lines, attemptId);
            co_await std::move(creating);
        }
        // Nothing more to tell: the callback says `done`.
        co_return QString();
    };
    auto saving = m_frame->runner()->run(
        std::move(store),
        [this, done] {
            // Said before the editor leaves, so the message shows over the screen it returns to.
            m_frame->say(done);
            // What was just stored must not count as unsaved while the screen closes, so this
            // comes before the pop.
            m_frame->markClean();
            Navigator::pop(this, true);
        });
    co_await std::move(saving);
}
