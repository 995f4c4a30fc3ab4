/*
 * Builds and saves the form for one catalogue item, either a new one or one passed to the
 * constructor. The constructor lays out the sections, copies the item into the fields and starts
 * three reads through the frame's runner: the stored picture, the categories and the tax setup.
 * The refresh methods then redraw the widgets from member state such as m_chosenRate,
 * m_pricingMode, m_currentStock and m_pickedImage, so handlers change a member first and refresh
 * afterwards. Saving checks the fields, writes the item, uploads a picked picture under the item's
 * id and then closes the screen. After a first save the same form goes on as an edit form, which
 * is why the parts for both modes exist from the start.
 */
#include "AddItemScreen.h"

#include "screens/items/AdjustStockDialog.h"
#include "screens/items/ItemImagePicker.h"
#include "screens/items/ItemSaveError.h"
#include "screens/items/ItemTaxPreview.h"
#include "widgets/UiParts.h"
#include "services/business/TaxPrefService.h"
#include "services/business/TaxService.h"
#include "services/items/CatalogueImageSyncService.h"
#include "services/items/ItemService.h"
#include "services/team/TeamService.h"
#include "utils/CurrencyFormat.h"
#include "utils/ErrorText.h"
#include "utils/NumberText.h"
#include "theme/AppStyle.h"
#include "widgets/ActionRunner.h"
#include "widgets/EditorFrame.h"
#include "widgets/FormFields.h"
#include "widgets/IconButton.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/NumberField.h"
#include "widgets/PrimaryButton.h"
#include "widgets/SuggestionList.h"
#include "widgets/Text.h"
#include "widgets/SuggestionKeys.h"
#include "widgets/UnsavedChanges.h"


#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <memory>

namespace {
// A column of `row` for one labelled field; `box` (when asked) is the column's widget.
QVBoxLayout *cellOf(QHBoxLayout *row, QWidget **box = nullptr)
{
    // Each cell has no margins of its own and the same stretch of 1, so the fields of a row share
    // its width equally. A caller asks for the cell widget when label and field must be shown or
    // hidden together.
    auto *cell = new QWidget;
    auto *layout = new QVBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(cell, 1);
    if (box)
        *box = cell;
    return layout;
}

// Writes the rate with up to 15 significant digits and makes sure that a whole number shows a
// decimal: 18 becomes "18.0%", while 12.5 stays "12.5%". A number in exponent form is left alone,
// since ".0" after the exponent would spoil it.
QString rateEntry(const TaxRate &rate)
{
    QString total = QString::number(rate.totalRate, 'g', 15);
    if (!total.contains(QLatin1Char('.')) && !total.contains(QLatin1Char('e')))
        total += QStringLiteral(".0");
    return rate.name + QStringLiteral(" • ") + total + QLatin1Char('%');
}

// Whether the business charges tax, its rates and the one an edited item names.
struct TaxSetup {
    bool enabled = false;
    QList<TaxRate> rates;
    std::optional<TaxRate> chosen;
};

// Reads the switch first and asks for the rates only when tax is on, so a business without tax
// gets an empty list and no choice. The item's rate id is matched against the rates just read. An
// id that is not among them leaves the choice empty, which the form shows as "No Tax".
QCoro::Task<TaxSetup> readTaxSetup(std::optional<qint64> itemRateId)
{
    TaxSetup setup;
    setup.enabled = co_await TaxPrefService::isTaxEnabled();
    if (!setup.enabled)
        co_return setup;
    setup.rates = co_await TaxService::getTaxRates();
    if (itemRateId)
        for (const TaxRate &rate : setup.rates)
            if (rate.id == itemRateId) {
                setup.chosen = rate;
                break;
            }
    co_return setup;
}
} // namespace

// Ignores case and outer blanks, and puts categories that start with the text before those that
// merely contain it, each group in its given order, five at most. For "ea" and the list Tea,
// Earphones, Bread the answer is Earphones, Tea, Bread. Blank text matches nothing, although every
// string contains the empty one, so an empty field opens no list.
QStringList AddItemScreen::suggestionsFor(const QStringList &categories, const QString &text)
{
    const QString query = text.trimmed().toLower();
    if (query.isEmpty())
        return {};
    QStringList starting;
    QStringList containing;
    for (const QString &category : categories) {
        const QString lower = category.toLower();
        if (lower.startsWith(query))
            starting.append(category);
        else if (lower.contains(query))
            containing.append(category);
    }
    return (starting + containing).mid(0, 5);
}

// Decides the tax fields a save writes, as a static function of its arguments. An edited item
// whose tax setup has not arrived keeps its stored pair. Otherwise a chosen rate with an id is
// written together with the form's price type, and everything else becomes no rate with
// "inclusive". So "exclusive" without a rate is written as "inclusive".
std::pair<std::optional<qint64>, QString> AddItemScreen::_taxChoice(bool loaded, bool enabled,
                                                                   const std::optional<TaxRate> &chosen,
                                                                   const QString &pricingMode,
                                                                   const std::optional<Item> &edited)
{
    // Without a loaded tax section an edited item keeps its stored template and price type.
    if (!loaded && edited)
        return {edited->taxRateId, edited->pricingMode};
    if (enabled && chosen && chosen->id)
        return {chosen->id, pricingMode};
    return {std::nullopt, QStringLiteral("inclusive")};
}

