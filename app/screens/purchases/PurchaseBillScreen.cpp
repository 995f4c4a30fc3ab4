#include "PurchaseBillScreen.h"

#include "models/PaymentMode.h"
#include "PurchaseUi.h"
#include "models/IndianStates.h"
#include "screens/items/BarcodeScannerScreen.h"
#include "screens/salesdocs/RecentPicks.h"
#include "widgets/UiParts.h"
#include "services/business/TaxSetupService.h"
#include "services/items/ItemService.h"
#include "services/parties/SupplierService.h"
#include "services/purchases/PurchaseBillService.h"
#include "utils/CurrencyFormat.h"
#include "theme/AppStyle.h"
#include "utils/Attempt.h"
#include "utils/NumberText.h"
#include "widgets/AppGlyphs.h"
#include "widgets/IconButton.h"
#include "widgets/EditorFrame.h"
#include "widgets/FormFields.h"
#include "widgets/Navigator.h"
#include "widgets/NumberField.h"
#include "widgets/PrimaryButton.h"
#include "widgets/RecordSearch.h"
#include "widgets/SectionHeader.h"
#include "widgets/HeldChoice.h"
#include "widgets/ToggleSwitch.h"
#include "widgets/UnsavedChanges.h"
#include "widgets/SuggestionKeys.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

// A line's card: below 360 wide its labelled rows stack (label over control, the line total
// under the quantity row) instead of running side by side.
class PurchaseLineCard : public QFrame {
public:
    static constexpr int narrowWidth = 360;
    explicit PurchaseLineCard(QWidget *parent) : QFrame(parent)
    {
        setObjectName(QStringLiteral("lineCard"));
        AppStyle::mark(this, AppStyle::Card);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 14, 16, 14);
        layout->setSpacing(8);
    }
    QVBoxLayout *column() const { return static_cast<QVBoxLayout *>(layout()); }
    // A row that stacks when the card is narrow.
    QBoxLayout *switchingRow()
    {
        auto *row = new QBoxLayout(direction(), nullptr);
        row->setSpacing(8);
        m_rows.append(row);
        return row;
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QFrame::resizeEvent(event);
        for (QBoxLayout *row : std::as_const(m_rows))
            if (row->direction() != direction())
                row->setDirection(direction());
    }

private:
    QBoxLayout::Direction direction() const
    {
        // Before the first layout pass the card has no width of its own yet.
        const int known = width() > 0 && testAttribute(Qt::WA_Resized) ? width() : narrowWidth;
        return known >= narrowWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    }
    QList<QBoxLayout *> m_rows;
};

namespace {

// A line field that reports when it gains and loses the keyboard focus.
class FocusField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    std::function<void()> onFocusIn;
    std::function<void()> onFocusOut;

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        QLineEdit::focusInEvent(event);
        if (onFocusIn)
            onFocusIn();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QLineEdit::focusOutEvent(event);
        if (onFocusOut)
            onFocusOut();
    }
};

QListWidget *suggestionList(QWidget *parent, const QString &name)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(name);
    list->setFocusPolicy(Qt::NoFocus);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setStyleSheet(QStringLiteral("QListWidget { background: white; border: 1px solid #E0D8D0; border-radius: 10px; }"
                                       "QListWidget::item { padding: 6px; border-bottom: 1px solid #F0EBE6; color: #2C2520; }"
                                       "QListWidget::item:hover, QListWidget::item:selected { background: #F7F1EB; color: #2C2520; }"));
    list->hide();
    return list;
}

void fillList(QListWidget *list, const QStringList &rows)
{
    list->clear();
    list->addItems(rows);
    int height = 2 * list->frameWidth() + 4;
    for (int i = 0; i < qMin(int(rows.size()), 5); ++i)
        height += list->sizeHintForRow(i);
    list->setFixedHeight(height);
}

// When a row is clicked, `onChosen` runs from the event loop with its index, so the list may be
// refilled without pulling the row from under the click.
void onRowChosen(QListWidget *list, QObject *context, std::function<void(int)> onChosen)
{
    QObject::connect(list, &QListWidget::itemClicked, context, [list, context, onChosen](QListWidgetItem *row) {
        const int index = list->row(row);
        QTimer::singleShot(0, context, [onChosen, index] { onChosen(index); });
    });
}

// The suggestion list of `field`, shown while the field has the focus and the list has rows.
QListWidget *attachSuggestions(FocusField *field, const QString &name, QObject *context,
                               std::function<void(int)> onChosen)
{
    QListWidget *list = suggestionList(nullptr, name);
    SuggestionKeys::attach(field, list);
    field->onFocusIn = [list] { list->setVisible(list->count() > 0); };
    field->onFocusOut = [list] { list->hide(); };
    onRowChosen(list, context, std::move(onChosen));
    return list;
}

} // namespace

// What the editor opens with: the tax settings (which never fail the start) and, to edit, the
// bill with its own supplier, its lines' items and the suppliers of its supplier's name (what
// an unlinked bill links to on save); never the whole catalogue or directory.
struct PurchaseBillScreen::Opening {
    QList<Item> items;
    QList<Supplier> suppliers;
    Attempt<TaxSetup> tax;
    std::optional<PurchaseBillBundle> bundle;
    std::optional<Supplier> linked;

