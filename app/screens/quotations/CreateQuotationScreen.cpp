#include "CreateQuotationScreen.h"

#include "screens/documents/InvoicePreviewScreen.h"
#include "screens/salesdocs/SalesDocCustomerFields.h"
#include "screens/salesdocs/SalesDocLines.h"
#include "screens/salesdocs/SalesDocSearch.h"
#include "screens/salesdocs/SalesDocSummary.h"
#include "services/quotations/QuotationService.h"
#include "services/team/TeamService.h"
#include "utils/CurrencyFormat.h"
#include "utils/DateText.h"
#include "utils/IstTime.h"
#include "utils/NumberText.h"
#include "widgets/ActionRunner.h"
#include "widgets/CalendarDialog.h"
#include "widgets/EditorFrame.h"
#include "widgets/FormFields.h"
#include "widgets/IconButton.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/NumberField.h"
#include "widgets/PrimaryButton.h"
#include "widgets/UiParts.h"
#include "widgets/UnsavedChanges.h"

#include <QComboBox>
#include <QCoroSignal>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

QLineEdit *lineField(QWidget *parent, const QString &name, const QString &hint)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    return field;
}

QPlainTextEdit *textField(QWidget *parent, const QString &name, const QString &hint, int lines)
{
    auto *field = new QPlainTextEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    field->setFixedHeight(lines * 22 + 14);
    return field;
}

const QString suggestionStyle = QStringLiteral("QPushButton { text-align: left; padding: 6px 10px; background: #FFFFFF;"
                                               " border: 1px solid #DED9D3; border-radius: 8px; }");

// The item's name over its SKU (else category) and price; the separator only between two parts.
QString itemSuggestionText(const Item &item)
{
    const QString code = item.sku.isEmpty() ? item.category : item.sku;
    const QString price = CurrencyFormat::format(item.sellPrice);
    const QString under = code.isEmpty() ? price : code + QStringLiteral(" • ") + price;
    return item.name + QLatin1Char('\n') + under;
}

// The shortest text that reads back as the quantity, always with a decimal point (1 -> "1.0").
QString quantityFieldText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// The line sheet: quantity, entered price, price type and (while the tax switch is on) the tax
// template, with "No Tax" as an explicit choice that sticks.
class EditLineSheet : public QDialog {
public:
    EditLineSheet(QWidget *parent, const QuotationDraftLine &line, const QList<TaxRate> &rates, bool taxEnabled,
                  const std::optional<TaxRate> &itemRate, double cost, bool showCost)
        : QDialog(parent), m_line(line), m_rates(rates)
    {
        setObjectName(QStringLiteral("editLineSheet"));
        setWindowTitle(line.bill.item.name);
        setModal(true);
        // Wide enough for a price and its cost note on one row, as the desktop's dialogs are.
        setMinimumWidth(420);
        auto *column = new QVBoxLayout(this);
        column->addWidget(UiParts::text(line.bill.item.name, this, 12, true));
        column->addWidget(FormFields::fieldLabel(QStringLiteral("Quantity")));
        m_qty = lineField(this, QStringLiteral("qtyField"), QStringLiteral("e.g. 1"));
        m_qty->setText(quantityFieldText(line.bill.quantity));
        NumberField::attach(m_qty, QStringLiteral("Quantity"));
        column->addWidget(m_qty);
        auto *priceRow = new QHBoxLayout;
        priceRow->addWidget(FormFields::fieldLabel(QStringLiteral("Entered Price")));
        priceRow->addStretch();
        if (showCost && cost > 0) {
            QLabel *costLabel = UiParts::muted(QStringLiteral("Avg Purchase: ") + CurrencyFormat::format(cost), this);
            costLabel->setObjectName(QStringLiteral("avgPurchase"));
            priceRow->addWidget(costLabel);
        }
        column->addLayout(priceRow);
        m_price = lineField(this, QStringLiteral("priceField"), QStringLiteral("e.g. 100.00"));
        m_price->setText(QString::number(line.bill.price, 'f', 2));
        NumberField::attach(m_price, QStringLiteral("Price"), TypedNumber::Kind::Money);
        column->addWidget(m_price);
        column->addWidget(FormFields::fieldLabel(QStringLiteral("Price Type")));
        m_mode = new QComboBox(this);
        m_mode->setObjectName(QStringLiteral("priceTypeChoice"));
        m_mode->addItem(QStringLiteral("Tax Inclusive"), QStringLiteral("inclusive"));
        m_mode->addItem(QStringLiteral("Tax Exclusive"), QStringLiteral("exclusive"));
        m_mode->setCurrentIndex(QuotationPricing::isExclusive(line.bill.pricingMode) ? 1 : 0);
        column->addWidget(m_mode);
        if (taxEnabled) {
            column->addWidget(FormFields::fieldLabel(QStringLiteral("Tax Rate")));
            m_tax = new QComboBox(this);
            m_tax->setObjectName(QStringLiteral("taxRateChoice"));
            m_tax->addItem(QStringLiteral("No Tax"));
            const std::optional<TaxRate> current = line.noTax ? std::nullopt : (line.bill.taxRate ? line.bill.taxRate : itemRate);
            for (int i = 0; i < rates.size(); ++i) {
                m_tax->addItem(rates[i].name);
                if (current && rates[i].id == current->id && rates[i].name == current->name)
                    m_tax->setCurrentIndex(i + 1);
            }
            column->addWidget(m_tax);
        }
        auto *update = new QPushButton(QStringLiteral("Update Item"), this);
        update->setObjectName(QStringLiteral("updateItemButton"));
        connect(update, &QPushButton::clicked, this, [this] { _submit(); });
        column->addWidget(update);
    }