// The order matters. The sections come first because filling and refreshing use their widgets
// without null checks. The item is filled in before _refreshMode, which reads the unit, the stock
// and the picture state. The category and tax reads start last, since their results change widgets
// that must exist by then.
AddItemScreen::AddItemScreen(std::optional<Item> item, QWidget *parent) : QWidget(parent), m_item(std::move(item))
{
    // Its fields are drawn by the application's sheet, by this name.
    setObjectName(QStringLiteral("addItemScreen"));
    // Taken over before the first refresh, because _refreshTaxSection derives the sell price label
    // and the selected price type from this member and not from the item.
    if (m_item)
        m_pricingMode = m_item->pricingMode;
    m_frame = new EditorFrame(this, QString());
    m_frame->setOnBack([this] { _close(); });
    _buildDetailsSection();
    _buildImageSection();
    _buildPricingSection();
    _buildStockSection();
    m_frame->addSaveButton(QString(), QString(), [this] { _saveItem(); });
    _fillFromItem();
    _refreshMode();
    m_frame->guard([this] { return _formText(); });
    m_frame->runner()->setFailureText(&ItemSaveError::format);
    m_frame->showForm();
    _loadCategories();
    _loadTaxSystemAndRates();
}

// The heading and the line below it stay empty here, as _refreshMode words them for adding or
// editing. The barcode row is put together by hand because a button stands beside its field.
void AddItemScreen::_buildDetailsSection()
{
    QVBoxLayout *section = m_frame->addSection(QString());
    m_heading = UiParts::text(QString(), section->parentWidget(), 16, true);
    m_subheading = UiParts::muted(QString(), section->parentWidget());
    section->addWidget(m_heading);
    section->addWidget(m_subheading);
    m_name = FormFields::addLine(section, QStringLiteral("nameField"), QStringLiteral("Item Name"), QStringLiteral("Enter item name"));
    m_sku = FormFields::addLine(section, QStringLiteral("skuField"), QStringLiteral("SKU / Item Code"),
                                QStringLiteral("Enter SKU or item code"));

    m_barcode = new QLineEdit;
    m_barcode->setObjectName(QStringLiteral("barcodeField"));
    QHBoxLayout *barcodeRow = FormFields::addRow(section, QStringLiteral("Barcode / QR Value"), m_barcode);
    m_barcode->setPlaceholderText(QStringLiteral("Enter barcode or QR value"));
    barcodeRow->addWidget(m_barcode, 1);
    auto *scan = new QPushButton(QStringLiteral("QR"));
    scan->setObjectName(QStringLiteral("scanButton"));
    scan->setFixedSize(40, 40);
    IconButton::mark(scan);
    AppStyle::mark(scan, AppStyle::OutlinedButton);
    connect(scan, &QPushButton::clicked, this, [this] {
        MessageBar::show(this, QStringLiteral("Camera barcode scanning is not available on desktop. Enter the barcode manually."));
    });
    barcodeRow->addWidget(scan);

    m_category = FormFields::addLine(section, QStringLiteral("categoryField"), QStringLiteral("Category"),
                                     QStringLiteral("Start typing category name"));
    // Focus changes and clicks on the field arrive in eventFilter, which opens the suggestions and
    // starts or stops the timer that hides them.
    m_category->installEventFilter(this);
    m_suggestions = new SuggestionList(section->parentWidget());
    m_suggestions->setObjectName(QStringLiteral("categorySuggestions"));
    SuggestionKeys::attach(m_category, m_suggestions);
    m_suggestions->hide();
    section->addWidget(m_suggestions);
    m_hideSuggestions = new QTimer(this);
    m_hideSuggestions->setSingleShot(true);
    // Clicking a suggestion can take the focus from the field before the click is complete. Hiding
    // the list at once would remove it from under the pointer, so it stays for another 120 ms.
    // Focus coming back within that time stops the timer.
    m_hideSuggestions->setInterval(120);
    connect(m_hideSuggestions, &QTimer::timeout, this, [this] { m_suggestions->hide(); });
    connect(m_category, &QLineEdit::textChanged, this, [this] { _refreshCategorySuggestions(); });
    // The list is hidden after setText, not before it: setText fires textChanged, and the refresh
    // behind it may open the list again, because the chosen category matches its own name.
    // Clearing the focus ends the typing.
    connect(m_suggestions, &SuggestionList::chosen, this, [this](const QString &category) {
        m_category->setText(category);
        m_category->setCursorPosition(int(category.size()));
        m_suggestions->hide();
        m_category->clearFocus();
    });

    m_hsn = FormFields::addLine(section, QStringLiteral("hsnField"), QStringLiteral("HSN Code"), QStringLiteral("Enter HSN code"));
}

