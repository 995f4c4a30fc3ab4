#include "CreateInvoiceScreen.h"

#include "BackendError.h"
#include "InvoiceLineCard.h"
#include "InvoiceSummary.h"
#include "models/IndianStates.h"
#include "models/SupportedCountries.h"
#include "screens/items/BarcodeScannerScreen.h"
#include "widgets/FormFields.h"
#include "services/business/BusinessProfileService.h"
#include "services/business/TaxPrefService.h"
#include "services/business/TaxService.h"
#include "services/core/CountryPrefService.h"
#include "services/core/CountryService.h"
#include "services/invoices/InvoiceService.h"
#include "services/items/ItemService.h"
#include "services/parties/CustomerService.h"
#include "theme/AppColors.h"
#include "utils/CurrencyFormat.h"
#include "utils/ErrorText.h"
#include "utils/IstTime.h"
#include "utils/NumberText.h"
#include "widgets/AppGlyphs.h"
#include "widgets/CircularProgressIndicator.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/PrimaryButton.h"
#include "widgets/SuggestionList.h"
#include "widgets/UnsavedChanges.h"
#include "widgets/SuggestionKeys.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCoroSignal>
#include <QLocale>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int searchPauseMs = 300;
constexpr int searchLimit = 10;
constexpr int fallbackLimit = 6;

QLabel *muted(const QString &text, const QString &objectName = {})
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::mutedText.name()));
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    return label;
}

QLabel *fieldLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("font-weight: 600; color: %1;").arg(AppColors::darkText.name()));
    return label;
}

QLineEdit *lineField(const QString &objectName, const QString &hint)
{
    auto *field = new QLineEdit;
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    field->setMinimumHeight(38);
    return field;
}

QComboBox *picker(const QString &objectName, const QList<QPair<QString, QString>> &entries)
{
    auto *box = new QComboBox;
    box->setObjectName(objectName);
    box->setMinimumHeight(38);
    for (const auto &[label, value] : entries)
        box->addItem(label, value);
    return box;
}

QString customerRow(const Customer &customer)
{
    QStringList parts{customer.name};
    if (!customer.phone.trimmed().isEmpty())
        parts.append(customer.phone);
    if (!customer.address.trimmed().isEmpty())
        parts.append(customer.address.simplified().left(90));
    if (!customer.gstNumber.trimmed().isEmpty())
        parts.append(QStringLiteral("GST: ") + customer.gstNumber);
    return parts.join(QLatin1Char('\n'));
}

QString itemRow(const Item &item, const std::optional<QString> &taxLabel)
{
    QStringList parts{item.name,
                      QStringLiteral("SKU: ") + (item.sku.isEmpty() ? QStringLiteral("\u2014") : item.sku)
                          + QStringLiteral("   Unit: ") + item.unitOfMeasure + QStringLiteral("   Stock: ")
                          + NumberText::quantity(item.stock) + QLatin1Char(' ') + item.unitOfMeasure};
    if (taxLabel)
        parts.last() += QStringLiteral("   Tax: ") + *taxLabel;
    return parts.join(QLatin1Char('\n'));
}

bool containsFolded(const QString &text, const QString &query)
{
    return text.toLower().contains(query);
}

// The opening loads: each answers its failure instead of throwing, so that all of them are
// awaited to their end whatever fails first.
template <typename T>
struct Loaded {
    std::optional<T> value;
    std::exception_ptr failure;
};

template <typename T>
QCoro::Task<Loaded<T>> capture(QCoro::Task<T> task)
{
    Loaded<T> loaded;
    try {
        loaded.value = co_await std::move(task);
    } catch (...) {
        loaded.failure = std::current_exception();
    }
    co_return loaded;
}

struct TaxSetup {
    bool enabled = false;
    QString state;
    QList<TaxRate> rates;
};

QCoro::Task<TaxSetup> loadTaxSetup()
{
    TaxSetup setup;
    setup.enabled = co_await TaxPrefService::isTaxEnabled();
    const BusinessProfile profile = co_await BusinessProfileService::getProfile();
    setup.state = profile.state;
    setup.rates = co_await TaxService::getTaxRates();
    co_return setup;
}

QCoro::Task<Country> loadCountry()
{
    const std::optional<QString> saved = co_await CountryPrefService::getSavedCountryCode();
    co_return CountryService::countryForSavedCode(saved);
}

QCoro::Task<void> saveCountry(QString dialCode)
{
    try {
        co_await CountryPrefService::saveCountryCode(dialCode);
    } catch (...) {
        // The choice holds for this invoice; only the next editor's start is lost.
    }
}

QCoro::Task<void> run(QPointer<CreateInvoiceScreen> screen, QCoro::Task<void> (CreateInvoiceScreen::*action)())
{
    if (screen)
        co_await (screen.data()->*action)();
}

} // namespace

CreateInvoiceScreen::DocumentSteps &CreateInvoiceScreen::documentSteps()
{
    static DocumentSteps steps = defaultDocumentSteps();
    return steps;
}