    static QCoro::Task<Opening> read(std::optional<qint64> billId)
    {
        QCoro::Task<Attempt<TaxSetup>> tax = attempt(TaxSetupService::read());
        Opening opening;
        opening.tax = co_await std::move(tax);
        if (!billId)
            co_return opening;
        opening.bundle = co_await PurchaseBillService::getPurchaseBillBundle(*billId);
        if (!opening.bundle)
            co_return opening;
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
    _makeSearches();
    _buildForm();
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
    return NumberText::quantity(quantity);
}

QString PurchaseBillScreen::_formatPrice(double price)
{
    if (price == std::floor(price) && std::abs(price) < 1e15)
        return QString::number(qint64(price));
    return QString::number(price, 'f', 2);
}

// ---- loading ----


// ---- loading ----

void PurchaseBillScreen::_load()
{
    m_frame->load([id = m_billId] { return Opening::read(id); }, [this](const Opening &opening) { _fill(opening); });
}

void PurchaseBillScreen::_fill(const Opening &opening)
{
    m_items = opening.items;
    m_suppliers = opening.suppliers;
    m_itemSuggestions.clear();
    m_supplierSuggestions.clear();
    m_taxLoadFailed = !opening.tax;
    m_taxSwitch = opening.tax && opening.tax->enabled;
    m_draft.businessState = opening.tax ? opening.tax->state : QString();
    // With the switch off no template applies: a line added to a stored GST bill stays untaxed.
    m_draft.taxRates = m_taxSwitch ? opening.tax->rates : QList<TaxRate>();
    m_draft.taxEnabled = m_taxSwitch;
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
        m_draft.gstBill = m_draft.taxEnabled && storedGst;
        m_typeChosen = true;
        m_draft.claimInputTaxCredit = m_draft.taxEnabled && bill.blockedTaxAmount <= 0.0001;
        m_suppressSupplierSearch = true;
        m_billNumber->setText(bill.billNumber);
        m_supplierName->setText(bill.supplierNameSnapshot);
        m_supplierPhone->setText(bill.supplierPhoneSnapshot);
        m_supplierAddress->setPlainText(bill.supplierAddressSnapshot);
        m_taxId->setText(bill.supplierTaxIdSnapshot);
        m_notes->setPlainText(bill.notes);
        m_suppressSupplierSearch = false;
    }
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

QString PurchaseBillScreen::_formText() const
{
    using UnsavedChanges::textOf;
    QStringList parts{textOf(m_billNumber), textOf(m_supplierName), textOf(m_supplierPhone), textOf(m_taxId),
                      textOf(m_supplierAddress), textOf(m_notes), m_draft.supplierState, m_paymentMode,
                      m_linked && m_linked->id ? QString::number(*m_linked->id) : QString(),
                      QString::number(int(m_typeChosen)) + QString::number(int(m_draft.gstBill))
                          + QString::number(int(m_draft.claimInputTaxCredit))};
    for (const PurchaseDraftItem &line : m_draft.lines)
        parts << QStringLiteral("%1|%2|%3|%4")
                     .arg(line.item.id ? QString::number(*line.item.id) : line.item.name)
                     .arg(line.quantity, 0, 'g', 17)
                     .arg(line.unitPrice, 0, 'g', 17)
                     .arg(line.pricingMode);
    return parts.join(QChar(0x1F));
}


// ---- searches ----

void PurchaseBillScreen::_onSupplierSearchChanged()
{
    if (m_suppressSupplierSearch)
        return;
    const QString query = m_supplierName->text().trimmed();
    if (query.isEmpty()) {
        m_supplierSearch->dismiss();
        m_linked.reset();
        _refreshForm();
        return;
    }
    // Typing breaks the link.
    if (m_linked) {
        m_linked.reset();
        _refreshForm();
    }
    m_supplierSearch->search(query);
}

void PurchaseBillScreen::_makeSearches()
{
    m_supplierSearch = new RecordSearch<Supplier>(m_frame->runner(), this,
                                                  [this](const QList<Supplier> &found) { _showSupplierSuggestions(found); });
    m_supplierSearch->setSource({searchPauseMs,
                                 [](QString query) -> QCoro::Task<QList<Supplier>> {
                                     auto searching = SupplierService::getSuppliersPaginated(10, 0, query);
                                     co_return (co_await std::move(searching)).data;
                                 },
                                 [](const QString &query) { return RecentPicks<Supplier>::matching(query, 6); },
                                 QStringLiteral("Could not search suppliers (%1). Showing recent suppliers.")});
    m_itemSearcher = new RecordSearch<Item>(m_frame->runner(), this,
                                            [this](const QList<Item> &found) { _showItemSuggestions(found); });
    m_itemSearcher->setSource({searchPauseMs,
                               [](QString query) -> QCoro::Task<QList<Item>> {
                                   auto searching = ItemService::getItemsPaginated(10, query, 0);
                                   co_return (co_await std::move(searching)).items;
                               },
                               [](const QString &query) { return RecentPicks<Item>::matching(query, 6); },
                               QStringLiteral("Could not search items (%1). Showing recently used items.")});
}

void PurchaseBillScreen::_showSupplierSuggestions(QList<Supplier> suppliers)
{
    m_supplierSuggestions = suppliers;
    QStringList rows;
    for (const Supplier &supplier : suppliers) {
        QStringList parts{supplier.name};
        for (const QString &part : {supplier.phone, supplier.email, supplier.state})
            if (!part.trimmed().isEmpty())
                parts.append(part.trimmed());
        if (!supplier.gstNumber.trimmed().isEmpty())
            parts.append(QStringLiteral("GST: ") + supplier.gstNumber.trimmed());
        rows.append(parts.join(QStringLiteral("\n")));
    }
    if (!m_supplierList || !m_supplierName)
        return;
    fillList(m_supplierList, rows);
    m_supplierList->setVisible(!rows.isEmpty() && m_supplierName->hasFocus());
}

void PurchaseBillScreen::_selectSupplier(const Supplier &supplier)
{
    m_suppressSupplierSearch = true;
    m_supplierSearch->cancel();
    m_supplierName->setText(supplier.name);
    m_supplierPhone->setText(supplier.phone);
    m_supplierAddress->setPlainText(supplier.address);
    m_taxId->setText(supplier.gstNumber);
    m_linked = supplier;
    RecentPicks<Supplier>::remember(supplier);
    const QString state = supplier.state.trimmed();
    m_draft.supplierState = IndianStates::all().contains(state) ? state : QString();
    _showSupplierSuggestions({});
    m_suppressSupplierSearch = false;
    m_supplierName->clearFocus();
    _refreshForm();
    _refreshSummary();
}


void PurchaseBillScreen::_onSearchChanged()
{
    m_itemSearcher->search(m_itemSearch->text().trimmed());
}

void PurchaseBillScreen::_showItemSuggestions(QList<Item> items)
{
    m_itemSuggestions = items;
    QStringList rows;
    for (const Item &item : items)
        rows.append(item.name + QStringLiteral("\nSKU: ") + (item.sku.isEmpty() ? QStringLiteral("—") : item.sku)
                    + QStringLiteral("  ·  Unit: ") + item.unitOfMeasure + QStringLiteral("  ·  Current Stock: ")
                    + _formatQty(item.stock) + QLatin1Char(' ') + item.unitOfMeasure);
    if (!m_itemList || !m_itemSearch)
        return;
    fillList(m_itemList, rows);
    m_itemList->setVisible(!rows.isEmpty() && m_itemSearch->hasFocus());
}

void PurchaseBillScreen::_addItemToBill(const Item &item)
{
    m_itemSearcher->cancel();
    m_draft.addItem(item);
    RecentPicks<Item>::remember(item);
    if (m_itemSearch) {
        m_itemSearch->clear();
        _showItemSuggestions({});
        m_itemSearch->clearFocus();
    }
    _rebuildLines();
    _refreshSummary();
}


QCoro::Task<void> PurchaseBillScreen::_scanAndAddItem()
{
    auto scanning = m_frame->runner()->load([] { return Navigator::push(new BarcodeScannerScreen); },
                                            [this](const QVariant &result) {
                                                if (result.isValid() && !result.toString().isNull())
                                                    _addScanned(result.toString());
                                            });
    co_await std::move(scanning);
}

QCoro::Task<void> PurchaseBillScreen::_addScanned(QString code)
{
    // The server finds the code among every item.
    auto finding = m_frame->runner()->load([code] { return ItemService::getItemsNamed(code); },
                                           [this, code](const QList<Item> &found) {
                                               const QString wanted = code.trimmed().toLower();
                                               for (const Item &item : found) {
                                                   if (item.barcodeValue.trimmed().toLower() == wanted) {
                                                       _addItemToBill(item);
                                                       return;
                                                   }
                                               }
                                               m_frame->say(QStringLiteral("No item found for scanned barcode/QR"));
                                           });
    // Answered only while the screen is open.
    const std::optional<QString> failure = co_await std::move(finding);
    if (failure)
        m_frame->say(QStringLiteral("Could not look up the scanned code: ") + *failure);
}

// ---- the bill type ----

void PurchaseBillScreen::_chooseBillType(bool gst)
{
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


// ---- saving ----

QString PurchaseBillScreen::_saveRefusal() const
{
    if (m_draft.lines.isEmpty())
        return QStringLiteral("Please add at least one item");
    // Saving now could write the bill's tax and credit from settings we could not read: an edited
    // bill's rewritten, a new one's left out (it reads as a shop without tax).
    if (m_taxLoadFailed)
        return isEditing() ? QStringLiteral("Tax settings could not be loaded. Go back and open this bill again before saving.")
                           : QStringLiteral("Tax settings could not be loaded. Go back and open the editor again before saving.");
    if (isEditing() && !m_stored)
        return QStringLiteral("This purchase bill no longer exists");
    if (m_supplierName->text().trimmed().isEmpty())
        return QStringLiteral("Supplier name is required");
    if (m_draft.isGstBill() && m_draft.supplierState.trimmed().isEmpty())
        return QStringLiteral("Supplier state is required for GST purchase bills");
    return {};
}

PurchaseBill PurchaseBillScreen::_header() const
{
    const QString name = m_supplierName->text().trimmed();
    std::optional<Supplier> linked = m_linked;
    // An edited bill links a supplier typed by its exact name: among those found for its stored
    // name, or among the last suggestions for what was typed.
    if (!linked && isEditing()) {
        for (const QList<Supplier> *known : {&m_suppliers, &m_supplierSuggestions})
            for (const Supplier &supplier : *known)
                if (!linked && supplier.name.trimmed().toLower() == name.toLower())
                    linked = supplier;
    }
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
    header.supplierStateSnapshot = m_draft.supplierState.trimmed();
    header.purchaseBillType = m_draft.isGstBill() ? PurchaseBillType::gst : PurchaseBillType::nonGst;
    header.paymentMode = m_paymentMode;
    header.notes = m_notes->toPlainText().trimmed();
    return m_draft.withTotals(header);
}

QCoro::Task<void> PurchaseBillScreen::_savePurchaseBill()
{
    if (isSaving())
        co_return;
    if (const QString refusal = _saveRefusal(); !refusal.isEmpty()) {
        m_frame->say(refusal);
        co_return;
    }
    const PurchaseBill header = _header();
    const QList<PurchaseBillLine> lines = m_draft.toLines();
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
        co_return QString();
    };
    auto saving = m_frame->runner()->run(
        std::move(store),
        [this, done] {
            // Said before the editor leaves, so the message shows over the screen it returns to.
            m_frame->say(done);
            m_frame->markClean();
            Navigator::pop(this, true);
        });
    co_await std::move(saving);
}

// ---- drawing ----

void PurchaseBillScreen::_buildForm()
{
    _buildTypeSection();
    QVBoxLayout *layout = FormFields::addGroup(m_frame->body(), &m_form);
    m_form->setObjectName(QStringLiteral("purchaseForm"));
    layout->setSpacing(16);
    _buildDetailsSection(layout);
    _buildItemSections(layout);
    QVBoxLayout *summary = m_frame->addSection(QStringLiteral("Summary"), layout);
    summary->parentWidget()->setObjectName(QStringLiteral("summaryCard"));
    m_summary = new QVBoxLayout;
    m_summary->setContentsMargins(0, 0, 0, 0);
    summary->addLayout(m_summary);
    m_frame->addSaveButton(isEditing() ? QStringLiteral("Update Purchase Bill") : QStringLiteral("Save Purchase Bill"), {},
                           [this] { _savePurchaseBill(); }, layout);
    connect(m_supplierName, &QLineEdit::textChanged, this, [this] { _onSupplierSearchChanged(); });
    connect(m_itemSearch, &QLineEdit::textChanged, this, [this] { _onSearchChanged(); });
}

// The bill type: its choice, or the chosen type (drawn by _refreshTypeSection).
void PurchaseBillScreen::_buildTypeSection()
{
    FormFields::addGroup(m_frame->body(), &m_typeSection);
    m_typeSection->setObjectName(QStringLiteral("billTypeSection"));
    m_chooseHint = FormFields::note(QStringLiteral("Select GST Bill or Non-GST Bill to reveal the full purchase form."),
                                    QStringLiteral("chooseTypeHint"));
    m_frame->body()->addWidget(m_chooseHint);
}

void PurchaseBillScreen::_buildDetailsSection(QVBoxLayout *form)
{
    QVBoxLayout *details = m_frame->addSection(QStringLiteral("Purchase Bill Details"), form);
    m_billNumber = FormFields::addLine(details, QStringLiteral("billNumberField"), QStringLiteral("Bill Number"),
                                       isEditing() ? QStringLiteral("Bill number") : QStringLiteral("Auto-assigned on save"));
    // A bill keeps the number it was given: an edited one shows it, and nothing here changes it.
    m_billNumber->setReadOnly(true);
    if (!isEditing())
        m_billNumber->setText(QStringLiteral("Auto"));
    _buildSupplierFields(details);
    _buildPaymentFields(details);
    m_notes = FormFields::addText(details, QStringLiteral("notesField"), QStringLiteral("Notes"),
                                  QStringLiteral("Enter notes if needed"));
}

void PurchaseBillScreen::_buildSupplierFields(QVBoxLayout *details)
{
    details->addWidget(FormFields::fieldLabel(QStringLiteral("Supplier Name")));
    auto *supplierField = new FocusField;
    m_supplierName = supplierField;
    m_supplierName->setObjectName(QStringLiteral("supplierNameField"));
    m_supplierName->setAccessibleName(QStringLiteral("Supplier Name"));
    m_supplierName->setPlaceholderText(QStringLiteral("Enter or search supplier name"));
    details->addWidget(m_supplierName);
    m_supplierList = attachSuggestions(supplierField, QStringLiteral("supplierSuggestions"), this, [this](int index) {
        if (index >= 0 && index < m_supplierSuggestions.size())
            _selectSupplier(m_supplierSuggestions[index]);
    });
    details->addWidget(m_supplierList);
    m_linkedText = new QLabel(QStringLiteral("Selected supplier linked successfully."));
    m_linkedText->setObjectName(QStringLiteral("linkedText"));
    AppStyle::mark(m_linkedText, AppStyle::Success);
    details->addWidget(m_linkedText);
    m_supplierPhone = FormFields::addLine(details, QStringLiteral("supplierPhoneField"), QStringLiteral("Supplier Phone"),
                                          QStringLiteral("Enter supplier phone"));
    m_supplierAddress = FormFields::addText(details, QStringLiteral("supplierAddressField"),
                                            QStringLiteral("Supplier Address"), QStringLiteral("Enter supplier address"));
    m_stateLabel = FormFields::fieldLabel(QStringLiteral("Supplier State"));
    details->addWidget(m_stateLabel);
    m_state = new QComboBox;
    m_state->setObjectName(QStringLiteral("supplierStateBox"));
    m_state->setAccessibleName(QStringLiteral("Supplier State"));
    m_state->setPlaceholderText(QStringLiteral("Select supplier state"));
    m_state->addItems(IndianStates::all());
    connect(m_state, &QComboBox::activated, this, [this](int index) {
        m_draft.supplierState = IndianStates::all().value(index);
        _refreshForm();
        _refreshSummary();
    });
    details->addWidget(m_state);
    QVBoxLayout *taxId = FormFields::addGroup(details, &m_taxIdSection);
    m_taxId = FormFields::addLine(taxId, QStringLiteral("supplierTaxIdField"), QStringLiteral("Supplier GST / Tax ID"),
                                  QStringLiteral("Enter supplier GST or tax ID"));
}

void PurchaseBillScreen::_buildPaymentFields(QVBoxLayout *details)
{
    m_mode = FormFields::addPicker(details, QStringLiteral("paymentModeBox"), QStringLiteral("Payment Mode"),
                                   {{QStringLiteral("Cash"), QStringLiteral("cash")},
                                    {QStringLiteral("Bank / UPI"), QStringLiteral("bank")},
                                    {QStringLiteral("Credit"), QStringLiteral("credit")}});
    m_mode->setEnabled(!isEditing());
    connect(m_mode, &QComboBox::activated, this, [this](int index) {
        const QString value = m_mode->itemData(index).toString();
        m_paymentMode = value.isEmpty() ? QStringLiteral("cash") : value;
        _refreshForm();
        _refreshSummary();
    });
    m_modeLine = FormFields::note({}, QStringLiteral("paymentModeLine"));
    details->addWidget(m_modeLine);
    m_itcSection = new QWidget;
    auto *itc = new QVBoxLayout(m_itcSection);
    itc->setContentsMargins(0, 4, 0, 4);
    m_itcSwitch = FormFields::addToggle(itc, QStringLiteral("itcSwitch"), QStringLiteral("Claim Input Tax Credit"));
    m_itcText = m_itcSection->findChild<QLabel *>(QStringLiteral("itcSwitchLine"));
    m_itcText->setObjectName(QStringLiteral("itcText"));
    m_itcText->show();
    connect(m_itcSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_draft.claimInputTaxCredit == on)
            return;
        m_draft.claimInputTaxCredit = on;
        _refreshForm();
        _rebuildLines();
        _refreshSummary();
    });
    details->addWidget(m_itcSection);
}

