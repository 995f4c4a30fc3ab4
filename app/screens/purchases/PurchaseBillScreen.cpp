#include "PurchaseBillScreen.h"

#include "PurchaseUi.h"
#include "models/IndianStates.h"
#include "screens/items/BarcodeScannerScreen.h"
#include "widgets/UiParts.h"
#include "services/business/BusinessProfileService.h"
#include "services/business/TaxPrefService.h"
#include "services/business/TaxService.h"
#include "services/items/ItemService.h"
#include "services/parties/SupplierService.h"
#include "services/purchases/PurchaseBillService.h"
#include "utils/CurrencyFormat.h"
#include "utils/ErrorText.h"
#include "utils/NumberText.h"
#include "widgets/AppGlyphs.h"
#include "widgets/IconButton.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/UnsavedChanges.h"
#include "widgets/PrimaryButton.h"
#include "widgets/ScrollPage.h"
#include "widgets/SectionHeader.h"
#include "widgets/ToggleSwitch.h"
#include "widgets/SuggestionKeys.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// A line's card: below 360 wide its labelled rows stack (label over control, the line total
// under the quantity row) instead of running side by side.
class LineCard : public QFrame {
public:
    static constexpr int narrowWidth = 360;
    explicit LineCard(QWidget *parent) : QFrame(parent)
    {
        setObjectName(QStringLiteral("lineCard"));
        setProperty("itemsCard", true);
        setStyleSheet(QStringLiteral(
            "QFrame[itemsCard=\"true\"] { background: #FFFFFF; border: 1px solid #DED9D3; border-radius: 14px; }"));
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

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    return UiParts::text(text, parent, 10, true);
}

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

bool containsFolded(const QString &text, const QString &query)
{
    return text.toLower().contains(query);
}

} // namespace

PurchaseBillScreen::PurchaseBillScreen(std::optional<qint64> billId, QWidget *parent)
    : QWidget(parent), m_billId(billId)
{
    setObjectName(QStringLiteral("purchaseBillScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#purchaseBillScreen { background: #F5F3F0; }") + UiParts::fieldStyle());
    m_supplierTimer.setSingleShot(true);
    m_supplierTimer.setInterval(searchPauseMs);
    m_itemTimer.setSingleShot(true);
    m_itemTimer.setInterval(searchPauseMs);
    connect(&m_supplierTimer, &QTimer::timeout, this, [this] {
        if (m_supplierName)
            _runSupplierSearch(m_supplierName->text().trimmed());
    });
    connect(&m_itemTimer, &QTimer::timeout, this, [this] {
        if (m_itemSearch)
            _runItemSearch(m_itemSearch->text().trimmed());
    });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(UiParts::appBar(this, isEditing() ? QStringLiteral("Edit Purchase Bill") : QStringLiteral("Add Purchase Bill"),
                                     [this] { UnsavedChanges::leave(this); }));
    UnsavedChanges::guard(this, [this] { return _formText(); });
    auto *host = new QWidget(this);
    m_body = new QVBoxLayout(host);
    m_body->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(host, 1);
    _redraw();
    _initializeScreen();
}