CreateInvoiceScreen::CreateInvoiceScreen(Args args, QWidget *parent) : QWidget(parent), m_args(std::move(args))
{
    setObjectName(QStringLiteral("createInvoiceScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#createInvoiceScreen { background: %1; }").arg(AppColors::background.name()));
    m_state.editMode = m_args.invoiceId.has_value();

    m_customerTimer = new QTimer(this);
    m_customerTimer->setSingleShot(true);
    m_customerTimer->setInterval(searchPauseMs);
    connect(m_customerTimer, &QTimer::timeout, this, [this] { _searchCustomers(m_pendingCustomerQuery); });
    m_itemTimer = new QTimer(this);
    m_itemTimer->setSingleShot(true);
    m_itemTimer->setInterval(searchPauseMs);
    connect(m_itemTimer, &QTimer::timeout, this, [this] { _searchItems(m_pendingItemQuery); });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);

    m_loadingPage = new QWidget;
    m_loadingPage->setObjectName(QStringLiteral("loadingPage"));
    auto *loadingLayout = new QVBoxLayout(m_loadingPage);
    auto *ring = new CircularProgressIndicator(m_loadingPage);
    ring->setDiameter(36);
    loadingLayout->addStretch();
    loadingLayout->addWidget(ring, 0, Qt::AlignCenter);
    loadingLayout->addStretch();
    m_pages->addWidget(m_loadingPage);

    // A failed opening load says so, with a way to try again and a way back.
    m_failurePage = new QWidget;
    m_failurePage->setObjectName(QStringLiteral("loadFailurePage"));
    auto *failureLayout = new QVBoxLayout(m_failurePage);
    failureLayout->setContentsMargins(0, 0, 0, 0);
    failureLayout->addWidget(FormFields::appBar(this, isEditMode() ? QStringLiteral("Edit Invoice")
                                                                        : QStringLiteral("Create Invoice")));
    failureLayout->addStretch();
    m_failureText = new QLabel;
    m_failureText->setObjectName(QStringLiteral("loadFailureText"));
    m_failureText->setWordWrap(true);
    m_failureText->setAlignment(Qt::AlignCenter);
    failureLayout->addWidget(m_failureText);
    m_retry = new QPushButton(QStringLiteral("Retry"));
    m_retry->setObjectName(QStringLiteral("retryButton"));
    connect(m_retry, &QPushButton::clicked, this, [this] { run(this, &CreateInvoiceScreen::_initialize); });
    failureLayout->addWidget(m_retry, 0, Qt::AlignCenter);
    failureLayout->addStretch();
    m_pages->addWidget(m_failurePage);

    _buildForm();
    UnsavedChanges::guard(this, [this] { return m_state.formText(); });
    m_pages->setCurrentWidget(m_loadingPage);
    run(this, &CreateInvoiceScreen::_initialize);
}

CreateInvoiceScreen::~CreateInvoiceScreen() = default;

bool CreateInvoiceScreen::isLoading() const
{
    return m_loading;
}

QDate CreateInvoiceScreen::_today() const
{
    return IstTime::now().date();
}

QCoro::Task<void> CreateInvoiceScreen::_initialize()
{
    QPointer<CreateInvoiceScreen> self(this);
    m_loading = true;
    m_pages->setCurrentWidget(m_loadingPage);
    // Started together, awaited together: each runs while the others wait for their answers.
    QCoro::Task<Loaded<QList<Item>>> items = capture(ItemService::getItems());
    QCoro::Task<Loaded<QList<Customer>>> customers = capture(CustomerService::getCustomers());
    QCoro::Task<Loaded<Country>> country = capture(loadCountry());
    QCoro::Task<Loaded<TaxSetup>> tax = capture(loadTaxSetup());
    const Loaded<QList<Item>> loadedItems = co_await std::move(items);
    const Loaded<QList<Customer>> loadedCustomers = co_await std::move(customers);
    const Loaded<Country> loadedCountry = co_await std::move(country);
    const Loaded<TaxSetup> loadedTax = co_await std::move(tax);
    if (!self)
        co_return;
    for (const std::exception_ptr &failure :
         {loadedItems.failure, loadedCustomers.failure, loadedCountry.failure, loadedTax.failure}) {
        if (failure) {
            _showLoadFailure(ErrorText::forDisplay(failure), true);
            co_return;
        }
    }
    m_state.allItems = *loadedItems.value;
    m_state.allCustomers = *loadedCustomers.value;
    m_state.selectedCountry = *loadedCountry.value;
    m_state.applyTaxSetup(loadedTax.value->enabled, loadedTax.value->state, loadedTax.value->rates);
    if (!isEditMode())
        m_state.invoiceNumber = QStringLiteral("Auto");
    co_await _fill();
}

QCoro::Task<void> CreateInvoiceScreen::_fill()
{
    QPointer<CreateInvoiceScreen> self(this);
    const QDate today = _today();
    if (m_args.invoiceId) {
        std::optional<InvoiceBundle> bundle;
        std::optional<Customer> storedCustomer;
        try {
            bundle = co_await InvoiceService::getInvoiceBundle(*m_args.invoiceId);
            // The invoice's own customer even when archived since: the list holds only the
            // others, and a namesake must not take its place.
            if (bundle && bundle->invoice.customer_id)
                storedCustomer = co_await CustomerService::getCustomerById(*bundle->invoice.customer_id);
        } catch (...) {
            if (self)
                _showLoadFailure(ErrorText::forDisplay(std::current_exception()), true);
            co_return;
        }
        if (!self)
            co_return;
        if (!bundle) {
            // Nothing to keep the number, date and received amount from: no form to save.
            _showLoadFailure(QStringLiteral("This invoice was not found. It may have been deleted."), false);
            co_return;
        }
        m_state.loadExisting(*bundle, storedCustomer);
        _writeFieldsFromState(true);
    } else if (m_args.voiceDraft) {
        m_state.prefillFromVoice(*m_args.voiceDraft, today);
        _writeFieldsFromState(false);
    } else if (m_args.quotation) {
        m_state.prefillFromQuotation(*m_args.quotation, m_args.quotationLines, today);
        _writeFieldsFromState(true);
    } else if (m_args.onlineOrder) {
        m_unmatchedOrderLines = m_state.prefillFromOnlineOrder(*m_args.onlineOrder, m_args.onlineOrderItems);
        _writeFieldsFromState(true);
    } else if (m_args.salesOrder) {
        m_unmatchedOrderLines = m_state.prefillFromSalesOrder(*m_args.salesOrder, m_args.salesOrderItems);
        _writeFieldsFromState(true);
    } else {
        _writeFieldsFromState(false);
    }
    m_loading = false;
    m_pages->setCurrentWidget(m_formPage);
    _refresh();
    // The form as loaded (or as its source filled it) is what leaving without asking keeps.
    UnsavedChanges::markClean(this);
    if (!m_unmatchedOrderLines.isEmpty())
        MessageBar::show(this, QStringLiteral("Not in the catalogue, kept without stock: ") + m_unmatchedOrderLines.join(QStringLiteral(", ")));
}

void CreateInvoiceScreen::_showLoadFailure(const QString &text, bool canRetry)
{
    m_loading = false;
    m_failureText->setText(text);
    m_retry->setVisible(canRetry);
    m_pages->setCurrentWidget(m_failurePage);
}

