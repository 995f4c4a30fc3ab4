// The sections of the invoice editor's form, top to bottom, and what their controls change.
#include "CreateInvoiceScreen.h"

#include "models/IndianStates.h"
#include "models/SupportedCountries.h"
#include "services/core/CountryPrefService.h"
#include "theme/AppStyle.h"
#include "utils/Attempt.h"
#include "widgets/AppGlyphs.h"
#include "widgets/DateField.h"
#include "widgets/EditorFrame.h"
#include "widgets/FormFields.h"
#include "widgets/SuggestionList.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Given to both the customer and the item suggestion list, so the two are built with the same
// limit.
constexpr int searchLimit = 10;

// Makes a field with no label and no parent, for rows where it shares its line with other widgets:
// the phone number beside the country picker, the item search beside its buttons. The caller must
// add it to a layout, which then gives it a parent. The height of 38 matches those neighbours.
QLineEdit *lineField(const QString &objectName, const QString &hint)
{
    auto *field = new QLineEdit;
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    field->setMinimumHeight(38);
    return field;
}

// The choice holds for this invoice whatever happens; only the next editor's start may miss it.
QCoro::Task<void> saveCountry(QString dialCode)
{
    // The dial code is taken by value so that the coroutine owns it: the country picker's handler
    // drops the returned task and goes on without waiting for the save.
    co_await attempt(CountryPrefService::saveCountryCode(dialCode));
}

} // namespace

// The type section goes straight into the frame's body, while the other sections go into m_form,
// one widget that can be shown or hidden as a whole. The searches come last, when the name field,
// the item field and both suggestion lists exist.
void CreateInvoiceScreen::_buildForm()
{
    _buildTypeSection();
    QVBoxLayout *form = FormFields::addGroup(m_frame->body(), &m_form);
    form->setSpacing(16);
    _buildDetailsSection(form);
    _buildCustomerSection(form);
    _buildItemSections(form);
    _buildPaymentSection(form);
    _buildSummarySection(form);
    // Label and glyph are picked once, from whether the editor was opened with an invoice id. The
    // press starts generateInvoice and does not wait for it to finish.
    m_frame->addSaveButton(isEditMode() ? QStringLiteral("Update Invoice") : QStringLiteral("Generate Invoice"),
                           isEditMode() ? AppGlyphs::check : AppGlyphs::receipt, [this] { generateInvoice(); }, form);
    _makeSearches();
}