// Adding items by search or scan, and the lines added.
void PurchaseBillScreen::_buildItemSections(QVBoxLayout *form)
{
    QVBoxLayout *adding = m_frame->addSection(QStringLiteral("Add Items"), form);
    auto *searchField = new FocusField;
    m_itemSearch = searchField;
    m_itemSearch->setObjectName(QStringLiteral("itemSearchField"));
    QHBoxLayout *searchRow = FormFields::addRow(adding, QStringLiteral("Search Item"), m_itemSearch);
    m_itemSearch->setPlaceholderText(QStringLiteral("Search by item name, SKU, barcode, category"));
    searchRow->addWidget(m_itemSearch, 1);
    QPushButton *scan =
        IconButton::glyphButton(AppGlyphs::grid, QStringLiteral("scanButton"), QStringLiteral("Scan Barcode / QR"), 40);
    AppStyle::mark(scan, AppStyle::OutlinedButton);
    connect(scan, &QPushButton::clicked, this, [this] { _scanAndAddItem(); });
    searchRow->addWidget(scan);
    m_itemList = attachSuggestions(searchField, QStringLiteral("itemSuggestions"), this, [this](int index) {
        if (index >= 0 && index < m_itemSuggestions.size())
            _addItemToBill(m_itemSuggestions[index]);
    });
    adding->addWidget(m_itemList);

    QVBoxLayout *lines = m_frame->addSection(QStringLiteral("Purchase Items"), form);
    m_lines = new QVBoxLayout;
    m_lines->setContentsMargins(0, 0, 0, 0);
    m_lines->setSpacing(10);
    lines->addLayout(m_lines);
}