// Picking or removing a picture here changes only the form. The upload, or the clearing of the
// stored address, waits for a save.
void AddItemScreen::_buildImageSection()
{
    QVBoxLayout *section = m_frame->addSection(QStringLiteral("Product Image"));
    section->addWidget(FormFields::note(
        QStringLiteral("Add one square product image. The image will be cropped and optimized automatically.")));
    auto *previewBox = new QWidget;
    previewBox->setFixedHeight(220);
    auto *previewLayout = new QGridLayout(previewBox);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    m_imagePreview = new QLabel(previewBox);
    m_imagePreview->setObjectName(QStringLiteral("imagePreview"));
    m_imagePreview->setAlignment(Qt::AlignCenter);
    // With an ignored size policy the label takes the size the layout gives it and not that of its
    // pixmap. Otherwise a picture cut to the present width would keep the form from becoming
    // narrower again.
    m_imagePreview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // Resizes are watched because the shown pixmap is cut for one exact box size and has to be cut
    // again when the width changes.
    m_imagePreview->installEventFilter(this);
    previewLayout->addWidget(m_imagePreview, 0, 0);
    m_removeImage = new QPushButton(QStringLiteral("✕"), previewBox);
    m_removeImage->setObjectName(QStringLiteral("removeImageButton"));
    m_removeImage->setFixedSize(32, 32);
    IconButton::mark(m_removeImage);
    connect(m_removeImage, &QPushButton::clicked, this, [this] { _removeImage(); });
    // Same grid cell as the preview, so the button lies over the picture's top right corner. It
    // was created after the label under the same parent, which places it above the label in the
    // stacking order.
    previewLayout->addWidget(m_removeImage, 0, 0, Qt::AlignTop | Qt::AlignRight);
    section->addWidget(previewBox);

    auto *imageButtons = new QHBoxLayout;
    const struct {
        const char *label;
        const char *name;
        std::function<void()> onClick;
    } buttons[] = {
        {"Gallery", "galleryButton", [this] { _pickImage(); }},
        {"Camera", "cameraButton",
         [this] {
             MessageBar::show(this, QStringLiteral("Camera capture is not available on desktop. Select an image from the gallery."));
         }},
    };
    for (const auto &entry : buttons) {
        auto *button = new QPushButton(QLatin1String(entry.label));
        button->setObjectName(QLatin1String(entry.name));
        AppStyle::mark(button, AppStyle::OutlinedButton);
        connect(button, &QPushButton::clicked, this, entry.onClick);
        imageButtons->addWidget(button);
    }
    section->addLayout(imageButtons);
    section->addWidget(FormFields::note(QStringLiteral("Camera capture is not available in the desktop app. Use gallery import instead.")));
}

// Builds the pickers and price fields but leaves the tax picker without rows. _refreshTaxSection
// fills it, with "No Tax" in row 0 and rate i in row i + 1.
void AddItemScreen::_buildPricingSection()
{
    QVBoxLayout *section = m_frame->addSection(QString());
    QList<QPair<QString, QString>> unitEntries;
    for (const QString &unit : units)
        unitEntries.append({unit, unit});
    m_unit = FormFields::addPicker(section, QStringLiteral("unitField"), QStringLiteral("Unit of Measure"), unitEntries);

    // Tax template and price type, shown while the tax switch is on.
    m_taxFields = new QWidget;
    auto *taxLayout = new QVBoxLayout(m_taxFields);
    taxLayout->setContentsMargins(0, 0, 0, 0);
    m_taxTemplate = FormFields::addPicker(taxLayout, QStringLiteral("taxTemplateField"), QStringLiteral("Tax Template"), {});
    m_pricing = FormFields::addPicker(taxLayout, QStringLiteral("pricingModeField"), QStringLiteral("Price Type"),
                                      {{QStringLiteral("Tax Inclusive"), QStringLiteral("inclusive")},
                                       {QStringLiteral("Tax Exclusive"), QStringLiteral("exclusive")}});
    m_pricing->setPlaceholderText(QStringLiteral("Select a tax template first"));
    // The activated signal comes only from a choice by the user, not from setCurrentIndex. That
    // lets _refreshTaxSection set the row from m_chosenRate without calling this handler again.
    connect(m_taxTemplate, &QComboBox::activated, this, [this](int index) {
        m_taxTouched = true;
        // Row 0 is "No Tax" and also puts the price type back to inclusive, the pair _taxChoice
        // writes when there is no rate. Other rows are shifted by one, so row 1 picks
        // m_taxRates[0] and row 3 picks m_taxRates[2].
        if (index <= 0) {
            m_chosenRate.reset();
            m_pricingMode = QStringLiteral("inclusive");
        } else {
            m_chosenRate = m_taxRates.value(index - 1);
        }
        _refreshTaxSection();
    });
    connect(m_pricing, &QComboBox::activated, this, [this](int index) {
        m_taxTouched = true;
        // Reads the stored word, "inclusive" or "exclusive", and not the visible label.
        // Comparisons with m_pricingMode and the saved item use that word, so the labels can be
        // reworded freely.
        m_pricingMode = m_pricing->itemData(index).toString();
        _refreshTaxSection();
    });
    m_taxFields->hide();
    section->addWidget(m_taxFields);

    auto *prices = new QHBoxLayout;
    section->addLayout(prices);
    QWidget *purchaseBox = nullptr;
    m_purchasePrice = FormFields::addNumber(cellOf(prices, &purchaseBox), QStringLiteral("purchasePriceField"),
                                            QStringLiteral("Purchase Price"), QStringLiteral("0"));
    // A member whose figures are hidden neither sees the cost nor overwrites it.
    purchaseBox->setVisible(!TeamService::figuresHidden());
    // The sell price's label names the price type, so it is made here rather than by FormFields.
    QVBoxLayout *sell = cellOf(prices);
    m_sellLabel = FormFields::fieldLabel(QString());
    m_sellLabel->setObjectName(QStringLiteral("sellPriceLabel"));
    sell->addWidget(m_sellLabel);
    m_sellPrice = new QLineEdit;
    m_sellPrice->setObjectName(QStringLiteral("sellPriceField"));
    m_sellPrice->setPlaceholderText(QStringLiteral("0"));
    m_sellPrice->setMinimumHeight(40);
    NumberField::attach(m_sellPrice, QStringLiteral("Sell Price"), TypedNumber::Kind::Money);
    sell->addWidget(m_sellPrice);
    m_sellLabel->setBuddy(m_sellPrice);
    connect(m_sellPrice, &QLineEdit::textChanged, this, [this] { _refreshTaxSection(); });

    // The card is an ordinary section of the frame with its own use. The cast needs the section's
    // parent widget to be a QFrame, because the result is used at once without a null check. It
    // stays hidden until there is a rate and a price to break down.
    m_taxCard = qobject_cast<QFrame *>(m_frame->addSection(QString())->parentWidget());
    m_taxCard->setObjectName(QStringLiteral("taxPreviewCard"));
    m_taxCard->hide();
}