    QuotationDraftLine line() const { return m_line; }

private:
    void _submit()
    {
        const std::optional<double> quantity = TypedNumber::parse(m_qty->text());
        const std::optional<double> price = TypedNumber::parse(m_price->text(), TypedNumber::Kind::Money);
        // Said in the sheet rather than closing it on a figure that would be refused or lost.
        QString refusal = TypedNumber::refusal(m_qty->text(), QStringLiteral("Quantity"));
        if (refusal.isEmpty() && !(quantity.value_or(0) > 0))
            refusal = QStringLiteral("Quantity must be more than 0.");
        if (refusal.isEmpty() && !price)
            refusal = TypedNumber::refusal(m_price->text(), QStringLiteral("Price"), TypedNumber::Kind::Money);
        if (refusal.isEmpty() && !price)
            refusal = QStringLiteral("Enter the price.");
        if (!refusal.isEmpty()) {
            MessageBar::show(this, refusal);
            return;
        }
        m_line.bill.quantity = *quantity;
        m_line.bill.price = *price;
        m_line.bill.pricingMode = m_mode->currentData().toString();
        if (m_tax) {
            const int index = m_tax->currentIndex();
            m_line.noTax = index <= 0;
            m_line.bill.taxRate = index > 0 ? std::optional<TaxRate>(m_rates[index - 1]) : std::nullopt;
        }
        accept();
    }

    QuotationDraftLine m_line;
    QList<TaxRate> m_rates;
    QLineEdit *m_qty;
    QLineEdit *m_price;
    QComboBox *m_mode;
    QComboBox *m_tax = nullptr;
};

} // namespace

CreateQuotationScreen::CreateQuotationScreen(QWidget *parent) : CreateQuotationScreen(Quotation(), {}, parent)
{
    m_quotation.reset();
}

CreateQuotationScreen::CreateQuotationScreen(Quotation quotation, QList<QuotationLine> lines, QWidget *parent)
    : SalesDocEditor(QStringLiteral("createQuotationScreen"), QStringLiteral("Quotation"), parent),
      m_quotation(std::move(quotation)), m_storedLines(std::move(lines))
{
    m_numberTimer = new QTimer(this);
    m_numberTimer->setSingleShot(true);
    m_numberTimer->setInterval(600);
    connect(m_numberTimer, &QTimer::timeout, this, [this] { _checkNumber(); });
    m_frame->setBusyChanged([this](bool busy) { _setSaving(busy); });
    // The constructor of create mode resets the quotation after this one ran: start afterwards.
    QTimer::singleShot(0, this, [this] { _initialize(); });
}

CreateQuotationScreen::~CreateQuotationScreen() = default;