QString PurchaseBillScreen::_paymentModeLabel(const QString &mode)
{
    if (mode == QLatin1String("bank"))
        return QStringLiteral("Bank / UPI");
    if (mode == QLatin1String("credit"))
        return QStringLiteral("Credit");
    return QStringLiteral("Cash");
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

QCoro::Task<void> PurchaseBillScreen::_initializeScreen()
{
    QPointer<PurchaseBillScreen> self(this);
    m_loading = true;
    m_loadError.reset();
    _redraw();
    // Side by side; the tax settings never fail the start. Each is awaited to its end before
    // the first failure, if any, is shown.
    auto items = _loadItems();
    auto suppliers = _loadSuppliers();
    auto taxes = _loadTaxRates();
    std::exception_ptr failure;
    try {
        co_await items;
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await suppliers;
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    co_await taxes;
    if (!self)
        co_return;
    try {
        if (failure)
            std::rethrow_exception(failure);
        m_draft.taxEnabled = m_taxSwitch;
        if (!isEditing()) {
            if (!m_taxSwitch) {
                m_draft.gstBill = false;
                m_typeChosen = true;
                m_draft.claimInputTaxCredit = false;
            }
        } else {
            co_await _loadExistingPurchaseBillForEdit();
            if (!self)
                co_return;
        }
        m_loading = false;
    } catch (...) {
        if (!self)
            co_return;
        m_loadError = ErrorText::forDisplay(std::current_exception());
        m_loading = false;
    }
    _redraw();
    UnsavedChanges::markClean(this);
    // The stored name counts as typed: its search offers the directory's matches, and the
    // linked supplier stays linked.
    if (m_stored && m_supplierName && !m_supplierName->text().trimmed().isEmpty())
        m_supplierTimer.start();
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

QCoro::Task<void> PurchaseBillScreen::_loadItems()
{
    QPointer<PurchaseBillScreen> self(this);
    const QList<Item> items = co_await ItemService::getItems();
    if (!self)
        co_return;
    m_items = items;
    m_itemSuggestions.clear();
}

QCoro::Task<void> PurchaseBillScreen::_loadSuppliers()
{
    QPointer<PurchaseBillScreen> self(this);
    QList<Supplier> suppliers;
    if (isEditing())
        suppliers = co_await SupplierService::getSuppliers();
    if (!self)
        co_return;
    m_suppliers = suppliers;
    m_supplierSuggestions.clear();
}

QCoro::Task<void> PurchaseBillScreen::_loadTaxRates()
{
    QPointer<PurchaseBillScreen> self(this);
    try {
        const bool enabled = co_await TaxPrefService::isTaxEnabled();
        const BusinessProfile profile = co_await BusinessProfileService::getProfile();
        QList<TaxRate> rates;
        if (enabled)
            rates = co_await TaxService::getTaxRates();
        if (!self)
            co_return;
        m_taxSwitch = enabled;
        m_taxLoadFailed = false;
        m_draft.businessState = profile.state.trimmed();
        m_draft.taxRates = rates;
    } catch (...) {
        if (!self)
            co_return;
        m_taxSwitch = false;
        m_taxLoadFailed = true;
        m_draft.businessState.clear();
        m_draft.taxRates.clear();
    }
}

QCoro::Task<void> PurchaseBillScreen::_loadExistingPurchaseBillForEdit()
{
    QPointer<PurchaseBillScreen> self(this);
    const std::optional<PurchaseBillBundle> bundle = co_await PurchaseBillService::getPurchaseBillBundle(*m_billId);
    if (!self || !bundle)
        co_return;
    const PurchaseBill &bill = bundle->bill;
    m_draft.loadStoredLines(bundle->lines, m_items);
    m_linked.reset();
    if (bill.supplierId) {
        for (const Supplier &supplier : m_suppliers)
            if (supplier.id == bill.supplierId) {
                m_linked = supplier;
                break;
            }
        // The bill's own supplier even when archived since: the list holds only the others, and
        // a namesake must not take its place.
        if (!m_linked) {
            const std::optional<Supplier> stored = co_await SupplierService::getSupplierById(*bill.supplierId);
            if (!self)
                co_return;
            m_linked = stored;
        }
    }
    m_stored = bill;
    m_draft.supplierState = bill.supplierStateSnapshot;
    m_paymentMode = bill.paymentMode;
    // A stored GST bill stays one, with its stored tax, also when the switch is off now or could
    // not be read (saving is refused then).
    const bool storedGst = bill.purchaseBillType == PurchaseBillType::gst;
    if (storedGst)
        m_draft.taxEnabled = true;
    m_draft.gstBill = m_draft.taxEnabled && storedGst;
    m_typeChosen = true;
    m_draft.claimInputTaxCredit = m_draft.taxEnabled && bill.blockedTaxAmount <= 0.0001;
}

// ---- searches ----

void PurchaseBillScreen::_onSupplierSearchChanged()
{
    if (m_suppressSupplierSearch)
        return;
    const QString query = m_supplierName->text().trimmed();
    if (query.isEmpty()) {
        m_supplierTimer.stop();
        _showSupplierSuggestions({});
        m_linked.reset();
        _refreshForm();
        return;
    }
    // Typing breaks the link.
    if (m_linked) {
        m_linked.reset();
        _refreshForm();
    }
    m_supplierTimer.start();
}

QCoro::Task<void> PurchaseBillScreen::_runSupplierSearch(QString query)
{
    QPointer<PurchaseBillScreen> self(this);
    QList<Supplier> found;
    try {
        found = (co_await SupplierService::getSuppliersPaginated(10, 0, query)).data;
    } catch (...) {
        if (!self)
            co_return;
        const QString folded = query.toLower();
        found.clear();
        for (const Supplier &supplier : m_suppliers) {
            if (containsFolded(supplier.name, folded) || containsFolded(supplier.phone, folded))
                found.append(supplier);
            if (found.size() == 6)
                break;
        }
    }
    if (self)
        _showSupplierSuggestions(found);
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
    m_supplierTimer.stop();
    m_supplierName->setText(supplier.name);
    m_supplierPhone->setText(supplier.phone);
    m_supplierAddress->setPlainText(supplier.address);
    m_taxId->setText(supplier.gstNumber);
    m_linked = supplier;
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
    const QString query = m_itemSearch->text().trimmed();
    if (query.isEmpty()) {
        m_itemTimer.stop();
        _showItemSuggestions({});
        return;
    }
    m_itemTimer.start();
}

QCoro::Task<void> PurchaseBillScreen::_runItemSearch(QString query)
{
    QPointer<PurchaseBillScreen> self(this);
    QList<Item> found;
    try {
        found = (co_await ItemService::getItemsPaginated(10, query, 0)).items;
    } catch (...) {
        if (!self)
            co_return;
        const QString folded = query.toLower();
        found.clear();
        for (const Item &item : m_items) {
            if (containsFolded(item.name, folded) || containsFolded(item.sku, folded)
                || containsFolded(item.barcodeValue, folded))
                found.append(item);
            if (found.size() == 6)
                break;
        }
    }
    if (self)
        _showItemSuggestions(found);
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
    m_itemTimer.stop();
    m_draft.addItem(item);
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
    QPointer<PurchaseBillScreen> self(this);
    const QVariant result = co_await Navigator::push(new BarcodeScannerScreen);
    if (!self || !result.isValid() || result.toString().isNull())
        co_return;
    const QString code = result.toString().trimmed().toLower();
    for (const Item &item : m_items) {
        if (item.barcodeValue.trimmed().toLower() == code) {
            _addItemToBill(item);
            co_return;
        }
    }
    MessageBar::show(this, QStringLiteral("No item found for scanned barcode/QR"));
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

QCoro::Task<void> PurchaseBillScreen::_savePurchaseBill()
{
    if (m_saving)
        co_return;
    m_saving = true;
    if (m_saveButton)
        m_saveButton->setLoading(true);
    QPointer<PurchaseBillScreen> self(this);
    const auto stop = [this](const QString &message) {
        MessageBar::show(this, message);
        m_saving = false;
        if (m_saveButton)
            m_saveButton->setLoading(false);
    };
    if (m_draft.lines.isEmpty()) {
        stop(QStringLiteral("Please add at least one item"));
        co_return;
    }
    if (isEditing() && m_taxLoadFailed) {
        // Saving now could rewrite the bill's tax and credit from settings we could not read.
        stop(QStringLiteral("Tax settings could not be loaded. Go back and open this bill again before saving."));
        co_return;
    }
    if (isEditing() && !m_stored) {
        stop(QStringLiteral("This purchase bill no longer exists"));
        co_return;
    }
    const QString name = m_supplierName->text().trimmed();
    std::optional<Supplier> linked = m_linked;
    if (!linked && !name.isEmpty()) {
        for (const Supplier &supplier : m_suppliers)
            if (supplier.name.trimmed().toLower() == name.toLower()) {
                linked = supplier;
                break;
            }
    }
    if (name.isEmpty()) {
        stop(QStringLiteral("Supplier name is required"));
        co_return;
    }
    const QString state = m_draft.supplierState.trimmed();
    if (m_draft.isGstBill() && state.isEmpty()) {
        stop(QStringLiteral("Supplier state is required for GST purchase bills"));
        co_return;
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
    header.supplierStateSnapshot = state;
    header.purchaseBillType = m_draft.isGstBill() ? PurchaseBillType::gst : PurchaseBillType::nonGst;
    header.paymentMode = m_paymentMode;
    header.notes = m_notes->toPlainText().trimmed();
    header = m_draft.withTotals(header);
    const QList<PurchaseBillLine> lines = m_draft.toLines();
    try {
        if (isEditing())
            co_await PurchaseBillService::updatePurchaseBill(*m_billId, header, lines);
        else
            co_await PurchaseBillService::createPurchaseBill(header, lines);
        if (!self)
            co_return;
        MessageBar::show(this, isEditing() ? QStringLiteral("Purchase bill updated successfully")
                                           : QStringLiteral("Purchase bill saved successfully"));
        m_saving = false;
        UnsavedChanges::markClean(this);
        Navigator::pop(this, true);
        co_return;
    } catch (...) {
        if (!self)
            co_return;
        stop(ErrorText::forDisplay(std::current_exception()));
    }
}

// ---- drawing ----

void PurchaseBillScreen::_redraw()
{
    UiParts::clear(m_body);
    m_typeSection = nullptr;
    m_form = nullptr;
    m_supplierName = nullptr;
    m_itemSearch = nullptr;
    m_saveButton = nullptr;
    m_lines = nullptr;
    m_summary = nullptr;
    m_lineViews.clear();
    if (m_loading) {
        m_body->addWidget(UiParts::loadingPanel(this));
        return;
    }
    if (m_loadError) {
        m_body->addWidget(PurchaseUi::loadFailure(this, *m_loadError, [this] { _initializeScreen(); },
                                                  [this] { Navigator::pop(this); }));
        return;
    }
    ScrollPage::Options options;
    options.background = QColor(0xF5, 0xF3, 0xF0);
    options.columnMargins = QMargins(20, 16, 20, 24);
    options.spacing = 12;
    options.maxColumnWidth = 820;
    auto *page = new ScrollPage(options, this);
    page->setObjectName(QStringLiteral("purchaseBillPage"));
    QWidget *column = page->column();
    QVBoxLayout *layout = page->columnLayout();

    m_typeSection = new QWidget(column);
    m_typeSection->setObjectName(QStringLiteral("billTypeSection"));
    new QVBoxLayout(m_typeSection);
    m_typeSection->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_typeSection);
    m_chooseHint = UiParts::muted(QStringLiteral("Select GST Bill or Non-GST Bill to reveal the full purchase form."), column);
    m_chooseHint->setObjectName(QStringLiteral("chooseTypeHint"));
    layout->addWidget(m_chooseHint);
    m_form = _buildForm(column);
    layout->addWidget(m_form);
    layout->addStretch();
    m_body->addWidget(page);

    _refreshTypeSection();
    _refreshForm();
    _rebuildLines();
    _refreshSummary();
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
            change->setStyleSheet(UiParts::outlinedButtonStyle());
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

QWidget *PurchaseBillScreen::_buildForm(QWidget *parent)
{
    auto *form = new QWidget(parent);
    form->setObjectName(QStringLiteral("purchaseForm"));
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    layout->addWidget(new SectionHeader(QStringLiteral("Purchase Bill Details"), form));
    layout->addWidget(fieldLabel(QStringLiteral("Bill Number"), form));
    m_billNumber = new QLineEdit(form);
    m_billNumber->setObjectName(QStringLiteral("billNumberField"));
    if (isEditing()) {
        m_billNumber->setPlaceholderText(QStringLiteral("Bill number"));
        m_billNumber->setText(m_stored ? m_stored->billNumber : QString());
    } else {
        m_billNumber->setPlaceholderText(QStringLiteral("Auto-assigned on save"));
        m_billNumber->setText(QStringLiteral("Auto"));
        m_billNumber->setReadOnly(true);
    }
    layout->addWidget(m_billNumber);

    layout->addWidget(fieldLabel(QStringLiteral("Supplier Name"), form));
    auto *supplierField = new FocusField(form);
    m_supplierName = supplierField;
    m_supplierName->setObjectName(QStringLiteral("supplierNameField"));
    m_supplierName->setPlaceholderText(QStringLiteral("Enter or search supplier name"));
    layout->addWidget(m_supplierName);
    m_supplierList = suggestionList(form, QStringLiteral("supplierSuggestions"));
    SuggestionKeys::attach(m_supplierName, m_supplierList);
    layout->addWidget(m_supplierList);
    supplierField->onFocusIn = [this] { m_supplierList->setVisible(m_supplierList->count() > 0); };
    supplierField->onFocusOut = [this] { m_supplierList->hide(); };
    onRowChosen(m_supplierList, this, [this](int index) {
        if (index >= 0 && index < m_supplierSuggestions.size())
            _selectSupplier(m_supplierSuggestions[index]);
    });
    m_linkedText = UiParts::text(QStringLiteral("Selected supplier linked successfully."), form, 9, false, QStringLiteral("#2E7D32"));
    m_linkedText->setObjectName(QStringLiteral("linkedText"));
    layout->addWidget(m_linkedText);

    layout->addWidget(fieldLabel(QStringLiteral("Supplier Phone"), form));
    m_supplierPhone = new QLineEdit(form);
    m_supplierPhone->setObjectName(QStringLiteral("supplierPhoneField"));
    m_supplierPhone->setPlaceholderText(QStringLiteral("Enter supplier phone"));
    layout->addWidget(m_supplierPhone);
    layout->addWidget(fieldLabel(QStringLiteral("Supplier Address"), form));
    m_supplierAddress = new QPlainTextEdit(form);
    m_supplierAddress->setObjectName(QStringLiteral("supplierAddressField"));
    m_supplierAddress->setPlaceholderText(QStringLiteral("Enter supplier address"));
    m_supplierAddress->setFixedHeight(72);
    layout->addWidget(m_supplierAddress);

    m_stateLabel = fieldLabel(QStringLiteral("Supplier State"), form);
    m_stateLabel->setTextFormat(Qt::RichText);
    layout->addWidget(m_stateLabel);
    m_state = new QComboBox(form);
    m_state->setObjectName(QStringLiteral("supplierStateBox"));
    m_state->setPlaceholderText(QStringLiteral("Select supplier state"));
    m_state->addItems(IndianStates::all());
    connect(m_state, &QComboBox::activated, this, [this](int index) {
        m_draft.supplierState = IndianStates::all().value(index);
        _refreshForm();
        _refreshSummary();
    });
    layout->addWidget(m_state);

    m_taxIdSection = new QWidget(form);
    auto *taxIdLayout = new QVBoxLayout(m_taxIdSection);
    taxIdLayout->setContentsMargins(0, 0, 0, 0);
    taxIdLayout->addWidget(fieldLabel(QStringLiteral("Supplier GST / Tax ID"), m_taxIdSection));
    m_taxId = new QLineEdit(m_taxIdSection);
    m_taxId->setObjectName(QStringLiteral("supplierTaxIdField"));
    m_taxId->setPlaceholderText(QStringLiteral("Enter supplier GST or tax ID"));
    taxIdLayout->addWidget(m_taxId);
    layout->addWidget(m_taxIdSection);

    layout->addWidget(fieldLabel(QStringLiteral("Payment Mode"), form));
    m_mode = new QComboBox(form);
    m_mode->setObjectName(QStringLiteral("paymentModeBox"));
    m_mode->addItem(QStringLiteral("Cash"), QStringLiteral("cash"));
    m_mode->addItem(QStringLiteral("Bank / UPI"), QStringLiteral("bank"));
    m_mode->addItem(QStringLiteral("Credit"), QStringLiteral("credit"));
    m_mode->setEnabled(!isEditing());
    connect(m_mode, &QComboBox::activated, this, [this](int index) {
        const QString value = m_mode->itemData(index).toString();
        m_paymentMode = value.isEmpty() ? QStringLiteral("cash") : value;
        _refreshForm();
        _refreshSummary();
    });
    layout->addWidget(m_mode);
    m_modeLine = UiParts::muted({}, form);
    m_modeLine->setObjectName(QStringLiteral("paymentModeLine"));
    layout->addWidget(m_modeLine);

    m_itcSection = new QWidget(form);
    auto *itcRow = new QHBoxLayout(m_itcSection);
    itcRow->setContentsMargins(0, 4, 0, 4);
    auto *itcTexts = new QVBoxLayout;
    itcTexts->addWidget(fieldLabel(QStringLiteral("Claim Input Tax Credit"), m_itcSection));
    m_itcText = UiParts::muted({}, m_itcSection);
    m_itcText->setObjectName(QStringLiteral("itcText"));
    m_itcText->setWordWrap(true);
    itcTexts->addWidget(m_itcText);
    itcRow->addLayout(itcTexts, 1);
    m_itcSwitch = new ToggleSwitch(m_itcSection);
    m_itcSwitch->setObjectName(QStringLiteral("itcSwitch"));
    connect(m_itcSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_draft.claimInputTaxCredit == on)
            return;
        m_draft.claimInputTaxCredit = on;
        _refreshForm();
        _rebuildLines();
        _refreshSummary();
    });
    itcRow->addWidget(m_itcSwitch);
    layout->addWidget(m_itcSection);

    layout->addWidget(fieldLabel(QStringLiteral("Notes"), form));
    m_notes = new QPlainTextEdit(form);
    m_notes->setObjectName(QStringLiteral("notesField"));
    m_notes->setPlaceholderText(QStringLiteral("Enter notes if needed"));
    m_notes->setFixedHeight(72);
    layout->addWidget(m_notes);

    layout->addSpacing(8);
    layout->addWidget(new SectionHeader(QStringLiteral("Add Items"), form));
    layout->addWidget(fieldLabel(QStringLiteral("Search Item"), form));
    auto *searchRow = new QHBoxLayout;
    auto *searchField = new FocusField(form);
    m_itemSearch = searchField;
    m_itemSearch->setObjectName(QStringLiteral("itemSearchField"));
    m_itemSearch->setPlaceholderText(QStringLiteral("Search by item name, SKU, barcode, category"));
    searchRow->addWidget(m_itemSearch, 1);
    auto *scan = new QPushButton(AppGlyphs::grid, form);
    scan->setObjectName(QStringLiteral("scanButton"));
    scan->setToolTip(QStringLiteral("Scan Barcode / QR"));
    scan->setFixedSize(40, 40);
    IconButton::mark(scan);
    scan->setStyleSheet(UiParts::outlinedButtonStyle());
    connect(scan, &QPushButton::clicked, this, [this] { _scanAndAddItem(); });
    searchRow->addWidget(scan);
    layout->addLayout(searchRow);
    m_itemList = suggestionList(form, QStringLiteral("itemSuggestions"));
    SuggestionKeys::attach(searchField, m_itemList);
    layout->addWidget(m_itemList);
    searchField->onFocusIn = [this] { m_itemList->setVisible(m_itemList->count() > 0); };
    searchField->onFocusOut = [this] { m_itemList->hide(); };
    onRowChosen(m_itemList, this, [this](int index) {
        if (index >= 0 && index < m_itemSuggestions.size())
            _addItemToBill(m_itemSuggestions[index]);
    });

    layout->addSpacing(8);
    layout->addWidget(new SectionHeader(QStringLiteral("Purchase Items"), form));
    auto *linesHost = new QWidget(form);
    m_lines = new QVBoxLayout(linesHost);
    m_lines->setContentsMargins(0, 0, 0, 0);
    m_lines->setSpacing(10);
    layout->addWidget(linesHost);

    layout->addSpacing(8);
    layout->addWidget(new SectionHeader(QStringLiteral("Summary"), form));
    QFrame *summary = UiParts::card(form);
    summary->setObjectName(QStringLiteral("summaryCard"));
    auto *summaryHost = new QWidget(summary);
    m_summary = new QVBoxLayout(summaryHost);
    m_summary->setContentsMargins(0, 0, 0, 0);
    summary->layout()->addWidget(summaryHost);
    layout->addWidget(summary);

    m_saveButton = new PrimaryButton(isEditing() ? QStringLiteral("Update Purchase Bill") : QStringLiteral("Save Purchase Bill"), form);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setOnPressed([this] { _savePurchaseBill(); });
    layout->addSpacing(8);
    layout->addWidget(m_saveButton);

    // Filled from the stored bill when editing.
    if (m_stored) {
        m_supplierName->setText(m_stored->supplierNameSnapshot);
        m_supplierPhone->setText(m_stored->supplierPhoneSnapshot);
        m_supplierAddress->setPlainText(m_stored->supplierAddressSnapshot);
        m_taxId->setText(m_stored->supplierTaxIdSnapshot);
        m_notes->setPlainText(m_stored->notes);
    }
    const int modeIndex = m_mode->findData(m_paymentMode);
    m_mode->setCurrentIndex(modeIndex >= 0 ? modeIndex : 0);
    connect(m_supplierName, &QLineEdit::textChanged, this, [this] { _onSupplierSearchChanged(); });
    connect(m_itemSearch, &QLineEdit::textChanged, this, [this] { _onSearchChanged(); });
    return form;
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
        const PurchaseDraftItem &line = m_draft.lines[i];
        auto *card = new LineCard(host);
        QVBoxLayout *cardLayout = card->column();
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
            QLabel *taxLine = UiParts::muted(tax, card);
            taxLine->setObjectName(QStringLiteral("lineTax"));
            taxLine->setWordWrap(true);
            texts->addWidget(taxLine);
        }
        head->addLayout(texts, 1);
        auto *remove = new QPushButton(QStringLiteral("🗑"), card);
        remove->setObjectName(QStringLiteral("removeLineButton"));
        remove->setToolTip(QStringLiteral("Remove"));
        remove->setFixedSize(36, 36);
        IconButton::mark(remove);
        remove->setStyleSheet(QStringLiteral("QPushButton { border: none; font-size: 16px; color: #C0392B; }"));
        connect(remove, &QPushButton::clicked, this, [this, i] {
            m_draft.removeLine(i);
            QTimer::singleShot(0, this, [this] {
                _rebuildLines();
                _refreshSummary();
            });
        });
        head->addWidget(remove, 0, Qt::AlignTop);
        cardLayout->addLayout(head);

        QBoxLayout *priceRow = card->switchingRow();
        QLabel *priceLabel = fieldLabel(QStringLiteral("Purchase Rate"), card);
        priceLabel->setObjectName(QStringLiteral("priceLabel"));
        priceRow->addWidget(priceLabel);
        auto *priceControls = new QHBoxLayout;
        priceControls->addWidget(UiParts::text(QStringLiteral("₹ "), card, 10, true));
        auto *price = new FocusField(_formatPrice(line.unitPrice), card);
        price->setObjectName(QStringLiteral("priceField"));
        price->setPlaceholderText(QStringLiteral("Enter rate"));
        price->setMaximumWidth(160);
        priceControls->addWidget(price);
        priceControls->addStretch();
        priceRow->addLayout(priceControls, 1);
        cardLayout->addLayout(priceRow);
        connect(price, &QLineEdit::textEdited, this, [this, i](const QString &text) {
            const std::optional<double> value = PurchaseUi::readAmount(text);
            if (value && *value >= 0) {
                m_draft.updateUnitPrice(i, *value);
                _syncLine(i);
                _refreshSummary();
            }
        });
        price->onFocusOut = [this, i, price] {
            if (i >= m_draft.lines.size())
                return;
            const std::optional<double> value = PurchaseUi::readAmount(price->text());
            if (value && *value >= 0)
                m_draft.updateUnitPrice(i, *value);
            price->setText(_formatPrice(m_draft.lines[i].unitPrice));
            _syncLine(i);
            _refreshSummary();
        };

        if (m_draft.isGstBill()) {
            QBoxLayout *modeRow = card->switchingRow();
            QLabel *modeLabel = fieldLabel(QStringLiteral("Price Type"), card);
            modeLabel->setObjectName(QStringLiteral("priceTypeLabel"));
            modeRow->addWidget(modeLabel);
            auto *modeOptions = new QHBoxLayout;
            const bool exclusive = m_draft.effectivePricingMode(line).trimmed().toLower() == QLatin1String("exclusive");
            for (const auto &[label, value] : {std::pair{QStringLiteral("Inclusive"), QStringLiteral("inclusive")},
                                               std::pair{QStringLiteral("Exclusive"), QStringLiteral("exclusive")}}) {
                auto *option = new QPushButton(label, card);
                option->setObjectName(QStringLiteral("pricing:") + value);
                option->setCheckable(true);
                option->setChecked((value == QLatin1String("exclusive")) == exclusive);
                option->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #D8CFC6; border-radius: 8px; padding: 6px 12px; background: white; }"
                                                     "QPushButton:checked { background: #8B5E3C; color: white; }"));
                connect(option, &QPushButton::clicked, this, [this, i, value] {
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
            cardLayout->addLayout(modeRow);
        }

        QBoxLayout *qtyLine = card->switchingRow();
        auto *qtyRow = new QHBoxLayout;
        auto *minus = new QPushButton(QStringLiteral("−"), card);
        minus->setObjectName(QStringLiteral("minusButton"));
        minus->setFixedSize(34, 34);
        IconButton::mark(minus);
        minus->setStyleSheet(UiParts::outlinedButtonStyle());
        auto *quantity = new FocusField(_formatQty(line.quantity), card);
        quantity->setObjectName(QStringLiteral("quantityField"));
        quantity->setPlaceholderText(QStringLiteral("Qty"));
        quantity->setAlignment(Qt::AlignCenter);
        quantity->setFixedWidth(90);
        auto *plus = new QPushButton(QStringLiteral("+"), card);
        plus->setObjectName(QStringLiteral("plusButton"));
        plus->setFixedSize(34, 34);
        IconButton::mark(plus);
        plus->setStyleSheet(UiParts::outlinedButtonStyle());
        qtyRow->addWidget(minus);
        qtyRow->addWidget(quantity);
        qtyRow->addWidget(plus);
        qtyRow->addWidget(UiParts::muted(line.item.unitOfMeasure, card));
        qtyRow->addStretch();
        qtyLine->addLayout(qtyRow, 1);
        QLabel *total = UiParts::text({}, card, 12, true);
        total->setObjectName(QStringLiteral("lineTotal"));
        qtyLine->addWidget(total);
        cardLayout->addLayout(qtyLine);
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
        connect(quantity, &QLineEdit::textEdited, this, [this, i](const QString &text) {
            const std::optional<double> value = PurchaseUi::readNumber(text);
            if (value && *value > 0) {
                m_draft.updateQuantity(i, *value);
                _syncLine(i);
                _refreshSummary();
            }
        });
        quantity->onFocusOut = [this, i, quantity] {
            if (i >= m_draft.lines.size())
                return;
            const std::optional<double> value = PurchaseUi::readNumber(quantity->text());
            if (value && *value > 0)
                m_draft.updateQuantity(i, *value);
            quantity->setText(_formatQty(m_draft.lines[i].quantity));
            _syncLine(i);
            _refreshSummary();
        };
        m_lineViews.append({quantity, price, total});
        m_lines->addWidget(card);
        _syncLine(i);
    }
}

void PurchaseBillScreen::_syncLine(int index)
{
    if (index < 0 || index >= m_lineViews.size() || index >= m_draft.lines.size())
        return;
    const PurchaseDraftItem &line = m_draft.lines[index];
    const LineView &view = m_lineViews[index];
    if (!view.quantity->hasFocus())
        view.quantity->setText(_formatQty(line.quantity));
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
    m_summary->addWidget(PurchaseUi::valueRow(host, QStringLiteral("Payment Mode"), _paymentModeLabel(m_paymentMode),
                                              QStringLiteral("summary:Payment Mode")));
}