void PurchaseBillScreen::_refreshTypeSection()
{
    if (!m_typeSection)
        return;
    auto *layout = static_cast<QVBoxLayout *>(m_typeSection->layout());
    UiParts::clear(layout);
    m_typeSection->setVisible(m_draft.taxEnabled);
    if (!m_draft.taxEnabled) {
        m_chooseHint->hide();
        m_form->show();
        return;
    }
    layout->addWidget(new SectionHeader(QStringLiteral("Bill Type"), m_typeSection));
    const QString gstLine = QStringLiteral("Tax-aware purchase billing with ITC support.");
    const QString plainLine = QStringLiteral("Simple purchase bill without tax or ITC.");
    if (m_typeChosen || isEditing()) {
        QFrame *banner = UiParts::card(m_typeSection);
        banner->setObjectName(QStringLiteral("billTypeBanner"));
        auto *row = new QHBoxLayout;
        auto *texts = new QVBoxLayout;
        QLabel *title = UiParts::text(m_draft.gstBill ? QStringLiteral("GST Bill") : QStringLiteral("Non-GST Bill"), banner, 11, true);
        title->setObjectName(QStringLiteral("billTypeTitle"));
        texts->addWidget(title);
        texts->addWidget(UiParts::muted(m_draft.gstBill ? gstLine : plainLine, banner));
        row->addLayout(texts, 1);
        if (!isEditing()) {
            auto *change = new QPushButton(QStringLiteral("Change"), banner);
            change->setObjectName(QStringLiteral("changeTypeButton"));
            AppStyle::mark(change, AppStyle::OutlinedButton);
            connect(change, &QPushButton::clicked, this, [this] {
                m_typeChosen = false;
                m_draft.gstBill = true;
                m_draft.claimInputTaxCredit = true;
                _refreshTypeSection();
                _refreshForm();
                _rebuildLines();
                _refreshSummary();
            });
            row->addWidget(change);
        }
        static_cast<QVBoxLayout *>(banner->layout())->addLayout(row);
        layout->addWidget(banner);
    } else {
        layout->addWidget(UiParts::muted(QStringLiteral("Choose bill type to continue."), m_typeSection));
        auto *choices = new QHBoxLayout;
        choices->addWidget(PurchaseUi::choiceTile(m_typeSection, QStringLiteral("gstBillChoice"), QStringLiteral("GST Bill"),
                                                  gstLine, [this] { _chooseBillType(true); }));
        choices->addWidget(PurchaseUi::choiceTile(m_typeSection, QStringLiteral("nonGstBillChoice"),
                                                  QStringLiteral("Non-GST Bill"), plainLine, [this] { _chooseBillType(false); }));
        layout->addLayout(choices);
    }
    const bool hidden = !m_typeChosen && !isEditing();
    m_chooseHint->setVisible(hidden);
    m_form->setVisible(!hidden);
}