QString CreateQuotationScreen::_buildFullPhoneNumber(const QString &typed, const std::optional<Country> &country)
{
    QString phone = typed.trimmed();
    if (phone.isEmpty())
        return {};
    phone.remove(QRegularExpression(QStringLiteral("\\s")));
    if (!phone.startsWith(QLatin1Char('+')) && country)
        phone = country->dialCode + phone;
    return phone;
}

void CreateQuotationScreen::_initialize()
{
    const bool create = !isEditMode();
    m_frame->setTitle(create ? QStringLiteral("Create Quotation") : QStringLiteral("Edit Quotation"));
    _buildForm();
    // A failed load shows the frame's failure page, whose Retry loads again.
    // Only what the stored quotation names: its lines' items and its customer.
    QList<qint64> ids;
    for (const QuotationLine &stored : m_storedLines) {
        if (stored.itemId && !ids.contains(*stored.itemId))
            ids.append(*stored.itemId);
    }
    const std::optional<qint64> customerId = m_quotation ? m_quotation->customerId : std::nullopt;
    m_frame->load([create, ids, customerId] { return QuotationEditorData::load(create, ids, customerId); },
                  [this](QuotationEditorSetup setup) { _apply(setup); });
}

void CreateQuotationScreen::_apply(const QuotationEditorSetup &setup)
{
    m_items = setup.items;
    m_customers = setup.customers;
    m_taxEnabled = setup.taxEnabled;
    m_rates = setup.rates;
    m_businessState = setup.taxEnabled ? setup.profile.state.trimmed() : QString();
    // Left without a state, the customer buys at the shop, whose state then decides the tax.
    if (!m_businessState.isEmpty())
        m_customer->setStatePrompt(QStringLiteral("None: sold at the shop in %1").arg(m_businessState));
    m_profile = setup.profile;
    m_valuations = setup.valuations;
    m_country = setup.country;
    if (!isEditMode())
        m_validity = QDateTime::currentDateTime().addSecs(1296000).date();
    if (isEditMode()) {
        const Quotation &q = *m_quotation;
        m_customer->fill(q.customerName, q.customerPhone, q.customerAddress, q.customerTaxId, q.customerState);
        if (q.validityDate && QDate::fromString(q.validityDate->trimmed(), Qt::ISODate).isValid())
            m_validity = QDate::fromString(q.validityDate->trimmed(), Qt::ISODate);
        m_notes->setPlainText(q.notes);
        m_terms->setPlainText(q.termsAndConditions);
        m_customer->link(m_customers, q.customerId);
        for (const QuotationLine &stored : m_storedLines)
            m_lines.append(QuotationPricing::fromStored(stored, m_items, m_rates));
        m_number->setText(q.quotationNumber);
    } else {
        m_terms->setPlainText(m_profile ? m_profile->termsAndConditions : QString());
        m_number->setText(setup.numberPreview);
    }
    m_loading = false;
    setValidityDate(m_validity.value_or(QDate()));
    _redrawNumberCard();
    _redrawLines();
    m_frame->markClean();
}

QString CreateQuotationScreen::_formText() const
{
    using UnsavedChanges::textOf;
    // The automatic number is the database's preview, not something entered.
    QStringList parts = m_customer->formParts();
    parts << textOf(m_notes) << textOf(m_terms) << (m_manualNumber ? textOf(m_number) : QString())
          << (m_validity ? m_validity->toString(Qt::ISODate) : QString());
    for (const QuotationDraftLine &line : m_lines)
        parts << QStringLiteral("%1|%2|%3|%4|%5|%6")
                     .arg(line.bill.item.id ? QString::number(*line.bill.item.id) : line.bill.item.name)
                     .arg(line.bill.quantity, 0, 'g', 17)
                     .arg(line.bill.price, 0, 'g', 17)
                     .arg(line.bill.pricingMode)
                     .arg(int(line.noTax))
                     .arg(line.bill.taxRate ? QStringLiteral("%1 %2").arg(line.bill.taxRate->id.value_or(-1)).arg(line.bill.taxRate->name)
                                            : QString());
    return parts.join(QChar(0x1F));
}