// The invoice type: a prompt with two choices, or the chosen type.
void CreateInvoiceScreen::_buildTypeSection()
{
    QVBoxLayout *section = m_frame->addSection(QStringLiteral("Invoice Type"));
    // The layout's parent widget is the section itself, kept so that prompt and banner can be
    // handled together.
    m_typeSection = section->parentWidget();
    QVBoxLayout *prompt = FormFields::addGroup(section, &m_typePrompt);
    prompt->addWidget(FormFields::note(QStringLiteral("Choose bill type to continue.")));
    auto choice = [this, prompt](const QString &name, const QString &glyph, const QString &title,
                                 const QString &subtitle, const QString &type) {
        auto *card = new QPushButton(glyph + QStringLiteral("   ") + title + QStringLiteral("\n") + subtitle);
        card->setObjectName(name);
        card->setMinimumHeight(64);
        AppStyle::mark(card, AppStyle::ChoiceCard);
        // The type is copied into the handler because the parameter is a reference that ends with
        // this call, while the click comes later.
        connect(card, &QPushButton::clicked, this, [this, type] { setInvoiceType(type); });
        prompt->addWidget(card);
    };
    // The last argument is the value handed to setInvoiceType; the title and subtitle are only
    // shown. Rewording a card is harmless, but changing gst_invoice or non_gst_invoice changes
    // what the rest of the editor receives.
    choice(QStringLiteral("gstChoice"), AppGlyphs::receipt, QStringLiteral("GST Invoice"),
           QStringLiteral("Tax-enabled billing with GST calculation."), QStringLiteral("gst_invoice"));
    choice(QStringLiteral("nonGstChoice"), AppGlyphs::document, QStringLiteral("Non-GST Bill"),
           QStringLiteral("Simple bill without charging tax."), QStringLiteral("non_gst_invoice"));
    // The banner is built next to the prompt from the start, and its two labels are kept as
    // members so that their texts can follow the chosen type.
    m_typeBanner = new QWidget;
    m_typeBanner->setObjectName(QStringLiteral("typeBanner"));
    auto *banner = new QHBoxLayout(m_typeBanner);
    banner->setContentsMargins(0, 0, 0, 0);
    banner->addWidget(new QLabel(AppGlyphs::check));
    auto *texts = new QVBoxLayout;
    m_bannerTitle = FormFields::fieldLabel({});
    m_bannerTitle->setObjectName(QStringLiteral("typeBannerTitle"));
    m_bannerSubtitle = FormFields::note({}, QStringLiteral("typeBannerSubtitle"));
    texts->addWidget(m_bannerTitle);
    texts->addWidget(m_bannerSubtitle);
    banner->addLayout(texts, 1);
    m_changeType = new QPushButton(QStringLiteral("Change"));
    m_changeType->setObjectName(QStringLiteral("changeTypeButton"));
    AppStyle::mark(m_changeType, AppStyle::OutlinedButton);
    // Passing no type takes the choice back, through the same method that the two cards use to
    // make it.
    connect(m_changeType, &QPushButton::clicked, this, [this] { setInvoiceType(std::nullopt); });
    banner->addWidget(m_changeType);
    section->addWidget(m_typeBanner);
    m_revealNote = FormFields::note(QStringLiteral("Select GST Invoice or Non-GST Bill to reveal the full invoice form."),
                                    QStringLiteral("revealNote"));
    // Added to the body before m_form and outside it, so the note stands under the type section
    // and can be visible while the form is hidden.
    m_frame->body()->addWidget(m_revealNote);
}

void CreateInvoiceScreen::_buildDetailsSection(QVBoxLayout *form)
{
    QVBoxLayout *details = m_frame->addSection(QStringLiteral("Invoice Details"), form);
    m_invoiceNumber = FormFields::addLine(details, QStringLiteral("invoiceNumberField"), QStringLiteral("Invoice Number"),
                                          QStringLiteral("Invoice number"));
    // Follows textEdited, which fires for typing but not for setText, so a number written into the
    // field by code does not come back through here. The phone, address and GST fields use
    // textChanged and do take such writes into the state.
    connect(m_invoiceNumber, &QLineEdit::textEdited, this, [this](const QString &text) { m_state.invoiceNumber = text; });
}