QWidget *CreateInvoiceScreen::_section(const QString &title, QVBoxLayout **content)
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("sectionCard"));
    card->setStyleSheet(QStringLiteral("#sectionCard { background: %1; border: 1px solid %2; border-radius: 14px; }")
                            .arg(AppColors::surface.name(), AppColors::border.name()));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(18, 16, 18, 18);
    layout->setSpacing(10);
    auto *heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("sectionTitle"));
    heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700; color: %1;").arg(AppColors::darkText.name()));
    layout->addWidget(heading);
    *content = layout;
    return card;
}

void CreateInvoiceScreen::_buildForm()
{
    m_formPage = new QWidget;
    m_formPage->setObjectName(QStringLiteral("formPage"));
    auto *pageLayout = new QVBoxLayout(m_formPage);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    pageLayout->addWidget(FormFields::appBar(this, isEditMode() ? QStringLiteral("Edit Invoice")
                                                                     : QStringLiteral("Create Invoice")));
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("invoiceScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, #invoiceBody { background: transparent; }"));
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("invoiceBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(16);
    scroll->setWidget(body);
    pageLayout->addWidget(scroll, 1);
    m_pages->addWidget(m_formPage);

    // 1. The invoice type: a prompt with two choices, or the chosen type.
    QVBoxLayout *typeLayout = nullptr;
    m_typeSection = _section(QStringLiteral("Invoice Type"), &typeLayout);
    m_typePrompt = new QWidget;
    auto *promptLayout = new QVBoxLayout(m_typePrompt);
    promptLayout->setContentsMargins(0, 0, 0, 0);
    promptLayout->addWidget(muted(QStringLiteral("Choose bill type to continue.")));
    auto choice = [this, promptLayout](const QString &name, const QString &glyph, const QString &title,
                                       const QString &subtitle, const QString &type) {
        auto *card = new QPushButton(glyph + QStringLiteral("   ") + title + QStringLiteral("\n") + subtitle);
        card->setObjectName(name);
        card->setMinimumHeight(64);
        card->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 10px 14px; border: 1px solid %1; "
                                           "border-radius: 12px; background: %2; color: %3; }")
                                .arg(AppColors::border.name(), AppColors::surface.name(), AppColors::darkText.name()));
        connect(card, &QPushButton::clicked, this, [this, type] { setInvoiceType(type); });
        promptLayout->addWidget(card);
    };
    choice(QStringLiteral("gstChoice"), AppGlyphs::receipt, QStringLiteral("GST Invoice"),
           QStringLiteral("Tax-enabled billing with GST calculation."), QStringLiteral("gst_invoice"));
    choice(QStringLiteral("nonGstChoice"), AppGlyphs::document, QStringLiteral("Non-GST Bill"),
           QStringLiteral("Simple bill without charging tax."), QStringLiteral("non_gst_invoice"));
    typeLayout->addWidget(m_typePrompt);
    m_typeBanner = new QFrame;
    m_typeBanner->setObjectName(QStringLiteral("typeBanner"));
    auto *bannerLayout = new QHBoxLayout(m_typeBanner);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    bannerLayout->addWidget(new QLabel(AppGlyphs::check));
    auto *bannerTexts = new QVBoxLayout;
    m_bannerTitle = new QLabel;
    m_bannerTitle->setObjectName(QStringLiteral("typeBannerTitle"));
    m_bannerTitle->setStyleSheet(QStringLiteral("font-weight: 700;"));
    m_bannerSubtitle = muted({}, QStringLiteral("typeBannerSubtitle"));
    bannerTexts->addWidget(m_bannerTitle);
    bannerTexts->addWidget(m_bannerSubtitle);
    bannerLayout->addLayout(bannerTexts, 1);
    m_changeType = new QPushButton(QStringLiteral("Change"));
    m_changeType->setObjectName(QStringLiteral("changeTypeButton"));
    connect(m_changeType, &QPushButton::clicked, this, [this] { setInvoiceType(std::nullopt); });
    bannerLayout->addWidget(m_changeType);
    typeLayout->addWidget(m_typeBanner);
    column->addWidget(m_typeSection);
    m_revealNote = muted(QStringLiteral("Select GST Invoice or Non-GST Bill to reveal the full invoice form."),
                         QStringLiteral("revealNote"));
    column->addWidget(m_revealNote);

    m_form = new QWidget;
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(16);
    column->addWidget(m_form);

    // 2. Invoice details.
    QVBoxLayout *details = nullptr;
    form->addWidget(_section(QStringLiteral("Invoice Details"), &details));
    details->addWidget(fieldLabel(QStringLiteral("Invoice Number")));
    m_invoiceNumber = lineField(QStringLiteral("invoiceNumberField"), QStringLiteral("Invoice number"));
    details->addWidget(m_invoiceNumber);

    // 3. Customer details.
    QVBoxLayout *customer = nullptr;
    form->addWidget(_section(QStringLiteral("Customer Details"), &customer));
    customer->addWidget(fieldLabel(QStringLiteral("Customer Name")));
    m_customerName = lineField(QStringLiteral("customerNameField"), QStringLiteral("Enter or search customer name"));
    customer->addWidget(m_customerName);
    m_customerList = new SuggestionList(nullptr, searchLimit);
    m_customerList->setObjectName(QStringLiteral("customerSuggestions"));
    SuggestionKeys::attach(m_customerName, m_customerList);
    customer->addWidget(m_customerList);
    m_linkedNote = new QLabel(QStringLiteral("Selected customer linked successfully."));
    m_linkedNote->setObjectName(QStringLiteral("customerLinkedNote"));
    m_linkedNote->setStyleSheet(QStringLiteral("color: #2E7D32;"));
    customer->addWidget(m_linkedNote);
    customer->addWidget(fieldLabel(QStringLiteral("Phone Number")));
    auto *phoneRow = new QHBoxLayout;
    m_country = new QComboBox;
    m_country->setObjectName(QStringLiteral("countryPicker"));
    m_country->setMinimumHeight(38);
    for (const Country &country : SupportedCountries::all())
        m_country->addItem(country.dialCode, country.code);
    m_phone = lineField(QStringLiteral("phoneField"), QStringLiteral("Enter phone number"));
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    phoneRow->addWidget(m_country);
    phoneRow->addWidget(m_phone, 1);
    customer->addLayout(phoneRow);
    customer->addWidget(fieldLabel(QStringLiteral("Address")));
    m_address = new QPlainTextEdit;
    m_address->setObjectName(QStringLiteral("addressField"));
    m_address->setPlaceholderText(QStringLiteral("Enter customer address"));
    m_address->setTabChangesFocus(true);
    m_address->setFixedHeight(m_address->fontMetrics().lineSpacing() * 3 + 16);
    customer->addWidget(m_address);
    customer->addWidget(fieldLabel(QStringLiteral("Customer State")));
    m_statePicker = new QComboBox;
    m_statePicker->setObjectName(QStringLiteral("statePicker"));
    m_statePicker->setPlaceholderText(QStringLiteral("Select customer state"));
    m_statePicker->setMinimumHeight(38);
    m_statePicker->addItems(IndianStates::all());
    m_statePicker->setCurrentIndex(-1);
    customer->addWidget(m_statePicker);
    m_gstBox = new QWidget;
    auto *gstLayout = new QVBoxLayout(m_gstBox);
    gstLayout->setContentsMargins(0, 0, 0, 0);
    gstLayout->addWidget(fieldLabel(QStringLiteral("Tax / GST Number")));
    m_gstNumber = lineField(QStringLiteral("gstField"), QStringLiteral("Enter tax or GST number"));
    gstLayout->addWidget(m_gstNumber);
    customer->addWidget(m_gstBox);

    // 4. Adding items.
    QVBoxLayout *adding = nullptr;
    form->addWidget(_section(QStringLiteral("Add Items"), &adding));
    adding->addWidget(fieldLabel(QStringLiteral("Search Item")));
    auto *searchRow = new QHBoxLayout;
    m_itemSearch = lineField(QStringLiteral("itemSearchField"), QStringLiteral("Search by item name, SKU, barcode, category"));
    auto *scan = new QToolButton;
    scan->setObjectName(QStringLiteral("scanButton"));
    scan->setText(AppGlyphs::grid);
    scan->setToolTip(QStringLiteral("Scan barcode / QR"));
    scan->setFixedSize(40, 38);
    connect(scan, &QToolButton::clicked, this, [this] { run(this, &CreateInvoiceScreen::scanAndAddItem); });
    searchRow->addWidget(m_itemSearch, 1);
    searchRow->addWidget(scan);
    adding->addLayout(searchRow);
    m_itemList = new SuggestionList(nullptr, searchLimit);
    m_itemList->setObjectName(QStringLiteral("itemSuggestions"));
    SuggestionKeys::attach(m_itemSearch, m_itemList);
    adding->addWidget(m_itemList);

    // 5. The lines.
    QVBoxLayout *lines = nullptr;
    form->addWidget(_section(QStringLiteral("Invoice Items"), &lines));
    m_noLines = muted(QStringLiteral("No items added yet"), QStringLiteral("noLinesText"));
    lines->addWidget(m_noLines);
    m_linesBox = new QVBoxLayout;
    m_linesBox->setSpacing(10);
    lines->addLayout(m_linesBox);

    // 6. Payment.
    QVBoxLayout *payment = nullptr;
    form->addWidget(_section(QStringLiteral("Payment Details"), &payment));
    payment->addWidget(fieldLabel(QStringLiteral("Payment Mode")));
    m_paymentMode = picker(QStringLiteral("paymentModePicker"), {{QStringLiteral("Cash"), QStringLiteral("cash")},
                                                                {QStringLiteral("Bank / UPI"), QStringLiteral("bank")},
                                                                {QStringLiteral("Credit"), QStringLiteral("credit")}});
    payment->addWidget(m_paymentMode);
    m_paymentNote = muted({}, QStringLiteral("paymentModeNote"));
    payment->addWidget(m_paymentNote);
    m_collectionBox = new QWidget;
    auto *collection = new QVBoxLayout(m_collectionBox);
    collection->setContentsMargins(0, 0, 0, 0);
    collection->addWidget(fieldLabel(QStringLiteral("Collected Now")));
    m_collected = lineField(QStringLiteral("collectedField"), QStringLiteral("0"));
    m_collected->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    collection->addWidget(m_collected);
    collection->addWidget(fieldLabel(QStringLiteral("Collected Via")));
    m_collectedVia = picker(QStringLiteral("collectedViaPicker"), {{QStringLiteral("Cash"), QStringLiteral("cash")},
                                                                  {QStringLiteral("Bank / UPI"), QStringLiteral("bank")}});
    collection->addWidget(m_collectedVia);
    m_collectedNote = muted({}, QStringLiteral("collectedNote"));
    collection->addWidget(m_collectedNote);
    payment->addWidget(m_collectionBox);
    m_dueBox = new QWidget;
    auto *due = new QVBoxLayout(m_dueBox);
    due->setContentsMargins(0, 0, 0, 0);
    due->addWidget(fieldLabel(QStringLiteral("Due Date (Optional)")));
    auto *dueRow = new QHBoxLayout;
    m_dueButton = new QPushButton;
    m_dueButton->setObjectName(QStringLiteral("dueDateButton"));
    m_dueButton->setMinimumHeight(38);
    m_dueButton->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 0 12px; border: 1px solid %1; "
                                              "border-radius: 10px; background: %2; }")
                                   .arg(AppColors::border.name(), AppColors::surface.name()));
    connect(m_dueButton, &QPushButton::clicked, this, [this] { run(this, &CreateInvoiceScreen::_pickDueDate); });
    m_dueClear = new QToolButton;
    m_dueClear->setObjectName(QStringLiteral("dueDateClear"));
    m_dueClear->setText(AppGlyphs::close);
    m_dueClear->setToolTip(QStringLiteral("Clear due date"));
    connect(m_dueClear, &QToolButton::clicked, this, [this] {
        m_state.dueDate.reset();
        m_state.dueDatePickedByUser = true;
        _refresh();
    });
    dueRow->addWidget(m_dueButton, 1);
    dueRow->addWidget(m_dueClear);
    due->addLayout(dueRow);
    due->addWidget(muted(QStringLiteral("Set a reminder date for this pending credit invoice.")));
    payment->addWidget(m_dueBox);

    // 7. The summary.
    auto *summaryCard = new QFrame;
    summaryCard->setObjectName(QStringLiteral("sectionCard"));
    summaryCard->setStyleSheet(QStringLiteral("#sectionCard { background: %1; border: 1px solid %2; border-radius: 14px; }")
                                   .arg(AppColors::surface.name(), AppColors::border.name()));
    auto *summary = new QVBoxLayout(summaryCard);
    summary->setContentsMargins(18, 16, 18, 18);
    m_summaryTitle = new QLabel;
    m_summaryTitle->setObjectName(QStringLiteral("summaryTitle"));
    m_summaryTitle->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700; color: %1;").arg(AppColors::darkText.name()));
    summary->addWidget(m_summaryTitle);
    m_summaryRows = new QVBoxLayout;
    m_summaryRows->setSpacing(6);
    summary->addLayout(m_summaryRows);
    form->addWidget(summaryCard);

    // 8. Saving.
    m_save = new PrimaryButton(isEditMode() ? QStringLiteral("Update Invoice") : QStringLiteral("Generate Invoice"));
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setIconText(isEditMode() ? AppGlyphs::check : AppGlyphs::receipt);
    m_save->setOnPressed([this] { run(this, &CreateInvoiceScreen::generateInvoice); });
    form->addWidget(m_save);
    column->addStretch(1);

    // What the controls change.
    connect(m_customerName, &QLineEdit::textChanged, this, &CreateInvoiceScreen::_onCustomerNameChanged);
    connect(m_itemSearch, &QLineEdit::textChanged, this, &CreateInvoiceScreen::_onItemSearchChanged);
    connect(m_invoiceNumber, &QLineEdit::textEdited, this, [this](const QString &text) { m_state.invoiceNumber = text; });
    connect(m_phone, &QLineEdit::textChanged, this, [this](const QString &text) { m_state.phone = text; });
    connect(m_address, &QPlainTextEdit::textChanged, this, [this] { m_state.address = m_address->toPlainText(); });
    connect(m_gstNumber, &QLineEdit::textChanged, this, [this](const QString &text) { m_state.gstNumber = text; });
    connect(m_collected, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_state.collectedAmount == text)
            return;
        m_state.collectedAmount = text;
        m_state.syncCustomerDueDateDefault(_today());
        _refresh();
    });
    connect(m_statePicker, &QComboBox::activated, this, [this](int index) {
        setCustomerState(index < 0 ? QString() : m_statePicker->itemText(index));
    });
    connect(m_country, &QComboBox::activated, this, [this](int index) {
        if (index < 0)
            return;
        m_state.selectedCountry = SupportedCountries::all().at(index);
        saveCountry(m_state.selectedCountry->dialCode);
        _refresh();
    });
    connect(m_paymentMode, &QComboBox::activated, this,
            [this](int index) { setPaymentMode(m_paymentMode->itemData(index).toString()); });
    connect(m_collectedVia, &QComboBox::activated, this, [this](int index) {
        m_state.collectedVia = m_collectedVia->itemData(index).toString();
        _refresh();
    });
    connect(m_customerList, &SuggestionList::chosen, this, [this](const QString &text) {
        for (const Customer &customer : m_customerSuggestions) {
            if (customerRow(customer) == text) {
                selectCustomer(customer);
                return;
            }
        }
    });
    connect(m_itemList, &SuggestionList::chosen, this, [this](const QString &text) {
        for (const Item &item : m_itemSuggestions) {
            if (itemRow(item, std::nullopt).section(QLatin1Char('\n'), 0, 0) == text.section(QLatin1Char('\n'), 0, 0)
                && text.startsWith(itemRow(item, std::nullopt))) {
                addItem(item);
                return;
            }
        }
    });
    // Focus leaving a search field closes its list (a click on the list keeps the focus).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *) {
        if (old == m_customerName && m_customerList->isVisible())
            m_customerList->hide();
        if (old == m_itemSearch && m_itemList->isVisible())
            m_itemList->hide();
    });
    m_customerName->installEventFilter(this);
    m_itemSearch->installEventFilter(this);
    m_customerList->hide();
    m_itemList->hide();
}