void CreateQuotationScreen::_buildForm()
{
    const bool edit = isEditMode();
    QVBoxLayout *column = m_frame->body();
    QWidget *body = column->parentWidget();

    _buildNumberCard(body, column);

    // Customer.
    column->addWidget(UiParts::text(QStringLiteral("Customer"), body, 11, true));
    m_customer = new SalesDocCustomerFields(
        body, m_runner,
        {QStringLiteral("Enter customer name"), QStringLiteral("Phone"), QStringLiteral("Enter address"),
         QStringLiteral("Select state"), false},
        {8, [](const Customer &found) { return found.name + QLatin1Char('\n') + found.phone; },
         QStringLiteral("customerSuggestion"), suggestionStyle});
    m_customer->addNameTo(column);
    m_customer->addDetailsTo(column);
    m_customer->phoneField()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // The customer's state decides how the lines are taxed.
    m_customer->setOnStateChosen([this] { _redrawLines(); });
    m_customer->setOnPicked([this] {
        if (QWidget *focused = focusWidget())
            focused->clearFocus();
        _redrawLines();
    });

    // Validity.
    column->addWidget(UiParts::text(QStringLiteral("Validity"), body, 11, true));
    m_validityButton = new QPushButton(body);
    m_validityButton->setObjectName(QStringLiteral("validityButton"));
    m_validityButton->setStyleSheet(UiParts::outlinedButtonStyle());
    connect(m_validityButton, &QPushButton::clicked, this, [this] { _pickValidityDate(); });
    column->addWidget(m_validityButton);

    // Items.
    auto *itemsHead = new QHBoxLayout;
    itemsHead->addWidget(UiParts::text(QStringLiteral("Items"), body, 11, true));
    itemsHead->addStretch();
    itemsHead->addWidget(_makeScanButton(body));
    column->addLayout(itemsHead);
    _makeItemSearch(QStringLiteral("Search item by name, SKU or barcode"),
                    {8, &itemSuggestionText, QStringLiteral("itemSuggestion"), suggestionStyle});
    _searchServer(250);
    column->addWidget(m_itemSearch);
    column->addWidget(m_itemSuggestions->parentWidget());
    auto *cards = new QWidget(body);
    cards->setObjectName(QStringLiteral("lineCards"));
    m_lineCards = new QVBoxLayout(cards);
    m_lineCards->setContentsMargins(0, 0, 0, 0);
    column->addWidget(cards);

    // Notes and terms.
    column->addWidget(UiParts::text(QStringLiteral("Notes & Terms"), body, 11, true));
    column->addWidget(FormFields::fieldLabel(QStringLiteral("Notes")));
    m_notes = textField(body, QStringLiteral("notesField"), QStringLiteral("Add any notes for the customer..."), 3);
    m_notes->setAccessibleName(QStringLiteral("Notes"));
    column->addWidget(m_notes);
    column->addWidget(FormFields::fieldLabel(QStringLiteral("Terms & Conditions")));
    m_terms = textField(body, QStringLiteral("termsField"), QStringLiteral("Enter terms and conditions..."), 4);
    m_terms->setAccessibleName(QStringLiteral("Terms & Conditions"));
    column->addWidget(m_terms);

    // Totals.
    QFrame *totals = UiParts::card(body);
    totals->setObjectName(QStringLiteral("totalsCard"));
    auto addTotal = [&](const QString &label, const QString &name, bool strong) {
        return SalesDocSummary::addRow(static_cast<QVBoxLayout *>(totals->layout()), totals, label, name, strong);
    };
    totals->layout()->addWidget(UiParts::text(QStringLiteral("Totals"), totals, 11, true));
    m_subtotal = addTotal(QStringLiteral("Subtotal"), QStringLiteral("subtotalValue"), false);
    m_tax = addTotal(QStringLiteral("Tax"), QStringLiteral("taxValue"), false);
    totals->layout()->addWidget(UiParts::divider(totals));
    m_grandTotal = addTotal(QStringLiteral("Grand Total"), QStringLiteral("grandTotalValue"), true);
    column->addWidget(totals);
    column->addStretch();

    // The save button stays in view under the scrolling form.
    m_save = m_frame->addSaveButton(edit ? QStringLiteral("Update Quotation") : QStringLiteral("Save Quotation"), QString(),
                                    [this] { _saveQuotation(); }, m_frame->footer());
    m_save->setObjectName(QStringLiteral("saveQuotationButton"));
    m_frame->guard([this] { return _formText(); });
    // Once this screen has stored its quotation (its PDF failing or not), leaving tells the opener,
    // which then shows the stored one.
    m_frame->setOnBack([this] { UnsavedChanges::leave(this, m_stored ? QVariant(true) : QVariant()); });
}