// Both the current-stock panel and the opening-stock field are built whatever the mode. The first
// save of a new item switches the open form to editing, and _refreshMode then only has to change
// which of them is visible.
void AddItemScreen::_buildStockSection()
{
    // Stock: opening stock for a new item, the current-stock panel for an existing one.
    QVBoxLayout *current = m_frame->addSection(QStringLiteral("Current Stock"));
    m_editStockPart = current->parentWidget();
    current->addWidget(FormFields::note(
        QStringLiteral("Stock is adjusted through inventory movements so FIFO costing and batch history remain accurate.")));
    auto *stockLine = new QHBoxLayout;
    stockLine->addWidget(UiParts::text(QStringLiteral("▣"), m_editStockPart, 14));
    m_currentStockText = UiParts::text(QString(), m_editStockPart, 13, true);
    m_currentStockText->setObjectName(QStringLiteral("currentStockText"));
    stockLine->addWidget(m_currentStockText, 1);
    QLabel *live = UiParts::text(QStringLiteral("Live"), m_editStockPart, 8, true, AppStyle::LiveTag);
    stockLine->addWidget(Text::keepTagSize(live));
    current->addLayout(stockLine);
    auto *adjust = new QPushButton(QStringLiteral("Adjust Stock"));
    adjust->setObjectName(QStringLiteral("adjustStockButton"));
    AppStyle::mark(adjust, AppStyle::OutlinedButton);
    connect(adjust, &QPushButton::clicked, this, [this] { _openAdjustStockDialog(); });
    current->addWidget(adjust);

    QVBoxLayout *section = m_frame->addSection(QString());
    auto *stockRow = new QHBoxLayout;
    section->addLayout(stockRow);
    m_openingStock = FormFields::addNumber(cellOf(stockRow, &m_openingBox), QStringLiteral("openingStockField"),
                                           QStringLiteral("Opening Stock"), QStringLiteral("0"), TypedNumber::Kind::Decimal);
    m_lowStock = FormFields::addNumber(cellOf(stockRow), QStringLiteral("lowStockAlertField"), QStringLiteral("Low Stock Alert"),
                                       QStringLiteral("0"), TypedNumber::Kind::Decimal);
    m_notes = FormFields::addText(section, QStringLiteral("notesField"), QStringLiteral("Notes"), QStringLiteral("Add optional notes"), 4);
}

// Does nothing for a new item, whose fields stay empty with their placeholders. For an existing
// one it sets the fields and the state the refresh methods read, and starts the picture download
// last because that needs m_storedImageUrl.
void AddItemScreen::_fillFromItem()
{
    if (!m_item)
        return;
    const Item &item = *m_item;
    m_name->setText(item.name);
    m_sku->setText(item.sku);
    m_barcode->setText(item.barcodeValue);
    m_category->setText(item.category);
    m_hsn->setText(item.hsnCode);
    m_notes->setPlainText(item.notes);
    m_purchasePrice->setText(NumberText::quantity(item.purchasePrice));
    m_sellPrice->setText(NumberText::quantity(item.sellPrice));
    // An alert of 0 leaves the field empty, so the placeholder shows and the user need not delete
    // a digit before typing.
    if (item.lowStockAlert > 0)
        m_lowStock->setText(NumberText::quantity(item.lowStockAlert));
    const QString unit = item.unitOfMeasure.trimmed().isEmpty() ? QStringLiteral("Piece") : item.unitOfMeasure;
    // A stored unit outside the list shows no choice; saving then keeps the stored unit.
    m_unit->setCurrentIndex(int(units.indexOf(unit)));
    // A blank address counts as no picture. Elsewhere a set m_storedImageUrl alone means that the
    // item has one, for the remove button as well as for the preview text.
    if (item.imageUrl && !item.imageUrl->trimmed().isEmpty())
        m_storedImageUrl = item.imageUrl;
    // Held apart from m_item because the stock dialog changes this number alone. The stock line,
    // the next dialog and a save in edit mode read it from here, so the stock inside m_item may be
    // older.
    m_currentStock = item.stock;
    m_suggestions->hide();
    _loadStoredImage();
}