bool CreateInvoiceScreen::eventFilter(QObject *watched, QEvent *event)
{
    // A press on a search field opens its list again when it holds suggestions.
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == m_customerName && !m_customerSuggestions.isEmpty())
            m_customerList->show();
        if (watched == m_itemSearch && !m_itemSuggestions.isEmpty())
            m_itemList->show();
    }
    return QWidget::eventFilter(watched, event);
}

void CreateInvoiceScreen::mousePressEvent(QMouseEvent *event)
{
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    m_customerList->hide();
    m_itemList->hide();
    QWidget::mousePressEvent(event);
}

void CreateInvoiceScreen::_writeFieldsFromState(bool nameStartsSearch)
{
    // The fields follow the state; a name written by a prefill or the edit load searches as
    // typing does, while the customer that step linked stays linked.
    const std::optional<Customer> linked = m_state.selectedCustomer;
    m_suppressCustomerSearch = !nameStartsSearch;
    m_customerName->setText(m_state.customerName);
    m_suppressCustomerSearch = false;
    m_state.selectedCustomer = linked;
    m_phone->setText(m_state.phone);
    m_address->setPlainText(m_state.address);
    m_gstNumber->setText(m_state.gstNumber);
    m_invoiceNumber->setText(m_state.invoiceNumber);
    m_collected->setText(m_state.collectedAmount);
}