// The number card: the number with its mode (automatic or typed), its badge, mark and hint.
void CreateQuotationScreen::_buildNumberCard(QWidget *body, QVBoxLayout *column)
{
    m_numberCard = UiParts::card(body);
    m_numberCard->setObjectName(QStringLiteral("numberCard"));
    auto *numberHead = new QHBoxLayout;
    numberHead->addWidget(UiParts::text(QStringLiteral("Quotation Number"), m_numberCard, 10, true));
    m_numberBadge = UiParts::text(QString(), m_numberCard, 8, true, QStringLiteral("#5A3E2B"));
    m_numberBadge->setObjectName(QStringLiteral("numberBadge"));
    numberHead->addWidget(m_numberBadge);
    numberHead->addStretch();
    m_numberMode = new QPushButton(m_numberCard);
    m_numberMode->setObjectName(QStringLiteral("numberModeButton"));
    m_numberMode->setFixedSize(36, 32);
    IconButton::mark(m_numberMode);
    connect(m_numberMode, &QPushButton::clicked, this, [this] { _setManualNumber(!m_manualNumber); });
    numberHead->addWidget(m_numberMode);
    static_cast<QVBoxLayout *>(m_numberCard->layout())->addLayout(numberHead);
    auto *numberRow = new QHBoxLayout;
    m_number = lineField(m_numberCard, QStringLiteral("quotationNumberField"), QStringLiteral("e.g. QT-0001"));
    m_number->setAccessibleName(QStringLiteral("Quotation Number"));
    m_number->setReadOnly(true);
    numberRow->addWidget(m_number, 1);
    m_numberMark = UiParts::text(QString(), m_numberCard, 12, true);
    m_numberMark->setObjectName(QStringLiteral("numberMark"));
    numberRow->addWidget(m_numberMark);
    static_cast<QVBoxLayout *>(m_numberCard->layout())->addLayout(numberRow);
    m_numberHint = UiParts::muted(QString(), m_numberCard);
    m_numberHint->setObjectName(QStringLiteral("numberHint"));
    m_numberCard->layout()->addWidget(m_numberHint);
    connect(m_number, &QLineEdit::textChanged, this, [this] {
        if (!m_manualNumber)
            return;
        m_numberCheck = NumberCheck::None;
        ++m_checkGeneration;
        if (m_number->text().trimmed().isEmpty())
            m_numberTimer->stop();
        else
            m_numberTimer->start();
        _redrawNumberCard();
    });
    column->addWidget(m_numberCard);
}

QuotationTaxSetup CreateQuotationScreen::taxSetup() const
{
    return {m_taxEnabled, m_rates, m_businessState, m_customer ? m_customer->state() : QString()};
}

QuotationTotals CreateQuotationScreen::totals() const
{
    return QuotationPricing::totals(m_lines, taxSetup());
}

void CreateQuotationScreen::setValidityDate(QDate date)
{
    m_validity = date.isValid() ? std::optional<QDate>(date) : std::nullopt;
    if (m_validityButton)
        m_validityButton->setText(m_validity ? QStringLiteral("Valid until ") + DateText::day(*m_validity)
                                             : QStringLiteral("Set validity date"));
}

void CreateQuotationScreen::_pickValidityDate()
{
    const QDate today = IstTime::now().date();
    // Cancelling keeps the date; a picked one replaces it.
    CalendarDialog::open(this, QStringLiteral("validity"), QStringLiteral("Validity"), QDate(today.year() - 1, 1, 1),
                         QDate(today.year() + 5, 1, 1), m_validity.value_or(today.addDays(15)),
                         [this](QDate picked) { setValidityDate(picked); });
}