void CreateInvoiceScreen::_buildCustomerSection(QVBoxLayout *form)
{
    QVBoxLayout *customer = m_frame->addSection(QStringLiteral("Customer Details"), form);
    m_customerName = FormFields::addLine(customer, QStringLiteral("customerNameField"), QStringLiteral("Customer Name"),
                                         QStringLiteral("Enter or search customer name"));
    m_customerList = new SuggestionList(nullptr, searchLimit);
    m_customerList->setObjectName(QStringLiteral("customerSuggestions"));
    customer->addWidget(m_customerList);
    m_linkedNote = new QLabel(QStringLiteral("Selected customer linked successfully."));
    m_linkedNote->setObjectName(QStringLiteral("customerLinkedNote"));
    AppStyle::mark(m_linkedNote, AppStyle::Success);
    customer->addWidget(m_linkedNote);
    m_phone = lineField(QStringLiteral("phoneField"), QStringLiteral("Enter phone number"));
    QHBoxLayout *phoneRow = FormFields::addRow(customer, QStringLiteral("Phone Number"), m_phone);
    m_country = new QComboBox;
    m_country->setObjectName(QStringLiteral("countryPicker"));
    m_country->setMinimumHeight(38);
    // The picker's rows keep the order of SupportedCountries::all(), and the handler below looks
    // the country up by row index. Sorting the picker or adding a placeholder row would make it
    // select the wrong country.
    for (const Country &country : SupportedCountries::all())
        m_country->addItem(country.dialCode, country.code);
    // This only hints to on-screen keyboards which keys to offer; it does not filter the text, so
    // other characters can still reach the state.
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // The picker is added before the phone field so that the dial code stands to the left of the
    // number.
    phoneRow->addWidget(m_country);
    phoneRow->addWidget(m_phone, 1);
    m_address = FormFields::addText(customer, QStringLiteral("addressField"), QStringLiteral("Address"),
                                    QStringLiteral("Enter customer address"));
    m_statePicker = FormFields::addStatePicker(customer, QStringLiteral("statePicker"), QStringLiteral("Customer State"),
                                               QStringLiteral("Select customer state"), {});
    // The number and its label sit in a group of their own, so m_gstBox can hide both without
    // touching the rest of the customer section.
    QVBoxLayout *gst = FormFields::addGroup(customer, &m_gstBox);
    m_gstNumber = FormFields::addLine(gst, QStringLiteral("gstField"), QStringLiteral("Tax / GST Number"),
                                      QStringLiteral("Enter tax or GST number"));

    connect(m_phone, &QLineEdit::textChanged, this, [this](const QString &text) { m_state.phone = text; });
    connect(m_address, &QPlainTextEdit::textChanged, this, [this] { m_state.address = m_address->toPlainText(); });
    connect(m_gstNumber, &QLineEdit::textChanged, this, [this](const QString &text) { m_state.gstNumber = text; });
    // The signal activated fires only when the user picks a row, so setting the picker from code
    // does not call setCustomerState again. A negative index, meaning no row, is passed on as an
    // empty state.
    connect(m_statePicker, &QComboBox::activated, this,
            [this](int index) { setCustomerState(index < 0 ? QString() : m_statePicker->itemText(index)); });
    connect(m_country, &QComboBox::activated, this, [this](int index) {
        if (index < 0)
            return;
        // The state takes the country first and the save is not awaited, so the refresh works with
        // the new choice however long storing the preference takes.
        m_state.selectedCountry = SupportedCountries::all().at(index);
        saveCountry(m_state.selectedCountry->dialCode);
        _refresh();
    });
}

// Adding items by search or scan, and the lines added.
void CreateInvoiceScreen::_buildItemSections(QVBoxLayout *form)
{
    QVBoxLayout *adding = m_frame->addSection(QStringLiteral("Add Items"), form);
    m_itemSearch = lineField(QStringLiteral("itemSearchField"), QStringLiteral("Search by item name, SKU, barcode, category"));
    QHBoxLayout *searchRow = FormFields::addRow(adding, QStringLiteral("Search Item"), m_itemSearch);
    auto *scan = new QToolButton;
    scan->setObjectName(QStringLiteral("scanButton"));
    scan->setText(AppGlyphs::grid);
    scan->setToolTip(QStringLiteral("Scan barcode / QR"));
    scan->setFixedSize(40, 38);
    connect(scan, &QToolButton::clicked, this, [this] { scanAndAddItem(); });
    auto *voice = new QToolButton;
    voice->setObjectName(QStringLiteral("voiceButton"));
    voice->setText(QStringLiteral("\U0001F3A4"));
    voice->setToolTip(QStringLiteral("Add by voice"));
    // The button shows only a symbol, so assistive tools need the name in words.
    voice->setAccessibleName(QStringLiteral("Add by voice"));
    voice->setFixedSize(40, 38);
    connect(voice, &QToolButton::clicked, this, [this] { dictateItems(); });
    // The search field takes all the spare width; the two buttons keep their fixed size.
    searchRow->addWidget(m_itemSearch, 1);
    searchRow->addWidget(scan);
    searchRow->addWidget(voice);
    m_itemList = new SuggestionList(nullptr, searchLimit);
    m_itemList->setObjectName(QStringLiteral("itemSuggestions"));
    adding->addWidget(m_itemList);

    QVBoxLayout *lines = m_frame->addSection(QStringLiteral("Invoice Items"), form);
    m_noLines = FormFields::note(QStringLiteral("No items added yet"), QStringLiteral("noLinesText"));
    lines->addWidget(m_noLines);
    // The lines get a box of their own below the note, so they can be replaced without disturbing
    // the heading or the note.
    m_linesBox = new QVBoxLayout;
    m_linesBox->setSpacing(10);
    lines->addLayout(m_linesBox);
}