// Words and shows everything that differs between adding and editing. It runs at construction,
// after a stock change and after a new item's first save, so it must be fit to run again on a form
// already in use.
void AddItemScreen::_refreshMode()
{
    const bool edit = isEditMode();
    m_frame->setTitle(edit ? QStringLiteral("Edit Item") : QStringLiteral("Add Item"));
    m_heading->setText(edit ? QStringLiteral("Edit item") : QStringLiteral("Create a new item"));
    m_subheading->setText(edit ? QStringLiteral("Update item details, stock, pricing, and inventory information.")
                               : QStringLiteral("Add product details, stock, pricing, barcode, category, HSN, and unit "
                                                "information."));
    m_openingBox->setVisible(!edit);
    m_editStockPart->setVisible(edit);
    // With no row selected in the unit picker, the stored item's unit stands in, so a unit missing
    // from the list still shows, as in "12 Crate".
    m_currentStockText->setText(NumberText::quantity(m_currentStock) + QLatin1Char(' ')
                                + (m_unit->currentIndex() >= 0 ? m_unit->currentText()
                                                               : (m_item ? m_item->unitOfMeasure : QString())));
    m_frame->saveButton()->setLabel(edit ? QStringLiteral("Update Item") : QStringLiteral("Save Item"));
    m_frame->saveButton()->setIconText(edit ? QStringLiteral("✎") : QStringLiteral("✓"));
    _refreshImage();
    _refreshTaxSection();
}