QString PurchaseBillScreen::_itcLine() const
{
    if (!m_draft.isGstBill())
        return QStringLiteral("Disabled for non-GST purchase bills because no input tax credit is available.");
    if (!m_draft.canApplyGstSplit())
        return QStringLiteral("Select supplier state to split ITC between CGST/SGST or IGST.");
    if (!m_draft.claimInputTaxCredit)
        return QStringLiteral("Purchase tax will be treated as blocked or non-claimable tax.");
    return m_draft.isSameStatePurchase() ? QStringLiteral("Same state purchase: ITC will go to Input CGST + Input SGST.")
                                         : QStringLiteral("Different state purchase: ITC will go to Input IGST.");
}

void PurchaseBillScreen::_refreshForm()
{
    if (!m_form)
        return;
    m_linkedText->setVisible(m_linked.has_value());
    const bool required = m_draft.isGstBill();
    m_stateLabel->setText(required ? QStringLiteral("Supplier State <span style='color:#C62828'>*</span>")
                                   : QStringLiteral("Supplier State"));
    const int stateIndex = IndianStates::all().indexOf(m_draft.supplierState.trimmed());
    m_state->setCurrentIndex(stateIndex);
    m_taxIdSection->setVisible(m_draft.taxEnabled);
    m_modeLine->setText(isEditing() ? QStringLiteral("Payment mode cannot be changed while editing an existing purchase bill.")
                                    : _paymentModeDescription(m_paymentMode));
    m_itcSection->setVisible(m_draft.taxEnabled);
    m_itcSwitch->setEnabled(m_draft.isGstBill());
    if (m_itcSwitch->isChecked() != m_draft.claimInputTaxCredit)
        m_itcSwitch->setChecked(m_draft.claimInputTaxCredit);
    m_itcText->setText(_itcLine());
}