void CreateInvoiceScreen::_buildPaymentSection(QVBoxLayout *form)
{
    QVBoxLayout *payment = m_frame->addSection(QStringLiteral("Payment Details"), form);
    // Each entry pairs the shown label with its stored value, and the handler below reads the
    // value: choosing "Bank / UPI" passes "bank" to setPaymentMode.
    m_paymentMode = FormFields::addPicker(payment, QStringLiteral("paymentModePicker"), QStringLiteral("Payment Mode"),
                                          {{QStringLiteral("Cash"), QStringLiteral("cash")},
                                           {QStringLiteral("Bank / UPI"), QStringLiteral("bank")},
                                           {QStringLiteral("Credit"), QStringLiteral("credit")}});
    m_paymentNote = FormFields::note({}, QStringLiteral("paymentModeNote"));
    payment->addWidget(m_paymentNote);
    QVBoxLayout *collection = FormFields::addGroup(payment, &m_collectionBox);
    m_collected = FormFields::addNumber(collection, QStringLiteral("collectedField"), QStringLiteral("Collected Now"),
                                        QStringLiteral("0"));
    // Credit is left out here, since this picker says how money already received came in.
    m_collectedVia = FormFields::addPicker(collection, QStringLiteral("collectedViaPicker"), QStringLiteral("Collected Via"),
                                           {{QStringLiteral("Cash"), QStringLiteral("cash")},
                                            {QStringLiteral("Bank / UPI"), QStringLiteral("bank")}});
    m_collectedNote = FormFields::note({}, QStringLiteral("collectedNote"));
    collection->addWidget(m_collectedNote);
    // The due date has a separate group from the collection fields, so either can be shown without
    // the other.
    QVBoxLayout *due = FormFields::addGroup(payment, &m_dueBox);
    m_dueDate = FormFields::addDate(due, QStringLiteral("dueDate"), QStringLiteral("Due Date (Optional)"),
                                    QStringLiteral("Select due date"));
    due->addWidget(FormFields::note(QStringLiteral("Set a reminder date for this pending credit invoice.")));

    connect(m_paymentMode, &QComboBox::activated, this,
            [this](int index) { setPaymentMode(m_paymentMode->itemData(index).toString()); });
    connect(m_collected, &QLineEdit::textChanged, this, [this](const QString &text) {
        // textChanged also fires when code writes the field, so an amount the state already holds
        // stops here instead of starting another refresh. With "500" in the state, writing "500"
        // does nothing more, while typing "5000" is stored and refreshed.
        if (m_state.collectedAmount == text)
            return;
        m_state.collectedAmount = text;
        // Must stay between storing the amount and the refresh: it then works from the new amount,
        // and the refresh shows the due date it leaves.
        m_state.syncCustomerDueDateDefault(_today());
        _refresh();
    });
    connect(m_collectedVia, &QComboBox::activated, this, [this](int index) {
        m_state.collectedVia = m_collectedVia->itemData(index).toString();
        _refresh();
    });
    // The date is optional, so a cleared field reaches _setDueDate as no date rather than as an
    // invalid one.
    connect(m_dueDate, &DateField::chosen, this, [this](std::optional<QDate> date) { _setDueDate(date); });
}

void CreateInvoiceScreen::_buildSummarySection(QVBoxLayout *form)
{
    QVBoxLayout *summary = m_frame->addSection({}, form);
    // The heading is a label of its own in the section title style, kept as a member so that its
    // text can be set after the form is built.
    m_summaryTitle = new QLabel;
    m_summaryTitle->setObjectName(QStringLiteral("summaryTitle"));
    AppStyle::mark(m_summaryTitle, AppStyle::SectionTitle);
    summary->addWidget(m_summaryTitle);
    // Starts without rows; keeping them in a separate layout lets them be rebuilt while the
    // heading stays.
    m_summaryRows = new QVBoxLayout;
    m_summaryRows->setSpacing(6);
    summary->addLayout(m_summaryRows);
}