void CreateInvoiceScreen::_onCustomerNameChanged(const QString &text)
{
    m_state.customerName = text;
    if (m_suppressCustomerSearch)
        return;
    const QString query = text.trimmed();
    if (!query.isEmpty()) {
        m_state.selectedCustomer.reset();
        m_pendingCustomerQuery = query;
        m_customerTimer->start();
    } else {
        m_customerTimer->stop();
        ++m_customerSearchRun;
        m_customerSuggestions.clear();
        m_customerList->hide();
        m_state.selectedCustomer.reset();
        if (!m_state.dueDatePickedByUser)
            m_state.dueDate.reset();
    }
    if (!m_loading)
        _refresh();
}

void CreateInvoiceScreen::_onItemSearchChanged(const QString &text)
{
    const QString query = text.trimmed();
    if (!query.isEmpty()) {
        m_pendingItemQuery = query;
        m_itemTimer->start();
        return;
    }
    m_itemTimer->stop();
    ++m_itemSearchRun;
    m_itemSuggestions.clear();
    m_itemList->hide();
    _refreshSuggestions();
}

QCoro::Task<void> CreateInvoiceScreen::_searchCustomers(QString query)
{
    QPointer<CreateInvoiceScreen> self(this);
    const int runNumber = ++m_customerSearchRun;
    QList<Customer> found;
    bool failed = false;
    try {
        found = (co_await CustomerService::getCustomersPaginated(searchLimit, query, 0)).data;
    } catch (...) {
        failed = true;
    }
    // Only the latest search's answer counts; a slower older one is dropped.
    if (!self || runNumber != m_customerSearchRun)
        co_return;
    if (failed) {
        found.clear();
        const QString folded = query.toLower();
        for (const Customer &customer : m_state.allCustomers) {
            if (containsFolded(customer.name, folded) || containsFolded(customer.phone, folded)
                || containsFolded(customer.email, folded) || containsFolded(customer.gstNumber, folded))
                found.append(customer);
            if (found.size() == fallbackLimit)
                break;
        }
    }
    m_customerSuggestions = found;
    m_customerList->setVisible(!found.isEmpty());
    _refreshSuggestions();
}