void CreateQuotationScreen::_redrawNumberCard()
{
    if (!m_numberCard)
        return;
    const bool edit = isEditMode();
    m_numberBadge->setVisible(!edit);
    m_numberMode->setVisible(!edit);
    m_numberHint->setVisible(!edit);
    m_number->setReadOnly(edit || !m_manualNumber);
    m_numberBadge->setText(m_manualNumber ? QStringLiteral("Manual") : QStringLiteral("Auto"));
    m_numberMode->setText(m_manualNumber ? QStringLiteral("🔓") : QStringLiteral("✎"));
    m_numberMode->setToolTip(m_manualNumber ? QStringLiteral("Use the automatic number") : QStringLiteral("Set a custom number"));
    const bool taken = m_manualNumber && m_numberCheck == NumberCheck::Taken;
    const bool pending = m_manualNumber && m_numberTimer->isActive();
    m_numberMark->setText(pending ? QStringLiteral("…")
                          : !m_manualNumber || m_numberCheck == NumberCheck::None ? QString()
                          : taken ? QStringLiteral("✗")
                                  : QStringLiteral("✓"));
    m_numberMark->setStyleSheet(taken ? QStringLiteral("color: #B3261E;") : QStringLiteral("color: #1F7A3A;"));
    m_numberMark->setToolTip(taken ? QStringLiteral("This number is already used") : QString());
    m_numberHint->setText(taken ? QStringLiteral("This number already exists. Choose a different one.")
                          : m_manualNumber ? QString()
                                           : QStringLiteral("Click the edit icon to set a custom number."));
    m_numberCard->setStyleSheet(taken ? QStringLiteral("QFrame#numberCard { background: #FFFFFF; border: 1px solid #B3261E; border-radius: 14px; }")
                                      : QString());
}

QCoro::Task<void> CreateQuotationScreen::_setManualNumber(bool manual)
{
    if (isEditMode())
        co_return;
    if (manual) {
        m_manualNumber = true;
        m_numberCheck = NumberCheck::None;
        _redrawNumberCard();
        if (!m_number->text().trimmed().isEmpty())
            m_numberTimer->start(0);
        co_return;
    }
    // A preview that cannot be read leaves manual mode on.
    auto pending = m_runner->load([] { return QuotationService::getNextQuotationNumberPreview(); },
                                  [this](QString preview) {
                                      m_manualNumber = false;
                                      m_numberTimer->stop();
                                      ++m_checkGeneration;
                                      m_numberCheck = NumberCheck::None;
                                      m_number->setText(preview);
                                      _redrawNumberCard();
                                  });
    co_await std::move(pending);
}

QCoro::Task<void> CreateQuotationScreen::_checkNumber()
{
    const int generation = ++m_checkGeneration;
    const QString number = m_number->text().trimmed();
    if (number.isEmpty())
        co_return;
    _redrawNumberCard();
    auto pending = m_runner->load(
        [number]() -> QCoro::Task<bool> { co_return co_await QuotationService::isQuotationNumberAvailable(number); },
        [this, generation](bool available) {
            if (generation != m_checkGeneration || !m_manualNumber)
                return;
            m_numberCheck = available ? NumberCheck::Available : NumberCheck::Taken;
            _redrawNumberCard();
        });
    const std::optional<QString> failure = co_await std::move(pending);
    // A failed check leaves no answer; it is answered only while the screen is open.
    if (failure && generation == m_checkGeneration) {
        m_numberCheck = NumberCheck::None;
        _redrawNumberCard();
    }
}

void CreateQuotationScreen::_addItem(const Item &item)
{
    // The cost a line's sheet shows comes from the item's open batches, read once it is added.
    if (item.id && !m_valuations.contains(*item.id))
        m_runner->load([id = *item.id] { return QuotationEditorData::valuationsOf(id); },
                       [this](const QHash<qint64, ItemStockValuation> &read) { m_valuations.insert(read); });
    SalesDocLines::addOrRaise(m_lines, item);
    _clearItemSearch();
    _redrawLines();
}