// Watches the preview label and the category field without swallowing anything: each event goes on
// to the base class, so typing, focus and painting work as usual. A resize matters only while a
// pixmap is shown, since the label lays out its text by itself.
bool AddItemScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_imagePreview && event->type() == QEvent::Resize && !m_imagePreview->pixmap().isNull())
        _refreshImage();
    if (watched == m_category) {
        if (event->type() == QEvent::FocusIn) {
            m_hideSuggestions->stop();
            _refreshCategorySuggestions();
        } else if (event->type() == QEvent::FocusOut) {
            m_hideSuggestions->start();
        } else if (event->type() == QEvent::MouseButtonPress && m_suggestions->count() > 0) {
            // A click into a field that already has the focus brings no FocusIn, so this opens the
            // list again after it was hidden. An empty list stays closed.
            m_suggestions->show();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The list shows only while the field has the focus. Text set by code, as when an item is filled
// in, also fires textChanged but must not open it.
void AddItemScreen::_refreshCategorySuggestions()
{
    const QStringList matches = suggestionsFor(m_categories, m_category->text());
    m_suggestions->setSuggestions(matches);
    m_suggestions->setVisible(m_category->hasFocus() && !matches.isEmpty());
    // The form makes room at once, so the list stands where it shows and no card below covers it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// Brings the whole tax part in line with m_taxEnabled, m_taxRates, m_chosenRate, m_pricingMode and
// the typed sell price. It runs on each change of the price text and can be repeated freely,
// because it reads the choices from the members and never from the pickers.
void AddItemScreen::_refreshTaxSection()
{
    const bool exclusive = m_pricingMode == QLatin1String("exclusive");
    const QString sellName = exclusive ? QStringLiteral("Sell Price (excl. tax)") : QStringLiteral("Sell Price (incl. tax)");
    m_sellLabel->setText(sellName);
    m_sellPrice->setAccessibleName(sellName);
    m_taxFields->setVisible(m_taxEnabled);
    // The rows change only when the rates load: the box is never refilled from its own signal.
    if (m_taxTemplate->count() != m_taxRates.size() + 1) {
        m_taxTemplate->clear();
        m_taxTemplate->addItem(QStringLiteral("No Tax"));
        for (const TaxRate &rate : m_taxRates)
            m_taxTemplate->addItem(rateEntry(rate));
    }
    // Row 0, "No Tax", stays selected unless the chosen rate's id is found. The match at index i
    // selects row i + 1, so the first rate is row 1.
    int chosen = 0;
    for (int i = 0; i < m_taxRates.size(); ++i)
        if (m_chosenRate && m_taxRates[i].id == m_chosenRate->id)
            chosen = i + 1;
    m_taxTemplate->setCurrentIndex(chosen);
    m_pricing->setCurrentIndex(exclusive ? 1 : 0);
    // The price type can be changed only with a rate chosen, because without one a save writes
    // "inclusive" whatever stands here.
    m_pricing->setEnabled(m_chosenRate.has_value());

    // Text that can't be read as money counts as 0 here and merely hides the breakdown, so a
    // half-typed price raises no message. The refusal that names the field comes from
    // _itemFromForm at save time.
    const double price = TypedNumber::parse(m_sellPrice->text(), TypedNumber::Kind::Money).value_or(0);
    const bool show = m_taxEnabled && m_chosenRate && price > 0;
    m_taxCard->setVisible(show);
    // The cast is unchecked and holds only as long as the card's own layout is a QVBoxLayout. The
    // old rows are removed before the early return below, otherwise each keystroke would add
    // another breakdown under the last.
    auto *layout = static_cast<QVBoxLayout *>(m_taxCard->layout());
    UiParts::clear(layout);
    if (!show)
        return;
    const ItemTaxPreview preview = ItemTaxPreview::compute(price, m_chosenRate, m_pricingMode);
    auto row = [&](const QString &label, double amount, bool emphasis = false) {
        auto *line = new QHBoxLayout;
        line->addWidget(UiParts::text(label, m_taxCard, emphasis ? 11 : 10, emphasis));
        QLabel *value = UiParts::text(CurrencyFormat::format(amount), m_taxCard, emphasis ? 11 : 10, emphasis);
        value->setAlignment(Qt::AlignRight);
        line->addWidget(value);
        layout->addLayout(line);
    };
    layout->addWidget(UiParts::text(QStringLiteral("Tax breakdown"), m_taxCard, 11, true));
    layout->addWidget(UiParts::muted(exclusive ? QStringLiteral("Entered selling price is treated as taxable value before tax.")
                                               : QStringLiteral("Entered selling price is treated as final price inclusive of tax."),
                                     m_taxCard));
    row(QStringLiteral("Taxable Value"), preview.taxableValue);
    row(exclusive ? QStringLiteral("Added Tax") : QStringLiteral("Included Tax"), preview.taxAmount);
    // The three GST rows are alternatives, not parts of one sum: CGST with SGST applies within a
    // state, IGST between states. A category other than "gst" or "vat" shows just the common tax
    // row above.
    if (m_chosenRate->taxCategory == QLatin1String("gst")) {
        row(QStringLiteral("CGST (same-state)"), preview.cgstAmount);
        row(QStringLiteral("SGST (same-state)"), preview.sgstAmount);
        row(QStringLiteral("IGST (interstate)"), preview.igstAmount);
    } else if (m_chosenRate->taxCategory == QLatin1String("vat")) {
        row(QStringLiteral("VAT"), preview.vatAmount);
    }
    layout->addWidget(UiParts::divider(m_taxCard));
    row(QStringLiteral("Final Selling Price"), preview.finalSellingPrice, true);
}

// Shows the picked file first, then the downloaded picture, then a text. A picked file that can't
// be decoded falls through to the next choice. "Stored picture" appears while an address is known
// but no pixmap for it has been decoded.
void AddItemScreen::_refreshImage()
{
    const bool hasImage = m_pickedImage || m_storedImageUrl;
    m_removeImage->setVisible(hasImage);
    // The picture fills its box (cut evenly at the long sides), whatever the box's width now.
    const QSize box = m_imagePreview->contentsRect().size().expandedTo(QSize(1, 1));
    // Scales until both sides cover the box and then cuts the overhang evenly. A 400 x 300 picture
    // in a 600 x 220 box becomes 600 x 450, and the cut starts 115 pixels from the top. The box is
    // at least 1 x 1, as scaling to an empty size would give a null pixmap.
    auto cover = [&box](const QPixmap &pixmap) {
        const QPixmap scaled = pixmap.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        return scaled.copy(QRect(QPoint((scaled.width() - box.width()) / 2, (scaled.height() - box.height()) / 2), box));
    };
    if (m_pickedImage) {
        // The decoded file is kept along with its path, so a resize only scales it again. The file
        // is read anew when another path is picked, or when the last attempt gave no picture.
        if (m_pickedPixmap.isNull() || m_pickedPixmapPath != *m_pickedImage) {
            m_pickedPixmap = QPixmap(*m_pickedImage);
            m_pickedPixmapPath = *m_pickedImage;
        }
        if (!m_pickedPixmap.isNull()) {
            m_imagePreview->setPixmap(cover(m_pickedPixmap));
            return;
        }
    }
    if (m_storedImageUrl && !m_storedPixmap.isNull()) {
        m_imagePreview->setPixmap(cover(m_storedPixmap));
        return;
    }
    m_imagePreview->setPixmap({});
    m_imagePreview->setText(m_storedImageUrl ? QStringLiteral("Stored picture") : QStringLiteral("No image selected"));
}

// Fetches the item's picture for the preview only. A failure is not reported here: the preview
// keeps its text, and the address stays in place for a save.
QCoro::Task<void> AddItemScreen::_loadStoredImage()
{
    if (!m_storedImageUrl)
        co_return;
    auto reading = m_frame->runner()->load([address = *m_storedImageUrl] { return CatalogueImageSyncService::downloadStoredImage(address); },
                            [this, address = *m_storedImageUrl](std::optional<QByteArray> bytes) {
                                QPixmap pixmap;
                                // The picture may have been removed or replaced during the
                                // download. The address captured at the start is compared with the
                                // present one, so a late answer can't bring back a picture the
                                // user took away.
                                if (bytes && pixmap.loadFromData(*bytes) && m_storedImageUrl == address) {
                                    m_storedPixmap = pixmap;
                                    _refreshImage();
                                }
                            });
    co_await reading;
}

// Keeps only the path, so the file must still exist when the save uploads it. A new pick also
// withdraws an earlier removal, since the item is to have a picture after all.
void AddItemScreen::_setPickedImage(const QString &path)
{
    m_pickedImage = path;
    m_imageRemoved = false;
    _refreshImage();
}

// One press drops both the picked file and the stored picture. The removal is noted only if there
// was a stored address, so that test must come before the reset. _itemFromForm then clears the
// address in the item it writes.
void AddItemScreen::_removeImage()
{
    m_pickedImage.reset();
    if (m_storedImageUrl)
        m_imageRemoved = true;
    m_storedImageUrl.reset();
    _refreshImage();
}

// The load is counted off in the result handler or, after a failure, behind the await. Both paths
// are needed, because _loadFinished waits for the counter to reach zero. The suggestions start out
// empty and hidden until the user types.
QCoro::Task<void> AddItemScreen::_loadCategories()
{
    // Without the categories the form still works, only without suggestions.
    auto reading = m_frame->runner()->load(&ItemService::getDistinctCategories, [this](QStringList categories) {
        _loadFinished();
        m_categories = std::move(categories);
        m_suggestions->setSuggestions({});
        m_suggestions->hide();
    });
    const std::optional<QString> failure = co_await reading;
    if (failure)
        _loadFinished();
}

QCoro::Task<void> AddItemScreen::_loadTaxSystemAndRates()
{
    // Without them the tax section stays as it was and a save keeps the item's own choice.
    auto reading = m_frame->runner()->load(
        [rateId = m_item ? m_item->taxRateId : std::nullopt] { return readTaxSetup(rateId); }, [this](TaxSetup setup) {
            _loadFinished();
            // From here on _taxChoice trusts the form and no longer the stored item. The flag is
            // set only in this handler, so a failed read leaves an edited item's rate and price
            // type untouched.
            m_taxLoaded = true;
            m_taxEnabled = setup.enabled;
            m_taxRates = setup.rates;
            m_chosenRate = setup.chosen;
            // _refreshTaxSection refills the picker only when the number of rows differs. Emptying
            // it here forces the refill even if the new list has as many rates as the old one.
            m_taxTemplate->clear();
            _refreshTaxSection();
        });
    const std::optional<QString> failure = co_await reading;
    if (failure)
        _loadFinished();
}

// Takes the focus out of the fields before the picker opens, which also starts the timer that
// hides open category suggestions. Closing the picker without a choice gives no path and leaves
// the present picture as it is.
QCoro::Task<void> AddItemScreen::_pickImage()
{
    setFocus();
    auto reading = m_frame->runner()->load([] { return ItemImagePicker::pickImage(); }, [this](std::optional<QString> path) {
              if (path)
                  _setPickedImage(*path);
          });
    const std::optional<QString> failure = co_await reading;
    if (failure)
        MessageBar::show(this, QStringLiteral("Unable to pick image: ") + *failure);
}

QCoro::Task<void> AddItemScreen::_openAdjustStockDialog()
{
    // Only an item that already has an id can be adjusted. The dialog gets a copy carrying
    // m_currentStock, so a second adjustment starts from the result of the first and not from the
    // stock the item was loaded with.
    if (!m_item || !m_item->id)
        co_return;
    // The sheet answers the new stock, or nothing when it was closed without a change.
    auto reading = m_frame->runner()->load([item = m_item->copyWith(m_currentStock)] { return Navigator::push(new AdjustStockDialog(item)); },
                            [this](QVariant answer) {
                                if (!answer.isValid())
                                    return;
                                m_currentStock = answer.toDouble();
                                // Remembered apart from the field texts, because the stock is not
                                // one of the fields being compared. _close hands this flag on when
                                // the screen is left without a save.
                                m_changed = true;
                                _refreshMode();
                                MessageBar::show(this, QStringLiteral("Stock updated to ") + NumberText::quantity(m_currentStock)
                                                           + QLatin1Char(' ') + m_item->unitOfMeasure);
                            });
    co_await reading;
}

// The item the form describes, or none after saying which field is refused.
std::optional<AddItemScreen::ItemToWrite> AddItemScreen::_itemFromForm()
{
    const QString name = m_name->text().trimmed();
    const QString sku = m_sku->text().trimmed();
    if (name.isEmpty()) {
        MessageBar::show(this, QStringLiteral("Item name is required"));
        return std::nullopt;
    }
    // A typo is never read as 0: it names its field instead.
    struct Typed {
        QLineEdit *field;
        QString label;
        TypedNumber::Kind kind;
        double value = 0;
    };
    // The values are read back below by position, from typed[0] for the purchase price to typed[3]
    // for the opening stock. A new entry belongs at the end, or those indexes must change with it.
    // The order also decides which wrong field is named first.
    Typed typed[] = {{m_purchasePrice, QStringLiteral("Purchase Price"), TypedNumber::Kind::Money},
                     {m_sellPrice, QStringLiteral("Sell Price"), TypedNumber::Kind::Money},
                     {m_lowStock, QStringLiteral("Low Stock Alert"), TypedNumber::Kind::Decimal},
                     {m_openingStock, QStringLiteral("Opening Stock"), TypedNumber::Kind::Decimal}};
    for (Typed &entry : typed) {
        // The opening stock field is hidden while editing and may still hold the text of a first
        // save. It is neither checked nor used then, and the stock comes from m_currentStock.
        if (entry.field == m_openingStock && isEditMode())
            continue;
        const std::optional<double> value = TypedNumber::parseOr(entry.field->text(), 0, entry.kind);
        if (!value) {
            MessageBar::show(this, TypedNumber::refusal(entry.field->text(), entry.label, entry.kind));
            entry.field->setFocus();
            return std::nullopt;
        }
        entry.value = *value;
    }
    const double purchasePrice = typed[0].value;
    const double sellPrice = typed[1].value;
    const double lowStockAlert = typed[2].value;
    const double stock = isEditMode() ? m_currentStock : typed[3].value;
    if (purchasePrice < 0 || sellPrice < 0 || lowStockAlert < 0 || stock < 0) {
        MessageBar::show(this, QStringLiteral("Prices, stock and alert values cannot be negative."));
        return std::nullopt;
    }
    // The item is passed only when editing, so a new item saved before the tax setup arrives gets
    // no rate and "inclusive".
    const auto [taxRateId, pricingMode] =
        _taxChoice(m_taxLoaded, m_taxEnabled, m_chosenRate, m_pricingMode, isEditMode() ? m_item : std::nullopt);
    const QString unit = m_unit->currentIndex() >= 0 ? m_unit->currentText()
                                                     : (m_item ? m_item->unitOfMeasure : QStringLiteral("Piece"));
    const bool adding = !isEditMode();
    Item::Changes changes;
    changes.name = name;
    changes.sku = sku;
    changes.barcodeValue = m_barcode->text().trimmed();
    changes.category = m_category->text().trimmed();
    changes.hsnCode = m_hsn->text().trimmed();
    changes.purchasePrice = purchasePrice;
    changes.sellPrice = sellPrice;
    changes.taxRateId = taxRateId;
    changes.unitOfMeasure = unit;
    changes.lowStockAlert = lowStockAlert;
    changes.notes = m_notes->toPlainText().trimmed();
    changes.pricingMode = pricingMode;
    // A new item is all the form says; an edited one keeps what the form does not show.
    Item toWrite = (adding ? Item() : *m_item).copyWith(stock, changes);
    // The address is cleared separately, after the copy, because the changes above don't carry it
    // and the copy would otherwise keep the old picture.
    if (!adding && m_imageRemoved)
        toWrite.imageUrl.reset();
    return ItemToWrite{toWrite, stock};
}

// Runs up to two actions in turn, the write and then the upload. For a new item that gets id 7
// with a picked file, the handler stores the item with id 7 in m_item, and the file is then
// uploaded under 7. Without a picked file the first handler already closes the screen.
QCoro::Task<void> AddItemScreen::_saveItem()
{
    // A second press while an action is running is ignored. Otherwise a double click on a new item
    // could add it twice.
    if (m_frame->runner()->isBusy())
        co_return;
    const std::optional<ItemToWrite> form = _itemFromForm();
    if (!form)
        co_return;
    const bool adding = !isEditMode();
    const Item toWrite = form->item;
    const double stock = form->stock;

    // The item is written first; the picture follows once the item exists. Each step's result
    // reaches the form as it ends, so a failed upload leaves an item a later save updates.
    auto written = std::make_shared<std::optional<Item>>();
    // Both values are shared pointers because the action, its handler and this coroutine use them
    // at different times. This one stays empty if the write failed or no picture was picked, and
    // either case ends the save after the first await.
    auto upload = std::make_shared<std::optional<QString>>(); // the picture, once the form took the item
    auto acting = m_frame->runner()->run(
        [adding, toWrite, written]() -> QCoro::Task<QString> {
            // A copy takes the id, as the captured item is const. The result is stored only after
            // the service call has returned, so a failed write leaves it empty, and the handler
            // may dereference it only after a success.
            Item stored = toWrite;
            if (adding)
                stored.id = co_await ItemService::addItem(toWrite);
            else
                co_await ItemService::updateItem(toWrite);
            *written = stored;
            co_return QString();
        },
        [this, adding, written, stock, upload] {
            m_item = **written;
            if (adding) {
                // From now on a save takes the stock from m_currentStock and no longer from the
                // opening field. Without this line the next save of the item would write the stock
                // from before the add.
                m_currentStock = stock;
                m_changed = true;
                _refreshMode();
            } else {
                m_imageRemoved = false;
            }
            *upload = m_pickedImage;
            if (!m_pickedImage)
                _finishSave();
        });
    co_await acting;
    // _finishSave may already have closed the screen, so this test reads only the shared value and
    // no member.
    if (!*upload)
        co_return;
    auto address = std::make_shared<std::optional<QString>>();
    auto uploading = m_frame->runner()->run(
        [id = (*written)->id.value_or(0), path = **upload, address]() -> QCoro::Task<QString> {
            *address = co_await CatalogueImageSyncService::uploadLocalFile(id, path);
            co_return QString();
        },
        [this, address] {
            // The new address goes into both the item and the form's own state, and the picked
            // path is dropped so that the same file is not uploaded again.
            if (*address) {
                m_item->imageUrl = *address;
                m_storedImageUrl = *address;
                m_pickedImage.reset();
            }
            _finishSave();
        });
    co_await uploading;
}

// Reached only after a successful step of _saveItem. The form is marked clean first, since its
// contents are stored by now, and the true handed to the navigator tells the opener that something
// was saved.
void AddItemScreen::_finishSave()
{
    m_changed = true;
    m_frame->markClean();
    Navigator::pop(this, true);
}

void AddItemScreen::_close()
{
    UnsavedChanges::leave(this, m_changed);
}

// Two of these texts are compared to find unsaved edits, so the same state must always give the
// same text. Line edits, text boxes and pickers are found by type, and a new one is included by
// itself. State held only in members has to be added by hand, like the picture. The separator is a
// control character, so text moved from one field to the next doesn't look unchanged.
QString AddItemScreen::_formText() const
{
    // Every field in form order, the picture and the pricing mode: what a save would write.
    QStringList parts;
    for (const QWidget *field : findChildren<QWidget *>()) {
        if (qobject_cast<const QLineEdit *>(field) || qobject_cast<const QPlainTextEdit *>(field)
            || qobject_cast<const QComboBox *>(field))
            parts << field->objectName() + QLatin1Char('=') + UnsavedChanges::textOf(field);
    }
    parts << m_pickedImage.value_or(QString()) << QString::number(m_imageRemoved) << m_pricingMode;
    return parts.join(QChar(0x1F));
}

// Must be called exactly once for each counted load, after a result or a failure. A missing call
// would keep the counter above zero and the form would not be marked clean here, while an extra
// one would mark it too early.
void AddItemScreen::_loadFinished()
{
    if (--m_pendingLoads == 0)
        m_frame->markClean(); // the form as loaded, choices filled in
}