QCoro::Task<void> CreateInvoiceScreen::_searchItems(QString query)
{
    QPointer<CreateInvoiceScreen> self(this);
    const int runNumber = ++m_itemSearchRun;
    QList<Item> found;
    bool failed = false;
    try {
        found = (co_await ItemService::getItemsPaginated(searchLimit, query, 0)).items;
    } catch (...) {
        failed = true;
    }
    if (!self || runNumber != m_itemSearchRun)
        co_return;
    if (failed) {
        found.clear();
        const QString folded = query.toLower();
        for (const Item &item : m_state.allItems) {
            if (containsFolded(item.name, folded) || containsFolded(item.sku, folded)
                || containsFolded(item.barcodeValue, folded) || containsFolded(item.category, folded)
                || containsFolded(item.hsnCode, folded))
                found.append(item);
            if (found.size() == fallbackLimit)
                break;
        }
    }
    m_itemSuggestions = found;
    m_itemList->setVisible(!found.isEmpty());
    _refreshSuggestions();
}

void CreateInvoiceScreen::selectCustomer(const Customer &customer)
{
    m_customerTimer->stop();
    ++m_customerSearchRun;
    m_state.selectCustomer(customer, _today());
    _writeFieldsFromState(false);
    m_customerSuggestions.clear();
    m_customerList->hide();
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    _refresh();
}

void CreateInvoiceScreen::addItem(const Item &item)
{
    m_itemTimer->stop();
    m_state.addItem(item);
    m_itemSearch->clear();
    m_itemSuggestions.clear();
    m_itemList->hide();
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    _refresh();
}

QCoro::Task<void> CreateInvoiceScreen::scanAndAddItem()
{
    QPointer<CreateInvoiceScreen> self(this);
    const QVariant scanned = co_await Navigator::push(new BarcodeScannerScreen);
    if (!self || !scanned.isValid() || scanned.toString().isEmpty())
        co_return;
    if (const std::optional<Item> item = m_state.itemForBarcode(scanned.toString()))
        addItem(*item);
    else
        MessageBar::show(this, QStringLiteral("No item found for scanned barcode/QR"));
}

void CreateInvoiceScreen::setInvoiceType(const std::optional<QString> &type)
{
    QWidget *before = type ? m_typePrompt : m_typeBanner;
    m_state.setInvoiceType(type);
    _refresh();
    // The new content fades in as it replaces the old.
    QWidget *shown = type ? m_form : m_typePrompt;
    if (before && shown->isVisible()) {
        auto *effect = new QGraphicsOpacityEffect(shown);
        shown->setGraphicsEffect(effect);
        auto *fade = new QPropertyAnimation(effect, "opacity", shown);
        fade->setDuration(260);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        connect(fade, &QPropertyAnimation::finished, shown, [shown] { shown->setGraphicsEffect(nullptr); });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void CreateInvoiceScreen::setPaymentMode(const QString &mode)
{
    if (isEditMode())
        return;
    m_state.setPaymentMode(mode, _today());
    if (mode != QLatin1String("credit"))
        m_collected->clear();
    _refresh();
}

void CreateInvoiceScreen::setCustomerState(const QString &state)
{
    m_state.customerState = state;
    _refresh();
}

QCoro::Task<void> CreateInvoiceScreen::_pickDueDate()
{
    QPointer<CreateInvoiceScreen> self(this);
    const QDate first = _today();
    const QDate last(first.year() + 10, 12, 31);
    QDate initial = m_state.dueDate.value_or(first);
    initial = std::clamp(initial, first, last);
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("dueDatePicker"));
    dialog->setWindowTitle(QStringLiteral("Due Date"));
    auto *layout = new QVBoxLayout(dialog);
    auto *calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(QStringLiteral("dueDateCalendar"));
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(initial);
    layout->addWidget(calendar);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    const int answer = co_await qCoro(dialog, &QDialog::finished);
    if (!self || answer != QDialog::Accepted)
        co_return;
    m_state.dueDate = calendar->selectedDate();
    m_state.dueDatePickedByUser = true;
    _refresh();
}

void CreateInvoiceScreen::_scheduleAutoDueDate()
{
    if (m_autoDueDateScheduled || !m_state.wantsAutoDueDate())
        return;
    m_autoDueDateScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_autoDueDateScheduled = false;
        if (!m_state.wantsAutoDueDate())
            return;
        m_state.syncCustomerDueDateDefault(_today());
        _refresh();
    });
}