void PurchaseBillScreen::_rebuildLines()
{
    if (!m_lines)
        return;
    UiParts::clear(m_lines);
    m_lineViews.clear();
    QWidget *host = m_lines->parentWidget();
    if (m_draft.lines.isEmpty()) {
        QLabel *empty = UiParts::muted(QStringLiteral("No items added yet"), host);
        empty->setObjectName(QStringLiteral("noItemsText"));
        m_lines->addWidget(empty);
        return;
    }
    for (int i = 0; i < m_draft.lines.size(); ++i) {
        auto *card = new PurchaseLineCard(host);
        _addLineHead(card, i);
        QLineEdit *price = _addPriceRow(card, i);
        if (m_draft.isGstBill())
            _addPricingModeRow(card, i);
        const auto [quantity, total] = _addQuantityRow(card, i);
        m_lineViews.append({quantity, price, total});
        m_lines->addWidget(card);
        _syncLine(i);
    }
}

void PurchaseBillScreen::_addLineHead(PurchaseLineCard *card, int i)
{
    const PurchaseDraftItem &line = m_draft.lines[i];
    auto *head = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    QLabel *name = UiParts::text(line.item.name, card, 11, true);
    name->setObjectName(QStringLiteral("lineName"));
    name->setWordWrap(true);
    texts->addWidget(name);
    // One fact a line, so a narrow card wraps nothing mid-fact.
    const auto fact = [&](const QString &objectName, const QString &text) {
        QLabel *label = UiParts::muted(text, card);
        label->setObjectName(objectName);
        label->setWordWrap(true);
        texts->addWidget(label);
    };
    fact(QStringLiteral("lineSku"), QStringLiteral("SKU: ") + (line.item.sku.isEmpty() ? QStringLiteral("—") : line.item.sku));
    fact(QStringLiteral("lineUnit"), QStringLiteral("Unit: ") + line.item.unitOfMeasure);
    fact(QStringLiteral("lineStock"), QStringLiteral("Current Stock: ") + _formatQty(line.item.stock) + QLatin1Char(' ')
                                          + line.item.unitOfMeasure);
    if (m_draft.taxEnabled) {
        QString tax = QStringLiteral("Tax: ") + m_draft.taxLabel(line);
        if (m_draft.effectiveTaxRate(line) > 0)
            tax += QStringLiteral(" | ") + (m_draft.isExclusive(line) ? QStringLiteral("Exclusive") : QStringLiteral("Inclusive"));
        fact(QStringLiteral("lineTax"), tax);
    }
    head->addLayout(texts, 1);
    QPushButton *remove =
        IconButton::glyphButton(QStringLiteral("🗑"), QStringLiteral("removeLineButton"), QStringLiteral("Remove"), 36, card);
    remove->setStyleSheet(QStringLiteral("QPushButton { border: none; font-size: 16px; color: #C0392B; }"));
    connect(remove, &QPushButton::clicked, this, [this, i] {
        m_draft.removeLine(i);
        QTimer::singleShot(0, this, [this] {
            _rebuildLines();
            _refreshSummary();
        });
    });
    head->addWidget(remove, 0, Qt::AlignTop);
    card->column()->addLayout(head);
}