void CreateQuotationScreen::_redrawLines()
{
    if (!m_lineCards)
        return;
    UiParts::clear(m_lineCards);
    QWidget *host = m_lineCards->parentWidget();
    const QuotationTaxSetup setup = taxSetup();
    if (m_lines.isEmpty()) {
        QLabel *empty = UiParts::muted(QStringLiteral("No items added yet. Search an item or scan a barcode to add it."), host);
        empty->setObjectName(QStringLiteral("noLinesText"));
        m_lineCards->addWidget(empty);
    }
    for (int i = 0; i < m_lines.size(); ++i) {
        const QuotationDraftLine &line = m_lines[i];
        const std::optional<TaxRate> rate = QuotationPricing::appliedTaxRate(line, setup);
        QFrame *card = UiParts::card(host);
        card->setObjectName(QStringLiteral("lineCard"));
        auto *top = new QHBoxLayout;
        auto *names = new QVBoxLayout;
        names->addWidget(UiParts::text(line.bill.item.name, card, 10, true));
        const QString meta = line.bill.item.sku.isEmpty() ? line.bill.item.unitOfMeasure
                                                          : line.bill.item.sku + QStringLiteral(" • ") + line.bill.item.unitOfMeasure;
        names->addWidget(UiParts::muted(meta, card));
        top->addLayout(names, 1);
        auto *edit = new QPushButton(QStringLiteral("✎"), card);
        edit->setObjectName(QStringLiteral("editLineButton"));
        edit->setToolTip(QStringLiteral("Edit item"));
        connect(edit, &QPushButton::clicked, this, [this, i] { _editLine(i); });
        top->addWidget(edit);
        auto *remove = new QPushButton(QStringLiteral("✕"), card);
        remove->setObjectName(QStringLiteral("removeLineButton"));
        remove->setToolTip(QStringLiteral("Remove item"));
        connect(remove, &QPushButton::clicked, this, [this, i] {
            if (i < m_lines.size())
                m_lines.removeAt(i);
            QTimer::singleShot(0, this, [this] { _redrawLines(); });
        });
        top->addWidget(remove);
        static_cast<QVBoxLayout *>(card->layout())->addLayout(top);
        auto *bottom = new QHBoxLayout;
        QString priceLine = CurrencyFormat::format(line.bill.price) + QStringLiteral(" × ") + NumberText::quantity(line.bill.quantity);
        if (rate)
            priceLine += QStringLiteral("  •  ") + rate->name;
        QLabel *price = UiParts::text(priceLine, card, 9);
        price->setObjectName(QStringLiteral("linePriceText"));
        bottom->addWidget(price, 1);
        QLabel *total = UiParts::text(CurrencyFormat::format(QuotationPricing::lineTotal(line.bill, rate)), card, 10, true);
        total->setObjectName(QStringLiteral("lineTotalText"));
        bottom->addWidget(total);
        static_cast<QVBoxLayout *>(card->layout())->addLayout(bottom);
        m_lineCards->addWidget(card);
    }
    const QuotationTotals sums = totals();
    m_subtotal->setText(CurrencyFormat::format(sums.subtotal));
    m_tax->setText(CurrencyFormat::format(sums.tax));
    m_grandTotal->setText(CurrencyFormat::format(sums.grandTotal));
}

QCoro::Task<void> CreateQuotationScreen::_editLine(int index)
{
    if (index < 0 || index >= m_lines.size())
        co_return;
    const QuotationDraftLine line = m_lines[index];
    const Item &item = line.bill.item;
    double cost = item.purchasePrice;
    if (item.id && m_valuations.contains(*item.id))
        cost = m_valuations.value(*item.id).averageCost();
    const std::optional<TeamContext> context = TeamService::currentContext();
    const bool showCost = !(context && context->hideSensitiveData);
    auto *sheet = new EditLineSheet(this, line, m_rates, m_taxEnabled, QuotationPricing::findTaxRateForItem(item, m_rates),
                                    cost, showCost);
    sheet->setAttribute(Qt::WA_DeleteOnClose, false);
    sheet->open();
    // The sheet is the screen's child: while the screen is open, so is it.
    auto pending = m_runner->load([sheet] { return qCoro(sheet, &QDialog::finished); },
                                  [this, sheet, index, line](int result) {
                                      if (result == QDialog::Accepted && index < m_lines.size() && m_lines[index] == line)
                                          m_lines[index] = sheet->line();
                                      sheet->deleteLater();
                                      _redrawLines();
                                  });
    co_await std::move(pending);
}