void CreateInvoiceScreen::_refresh()
{
    if (m_loading)
        return;
    _scheduleAutoDueDate();
    const bool taxParts = m_state.showsTax();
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

    m_invoiceNumber->setReadOnly(!isEditMode());
    m_invoiceNumber->setPlaceholderText(isEditMode() ? QStringLiteral("Invoice number") : QStringLiteral("Auto-assigned on save"));
    m_linkedNote->setVisible(m_state.selectedCustomer.has_value());
    if (m_state.selectedCountry)
        m_country->setCurrentIndex(int(SupportedCountries::all().indexOf(*m_state.selectedCountry)));
    m_statePicker->setCurrentIndex(int(IndianStates::all().indexOf(m_state.customerState)));
    m_gstBox->setVisible(taxParts);

    const QString mode = m_state.paymentMode;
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
    if (draft.parsePartialCollectedAmount() > 0)
        m_collectedNote->setText(QStringLiteral("Collected amount will be added to ")
                                 + (m_state.collectedVia == QLatin1String("bank") ? QStringLiteral("bank / UPI")
                                                                                 : QStringLiteral("cash"))
                                 + QStringLiteral(" balance now, and the remaining amount will stay in receivable."));
    else
        m_collectedNote->setText(QStringLiteral("Full amount will stay in receivable until payment is collected."));
    m_dueBox->setVisible(m_state.showDueDateField());
    m_dueButton->setText(m_state.dueDate ? QStringLiteral("\U0001F4C5  ") + QLocale(QLocale::English).toString(*m_state.dueDate, QStringLiteral("dd MMM yyyy"))
                                         : QStringLiteral("\U0001F4C5  Select due date"));
    m_dueClear->setVisible(m_state.dueDate.has_value());

    if (m_saved)
        m_save->setLabel(QStringLiteral("Retry PDF"));
    m_save->setLoading(m_saving);
    _refreshLines();
    _refreshSummary();
    _refreshSuggestions();
}

void CreateInvoiceScreen::_refreshSuggestions()
{
    QStringList customers;
    for (const Customer &customer : m_customerSuggestions)
        customers.append(customerRow(customer));
    m_customerList->setSuggestions(customers);
    QStringList items;
    const InvoiceDraft draft = m_state.draft();
    for (const Item &item : m_itemSuggestions) {
        std::optional<QString> tax;
        if (m_state.showsTax()) {
            const std::optional<TaxRate> rate = draft.findTaxRateForItem(item);
            tax = rate && rate->totalRate > 0 ? rate->name : QStringLiteral("No Tax");
        }
        items.append(itemRow(item, tax));
    }
    m_itemList->setSuggestions(items);
}