QLineEdit *PurchaseBillScreen::_addPriceRow(PurchaseLineCard *card, int i)
{
    const PurchaseDraftItem &line = m_draft.lines[i];
    QBoxLayout *priceRow = card->switchingRow();
    QLabel *priceLabel = FormFields::fieldLabel(QStringLiteral("Purchase Rate"));
    priceLabel->setObjectName(QStringLiteral("priceLabel"));
    priceRow->addWidget(priceLabel);
    auto *priceControls = new QHBoxLayout;
    priceControls->addWidget(UiParts::text(QStringLiteral("₹ "), card, 10, true));
    auto *price = new QLineEdit(card);
    price->setObjectName(QStringLiteral("priceField"));
    price->setAccessibleName(QStringLiteral("Rate of ") + line.item.name);
    NumberField::attach(price, price->accessibleName(), TypedNumber::Kind::Money);
    price->setPlaceholderText(QStringLiteral("Enter rate"));
    price->setMaximumWidth(160);
    priceControls->addWidget(price);
    priceControls->addStretch();
    priceRow->addLayout(priceControls, 1);
    card->column()->addLayout(priceRow);
    // The line takes each figure the field shows as it is typed.
    NumberField::follow(price, {NumberField::Need::Number,
                                [this, i](double value) {
                                    m_draft.updateUnitPrice(i, value);
                                    _syncLine(i);
                                    _refreshSummary();
                                },
                                &PurchaseBillScreen::_formatPrice});
    NumberField::show(price, line.unitPrice, true);
    return price;
}

void PurchaseBillScreen::_addPricingModeRow(PurchaseLineCard *card, int i)
{
    QBoxLayout *modeRow = card->switchingRow();
    QLabel *modeLabel = FormFields::fieldLabel(QStringLiteral("Price Type"));
    modeLabel->setObjectName(QStringLiteral("priceTypeLabel"));
    modeRow->addWidget(modeLabel);
    auto *modeOptions = new QHBoxLayout;
    const bool exclusive = m_draft.effectivePricingMode(m_draft.lines[i]).trimmed().toLower() == QLatin1String("exclusive");
    for (const auto &[label, value] : {std::pair{QStringLiteral("Inclusive"), QStringLiteral("inclusive")},
                                       std::pair{QStringLiteral("Exclusive"), QStringLiteral("exclusive")}}) {
        auto *option = new QPushButton(label, card);
        option->setObjectName(QStringLiteral("pricing:") + value);
        option->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #D8CFC6; border-radius: 8px; padding: 6px 12px; background: white; }"
                                             "QPushButton:checked { background: #8B5E3C; color: white; }"));
        HeldChoice::hold(option, (value == QLatin1String("exclusive")) == exclusive, [this, i, value](bool) {
            m_draft.updatePricingMode(i, value);
            QTimer::singleShot(0, this, [this] {
                _rebuildLines();
                _refreshSummary();
            });
        });
        modeOptions->addWidget(option);
    }
    modeOptions->addStretch();
    modeRow->addLayout(modeOptions, 1);
    card->column()->addLayout(modeRow);
}