void CreateQuotationScreen::_setSaving(bool saving)
{
    if (!m_save)
        return;
    m_save->setLoading(saving);
    m_save->setLabel(saving ? QStringLiteral("Saving…")
                            : isEditMode() ? QStringLiteral("Update Quotation") : QStringLiteral("Save Quotation"));
}

QCoro::Task<void> CreateQuotationScreen::_saveQuotation()
{
    if (m_runner->isBusy() || m_loading)
        co_return;
    if (m_lines.isEmpty()) {
        MessageBar::show(this, QStringLiteral("Please add at least one item"));
        co_return;
    }
    const bool edit = isEditMode();
    const QuotationTaxSetup setup = taxSetup();
    const QuotationTotals sums = totals();
    Quotation q;
    q.quotationNumber = edit ? m_quotation->quotationNumber : QString();
    q.status = edit ? m_quotation->status : QuotationStatus::draft;
    m_customer->writeInto(q);
    q.customerPhone = _buildFullPhoneNumber(m_customer->phone(), m_country);
    q.quotationDate = edit ? m_quotation->quotationDate : IstTime::nowUtcIso();
    q.validityDate = m_validity ? std::optional<QString>(m_validity->toString(Qt::ISODate)) : std::nullopt;
    q.subtotal = sums.subtotal;
    q.taxAmount = sums.tax;
    q.grandTotal = sums.grandTotal;
    q.notes = m_notes->toPlainText().trimmed();
    q.termsAndConditions = m_terms->toPlainText().trimmed();
    if (edit) {
        q.id = m_quotation->id;
        q.convertedInvoiceId = m_quotation->convertedInvoiceId;
        q.createdAt = m_quotation->createdAt;
        q.updatedAt = m_quotation->updatedAt;
    }
    QList<QuotationLine> snapshots;
    for (const QuotationDraftLine &line : m_lines)
        snapshots.append(QuotationPricing::snapshot(line, setup));
    const std::optional<QString> manual =
        !edit && m_manualNumber && !m_number->text().trimmed().isEmpty() ? std::optional<QString>(m_number->text().trimmed())
                                                                          : std::nullopt;
    const std::optional<BusinessProfile> profile = m_profile;
    // What was stored, and its PDF: the screen takes them once the save has succeeded.
    struct Saved {
        Quotation quotation;
        QuotationPdfAttempt pdf;
    };
    auto saved = std::make_shared<Saved>();
    auto pending = m_runner->run(
        [edit, q, snapshots, manual, profile, saved]() -> QCoro::Task<QString> {
            Quotation stored = q;
            if (edit) {
                co_await QuotationService::updateQuotation(stored, snapshots, *stored.id);
            } else {
                const QJsonObject answer = co_await QuotationService::createQuotation(stored, snapshots, manual);
                stored.id = answer.value(QStringLiteral("quotation_id")).toInteger();
                stored.quotationNumber = answer.value(QStringLiteral("quotation_number")).toString();
            }
            saved->quotation = stored;
            // The stored quotation as the customer gets it; a failure here keeps it stored.
            saved->pdf = co_await QuotationEditorData::pdfOf(profile, snapshots, stored);
            if (!saved->pdf.pdf)
                co_return QStringLiteral("Quotation %1 is saved, but its PDF could not be made: %2")
                    .arg(stored.quotationNumber, saved->pdf.failure);
            co_return QString();
        },
        [this, saved, snapshots] {
            // From here on this screen edits the stored quotation: a retry updates it.
            m_quotation = saved->quotation;
            m_storedLines = snapshots;
            m_stored = true;
            m_number->setText(saved->quotation.quotationNumber);
            m_manualNumber = false;
            _redrawNumberCard();
            m_frame->markClean();
            if (saved->pdf.pdf)
                _showSavedPdf(*saved->pdf.pdf, saved->quotation.quotationNumber);
        });
    co_await std::move(pending);
}

void CreateQuotationScreen::_showSavedPdf(QuotationPdfResult pdf, QString number)
{
    // The editor closes once its preview does.
    m_runner->load(
        [pdf, number] {
            return Navigator::push(new InvoicePreviewScreen(pdf.bytes, pdf.fileName, number, std::nullopt, std::nullopt,
                                                            QStringLiteral("Quotation Preview")));
        },
        [this](QVariant) { Navigator::pop(this, true); });
}