void CreateInvoiceScreen::_refreshLines()
{
    const QList<BillItem> &lines = m_state.billItems;
    while (m_lineCards.size() > lines.size())
        m_lineCards.takeLast()->deleteLater();
    while (m_lineCards.size() < lines.size()) {
        auto *card = new InvoiceLineCard;
        card->setObjectName(QStringLiteral("lineCard"));
        // A card speaks for whichever line stands at its position now.
        auto position = [this, card] { return int(m_lineCards.indexOf(card)); };
        connect(card, &InvoiceLineCard::quantityTyped, this, [this, position](double quantity) {
            const int i = position();
            if (i >= 0 && i < m_state.billItems.size()) {
                m_state.billItems[i].quantity = quantity;
                _refresh();
            }
        });
        connect(card, &InvoiceLineCard::priceTyped, this, [this, position](double price) {
            const int i = position();
            if (i >= 0 && i < m_state.billItems.size()) {
                m_state.billItems[i].price = price;
                _refresh();
            }
        });
        connect(card, &InvoiceLineCard::increase, this, [this, position] {
            const int i = position();
            if (i >= 0 && i < m_state.billItems.size()) {
                m_state.billItems[i].quantity += 1;
                _refresh();
            }
        });
        connect(card, &InvoiceLineCard::decrease, this, [this, position] {
            const int i = position();
            if (i >= 0 && i < m_state.billItems.size() && m_state.billItems[i].quantity - 1 > 0) {
                m_state.billItems[i].quantity -= 1;
                _refresh();
            }
        });
        connect(card, &InvoiceLineCard::remove, this, [this, position] {
            const int i = position();
            if (i >= 0 && i < m_state.billItems.size()) {
                m_state.billItems.removeAt(i);
                _refresh();
            }
        });
        m_linesBox->addWidget(card);
        m_lineCards.append(card);
    }
    m_noLines->setVisible(lines.isEmpty());
    const InvoiceDraft draft = m_state.draft();
    for (int i = 0; i < lines.size(); ++i) {
        const BillItem &line = lines.at(i);
        InvoiceLineCard::View view;
        view.name = line.item.name;
        view.sku = line.item.sku;
        view.unit = line.item.unitOfMeasure;
        view.stock = line.item.stock;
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
    while (QLayoutItem *item = m_summaryRows->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (const InvoiceSummaryRow &row : InvoiceSummary::rows(m_state)) {
        using Kind = InvoiceSummaryRow::Kind;
        const QString colour = (row.muted ? AppColors::mutedText : AppColors::darkText).name();
        if (row.kind == Kind::Divider) {
            auto *line = new QFrame;
            line->setFrameShape(QFrame::HLine);
            line->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::border.name()));
            m_summaryRows->addWidget(line);
            continue;
        }
        if (row.kind == Kind::Note || row.kind == Kind::Heading || row.kind == Kind::GroupTitle) {
            QLabel *label = row.kind == Kind::Note ? muted(row.label, QStringLiteral("summaryNote")) : fieldLabel(row.label);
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
        value->setObjectName(QStringLiteral("summary:") + row.label);
        const QString weight = row.kind == Kind::Emphasised ? QStringLiteral("font-size: 17px; font-weight: 700;") : QString();
        label->setStyleSheet(QStringLiteral("color: %1; %2").arg(colour, weight));
        value->setStyleSheet(QStringLiteral("color: %1; %2").arg(colour, weight));
        layout->addWidget(label, 1);
        layout->addWidget(value);
        m_summaryRows->addWidget(line);
    }
}

void CreateInvoiceScreen::_setSaving(bool saving)
{
    m_saving = saving;
    m_save->setLoading(saving);
}

QCoro::Task<void> CreateInvoiceScreen::generateInvoice()
{
    if (m_saving || m_loading)
        co_return;
    QPointer<CreateInvoiceScreen> self(this);
    if (m_saved) {
        // Stored already: only the PDF and the preview are left to do.
        _setSaving(true);
        co_await _showDocument();
        if (self)
            _setSaving(false);
        co_return;
    }

    const InvoiceTotals totals = m_state.totals();
    if (const QString refusal = m_state.saveRefusal(totals); !refusal.isEmpty()) {
        MessageBar::show(this, refusal);
        co_return;
    }
    const PaymentSnapshot snapshot = m_state.paymentSnapshot(totals.grandTotal);
    const Invoice header = m_state.header(totals, snapshot, IstTime::nowUtcIso());
    const QList<InvoiceLine> lines = m_state.lineSnapshots();
    _setSaving(true);

    QJsonObject answer;
    try {
        if (!isEditMode()) {
            const bool credit = m_state.paymentMode == QLatin1String("credit");
            std::optional<double> initialPaid;
            std::optional<QString> initialMode;
            if (credit)
                initialPaid = snapshot.paidAmount;
            if (credit && snapshot.paidAmount > 0)
                initialMode = m_state.collectedVia;
            // The source is marked in the same transaction; a second conversion is refused.
            InvoiceSourceIds source;
            if (m_args.quotation)
                source.quotationId = m_args.quotation->id;
            if (m_args.salesOrder)
                source.orderId = m_args.salesOrder->id;
            answer = co_await InvoiceService::createInvoice(header, lines, initialPaid, initialMode, source);
        } else {
            Invoice update = header.copyWith({.id = *m_args.invoiceId});
            answer = co_await InvoiceService::updateInvoice(update, *m_args.invoiceId, lines);
        }
    } catch (...) {
        if (self) {
            _setSaving(false);
            MessageBar::show(this, _saveFailureText(std::current_exception()));
        }
        co_return;
    }
    if (!isEditMode())
        m_createdAnswer = answer;

    const QJsonValue numberValue = answer.value(QStringLiteral("invoice_number"));
    QString number;
    if (numberValue.isString())
        number = numberValue.toString();
    else if (numberValue.isDouble())
        number = QString::number(numberValue.toDouble());
    else
        number = isEditMode() && m_state.existingInvoice ? m_state.existingInvoice->invoiceNumber : QString();
    Invoice::Changes printed;
    // The id names the PDF's file apart from any other document of the same number.
    const QJsonValue idValue = answer.value(QStringLiteral("invoice_id"));
    if (isEditMode())
        printed.id = *m_args.invoiceId;
    else if (idValue.isDouble())
        printed.id = idValue.toInteger();
    printed.invoiceNumber = number;
    printed.paymentStatus = snapshot.status;
    printed.paidAmount = snapshot.paidAmount;
    printed.dueAmount = snapshot.dueAmount;
    if (m_createdAnswer) {
        if (const QJsonValue status = answer.value(QStringLiteral("payment_status")); status.isString())
            printed.paymentStatus = status.toString();
        if (const QJsonValue paid = answer.value(QStringLiteral("paid_amount")); paid.isDouble())
            printed.paidAmount = paid.toDouble();
        if (const QJsonValue due = answer.value(QStringLiteral("due_amount")); due.isDouble())
            printed.dueAmount = due.toDouble();
    }
    const QString shownNumber = isEditMode() ? m_invoiceNumber->text().trimmed() : number;
    m_saved = Saved{header.copyWith(printed), lines, shownNumber};
    UnsavedChanges::markClean(this); // stored: leaving now loses nothing, whatever its PDF does
    if (self)
        co_await _showDocument();
    if (self)
        _setSaving(false);
}

QCoro::Task<void> CreateInvoiceScreen::_showDocument()
{
    QPointer<CreateInvoiceScreen> self(this);
    const Saved saved = *m_saved;
    InvoiceDocument document;
    try {
        document = co_await documentSteps().make(saved.printable, saved.lines);
    } catch (...) {
        if (!self)
            co_return;
        // The invoice is stored whatever happened to its PDF: say both, and offer the PDF again.
        const QString what = isEditMode() ? QStringLiteral("updated") : QStringLiteral("saved");
        MessageBar::show(this, QStringLiteral("Invoice %1 is %2, but its PDF could not be made: %3")
                                   .arg(saved.number, what, ErrorText::forDisplay(std::current_exception())));
        _refresh();
        co_return;
    }
    if (!self)
        co_return;
    MessageBar::show(this, isEditMode() ? QStringLiteral("Invoice updated successfully")
                                        : QStringLiteral("Invoice saved successfully"));
    QWidget *preview = documentSteps().preview(document, saved.number);
    co_await Navigator::push(preview);
    if (!self)
        co_return;
    Navigator::pop(this, _resultForOpener());
}

QString CreateInvoiceScreen::_saveFailureText(std::exception_ptr failure) const
{
    // A source that already has its invoice (another window, or an earlier press) is refused with
    // a conflict: say what happened and that nothing new was stored.
    try {
        std::rethrow_exception(failure);
    } catch (const BackendError &error) {
        if (error.status() == 409 && (m_args.quotation || m_args.salesOrder)) {
            const QString what = m_args.quotation ? QStringLiteral("This quotation") : QStringLiteral("This order");
            return what + QStringLiteral(" has already been converted to an invoice; no second invoice was created.");
        }
    } catch (...) {
    }
    return ErrorText::forDisplay(failure);
}

QVariant CreateInvoiceScreen::_resultForOpener() const
{
    if (m_createdAnswer && (m_args.onlineOrder || m_args.quotation))
        return m_createdAnswer->toVariantMap();
    if (m_createdAnswer && m_args.salesOrder) {
        QVariantMap result;
        result.insert(QStringLiteral("invoice_id"), m_createdAnswer->value(QStringLiteral("invoice_id")).toVariant());
        result.insert(QStringLiteral("invoice_number"), m_saved ? m_saved->number : QString());
        return result;
    }
    return true;
}