std::pair<QLineEdit *, QLabel *> PurchaseBillScreen::_addQuantityRow(PurchaseLineCard *card, int i)
{
    const PurchaseDraftItem &line = m_draft.lines[i];
    QBoxLayout *qtyLine = card->switchingRow();
    auto *qtyRow = new QHBoxLayout;
    QPushButton *minus = IconButton::glyphButton(QStringLiteral("−"), QStringLiteral("minusButton"), {}, 34, card);
    AppStyle::mark(minus, AppStyle::OutlinedButton);
    auto *quantity = new QLineEdit(card);
    quantity->setObjectName(QStringLiteral("quantityField"));
    quantity->setAccessibleName(QStringLiteral("Quantity of ") + line.item.name);
    NumberField::attach(quantity, quantity->accessibleName());
    quantity->setPlaceholderText(QStringLiteral("Qty"));
    quantity->setAlignment(Qt::AlignCenter);
    quantity->setFixedWidth(90);
    QPushButton *plus = IconButton::glyphButton(QStringLiteral("+"), QStringLiteral("plusButton"), {}, 34, card);
    AppStyle::mark(plus, AppStyle::OutlinedButton);
    qtyRow->addWidget(minus);
    qtyRow->addWidget(quantity);
    qtyRow->addWidget(plus);
    qtyRow->addWidget(UiParts::muted(line.item.unitOfMeasure, card));
    qtyRow->addStretch();
    qtyLine->addLayout(qtyRow, 1);
    QLabel *total = UiParts::text({}, card, 12, true);
    total->setObjectName(QStringLiteral("lineTotal"));
    qtyLine->addWidget(total);
    card->column()->addLayout(qtyLine);
    connect(minus, &QPushButton::clicked, this, [this, i] {
        m_draft.decreaseQty(i);
        _syncLine(i);
        _refreshSummary();
    });
    connect(plus, &QPushButton::clicked, this, [this, i] {
        m_draft.increaseQty(i);
        _syncLine(i);
        _refreshSummary();
    });
    NumberField::follow(quantity, {NumberField::Need::AboveZero,
                                   [this, i](double value) {
                                       m_draft.updateQuantity(i, value);
                                       _syncLine(i);
                                       _refreshSummary();
                                   },
                                   &PurchaseBillScreen::_formatQty});
    NumberField::show(quantity, line.quantity, true);
    return {quantity, total};
}

void PurchaseBillScreen::_syncLine(int index)
{
    if (index < 0 || index >= m_lineViews.size() || index >= m_draft.lines.size())
        return;
    const PurchaseDraftItem &line = m_draft.lines[index];
    const LineView &view = m_lineViews[index];
    NumberField::show(view.quantity, line.quantity);
    view.total->setText(CurrencyFormat::format(m_draft.grossLineTotal(line)));
}

void PurchaseBillScreen::_refreshSummary()
{
    if (!m_summary)
        return;
    UiParts::clear(m_summary);
    QWidget *host = m_summary->parentWidget();
    const auto row = [&](const QString &label, double amount, bool emphasised = false) {
        m_summary->addWidget(PurchaseUi::valueRow(host, label, CurrencyFormat::format(amount),
                                                  QStringLiteral("summary:") + label, emphasised));
    };
    row(QStringLiteral("Subtotal"), m_draft.subtotal());
    if (m_draft.taxEnabled) {
        row(QStringLiteral("Tax"), m_draft.taxTotal());
        if (m_draft.isGstBill() && m_draft.taxTotal() > 0.0001) {
            QString help;
            if (!m_draft.canApplyGstSplit())
                help = QStringLiteral("Select supplier state to see CGST/SGST or IGST split.");
            else if (m_draft.isSameStatePurchase())
                help = QStringLiteral("Same state purchase: tax will be added to Input CGST + Input SGST.");
            else
                help = QStringLiteral("Different state purchase: tax will be added to Input IGST.");
            QLabel *helpLine = UiParts::muted(help, host);
            helpLine->setObjectName(QStringLiteral("splitHelp"));
            m_summary->addWidget(helpLine);
            if (m_draft.canApplyGstSplit()) {
                if (m_draft.isSameStatePurchase()) {
                    row(QStringLiteral("Input CGST"), m_draft.cgstAmount());
                    row(QStringLiteral("Input SGST"), m_draft.sgstAmount());
                } else {
                    row(QStringLiteral("Input IGST"), m_draft.igstAmount());
                }
            }
        }
        row(QStringLiteral("Input Tax Credit"), m_draft.inputTaxCreditTotal());
        row(QStringLiteral("Blocked Tax"), m_draft.blockedTaxTotal());
    }
    m_summary->addWidget(UiParts::divider(host));
    row(QStringLiteral("Grand Total"), m_draft.grandTotal(), true);
    m_summary->addWidget(PurchaseUi::valueRow(host, QStringLiteral("Payment Mode"), PaymentMode::label(m_paymentMode),
                                              QStringLiteral("summary:Payment Mode")));
}
