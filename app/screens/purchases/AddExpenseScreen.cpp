#include "AddExpenseScreen.h"

#include "PurchaseUi.h"
#include "widgets/UiParts.h"
#include "services/business/TaxPrefService.h"
#include "utils/CurrencyFormat.h"
#include "utils/ErrorText.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/UnsavedChanges.h"
#include "widgets/PrimaryButton.h"
#include "widgets/ScrollPage.h"
#include "widgets/ToggleSwitch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    return UiParts::text(text, parent, 10, true);
}

ScrollPage *stepPage(QWidget *parent)
{
    ScrollPage::Options options;
    options.background = QColor(0xF5, 0xF3, 0xF0);
    options.columnMargins = QMargins(20, 20, 20, 20);
    options.spacing = 12;
    options.maxColumnWidth = 720;
    return new ScrollPage(options, parent);
}

} // namespace

AddExpenseScreen::AddExpenseScreen(QString sourceAccount, QWidget *parent) : QWidget(parent)
{
    if (sourceAccount == QLatin1String("cash") || sourceAccount == QLatin1String("bank"))
        m_source = sourceAccount;
    setObjectName(QStringLiteral("addExpenseScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#addExpenseScreen { background: #F5F3F0; }") + UiParts::fieldStyle());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(UiParts::appBar(this, QStringLiteral("Add Expense"), [this] { UnsavedChanges::leave(this); }));
    UnsavedChanges::guard(this, [this] { return _formText(); });

    m_steps = new QStackedWidget(this);
    outer->addWidget(m_steps, 1);

    // ---- setup step ----
    ScrollPage *setup = stepPage(m_steps);
    QVBoxLayout *column = setup->columnLayout();
    column->addWidget(fieldLabel(QStringLiteral("Paid From"), setup->column()));
    auto *accounts = new QHBoxLayout;
    m_cashTile = PurchaseUi::choiceTile(setup->column(), QStringLiteral("cashTile"), QStringLiteral("Cash"),
                                        QStringLiteral("Amount will be deducted from cash balance."), [this] {
                                            m_source = QStringLiteral("cash");
                                            _refresh();
                                        });
    m_bankTile = PurchaseUi::choiceTile(setup->column(), QStringLiteral("bankTile"), QStringLiteral("Bank"),
                                        QStringLiteral("Amount will be deducted from bank balance."), [this] {
                                            m_source = QStringLiteral("bank");
                                            _refresh();
                                        });
    accounts->addWidget(m_cashTile);
    accounts->addWidget(m_bankTile);
    column->addLayout(accounts);
    m_typeSection = new QWidget(setup->column());
    auto *typeLayout = new QVBoxLayout(m_typeSection);
    typeLayout->setContentsMargins(0, 8, 0, 0);
    typeLayout->addWidget(fieldLabel(QStringLiteral("Expense Type"), m_typeSection));
    auto *types = new QHBoxLayout;
    m_gstTile = PurchaseUi::choiceTile(m_typeSection, QStringLiteral("gstExpenseTile"), QStringLiteral("GST Expense"),
                                       QStringLiteral("Tax amount can be claimed as input credit."), [this] {
                                           m_type = ExpenseType::gst;
                                           m_claim = true;
                                           _refresh();
                                       });
    m_nonGstTile = PurchaseUi::choiceTile(m_typeSection, QStringLiteral("nonGstExpenseTile"), QStringLiteral("Non-GST"),
                                          QStringLiteral("No tax or ITC. Full amount becomes expense."), [this] {
                                              m_type = ExpenseType::nonGst;
                                              m_claim = false;
                                              _refresh();
                                          });
    types->addWidget(m_gstTile);
    types->addWidget(m_nonGstTile);
    typeLayout->addLayout(types);
    column->addWidget(m_typeSection);
    column->addStretch();
    m_steps->addWidget(setup);

    // ---- details step ----
    ScrollPage *details = stepPage(m_steps);
    QWidget *host = details->column();
    column = details->columnLayout();
    auto *summaryRow = new QHBoxLayout;
    m_summary = UiParts::text({}, host, 11, true);
    m_summary->setObjectName(QStringLiteral("setupSummary"));
    summaryRow->addWidget(m_summary, 1);
    auto *change = new QPushButton(QStringLiteral("Change"), host);
    change->setObjectName(QStringLiteral("changeButton"));
    change->setStyleSheet(UiParts::outlinedButtonStyle());
    connect(change, &QPushButton::clicked, this, [this] {
        m_detailsStep = false;
        _refresh();
    });
    summaryRow->addWidget(change);
    column->addLayout(summaryRow);

    column->addWidget(fieldLabel(QStringLiteral("Category"), host));
    m_categoryBox = new QComboBox(host);
    m_categoryBox->setObjectName(QStringLiteral("categoryBox"));
    m_categoryBox->setPlaceholderText(QStringLiteral("Select category"));
    m_categoryBox->addItems(ExpenseCategory::all());
    m_categoryBox->setCurrentIndex(-1);
    connect(m_categoryBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_category = index >= 0 ? std::optional(ExpenseCategory::all().value(index)) : std::nullopt;
        _refresh();
    });
    column->addWidget(m_categoryBox);

    m_describeSection = new QWidget(host);
    auto *describeLayout = new QVBoxLayout(m_describeSection);
    describeLayout->setContentsMargins(0, 0, 0, 0);
    describeLayout->addWidget(fieldLabel(QStringLiteral("Describe Expense"), m_describeSection));
    m_describe = new QLineEdit(m_describeSection);
    m_describe->setObjectName(QStringLiteral("describeField"));
    m_describe->setPlaceholderText(QStringLiteral("What was this expense for?"));
    describeLayout->addWidget(m_describe);
    column->addWidget(m_describeSection);

    column->addWidget(fieldLabel(QStringLiteral("Amount"), host));
    auto *amountRow = new QHBoxLayout;
    amountRow->addWidget(UiParts::text(QStringLiteral("Rs "), host, 11, true));
    m_amount = new QLineEdit(host);
    m_amount->setObjectName(QStringLiteral("amountField"));
    amountRow->addWidget(m_amount, 1);
    column->addLayout(amountRow);
    connect(m_amount, &QLineEdit::textChanged, this, [this] { _refreshBreakdown(); });

    m_gstSection = new QWidget(host);
    auto *gst = new QVBoxLayout(m_gstSection);
    gst->setContentsMargins(0, 0, 0, 0);
    gst->setSpacing(10);
    gst->addWidget(fieldLabel(QStringLiteral("Amount Type"), m_gstSection));
    auto *amountTypes = new QHBoxLayout;
    m_exclusiveTile = PurchaseUi::choiceTile(m_gstSection, QStringLiteral("exclusiveTile"), QStringLiteral("Tax Exclusive"),
                                             QStringLiteral("Amount is before GST."), [this] {
                                                 m_amountType = ExpenseAmountType::exclusive;
                                                 _refresh();
                                             });
    m_inclusiveTile = PurchaseUi::choiceTile(m_gstSection, QStringLiteral("inclusiveTile"), QStringLiteral("Tax Inclusive"),
                                             QStringLiteral("Amount includes GST."), [this] {
                                                 m_amountType = ExpenseAmountType::inclusive;
                                                 _refresh();
                                             });
    amountTypes->addWidget(m_exclusiveTile);
    amountTypes->addWidget(m_inclusiveTile);
    gst->addLayout(amountTypes);
    gst->addWidget(fieldLabel(QStringLiteral("GST Rate (%)"), m_gstSection));
    m_rate = new QLineEdit(QStringLiteral("18"), m_gstSection);
    m_rate->setObjectName(QStringLiteral("rateField"));
    m_rate->setPlaceholderText(QStringLiteral("Example: 18"));
    connect(m_rate, &QLineEdit::textChanged, this, [this] { _refreshBreakdown(); });
    gst->addWidget(m_rate);
    auto *claimRow = new QHBoxLayout;
    auto *claimTexts = new QVBoxLayout;
    claimTexts->addWidget(fieldLabel(QStringLiteral("Claim Input Tax Credit"), m_gstSection));
    m_claimLine = UiParts::muted({}, m_gstSection);
    m_claimLine->setObjectName(QStringLiteral("claimLine"));
    claimTexts->addWidget(m_claimLine);
    claimRow->addLayout(claimTexts, 1);
    m_claimSwitch = new ToggleSwitch(m_gstSection);
    m_claimSwitch->setObjectName(QStringLiteral("claimSwitch"));
    connect(m_claimSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_claim == on)
            return;
        m_claim = on;
        _refresh();
    });
    claimRow->addWidget(m_claimSwitch);
    gst->addLayout(claimRow);

    QFrame *breakdown = UiParts::card(m_gstSection);
    breakdown->setObjectName(QStringLiteral("breakdown"));
    const auto addRow = [breakdown](const QString &label, const QString &name, bool emphasised) {
        QWidget *row = PurchaseUi::valueRow(breakdown, label, CurrencyFormat::format(0), name, emphasised);
        breakdown->layout()->addWidget(row);
        return row->findChild<QLabel *>(name);
    };
    m_base = addRow(QStringLiteral("Base Expense"), QStringLiteral("baseValue"), false);
    m_gst = addRow(QStringLiteral("GST"), QStringLiteral("gstValue"), false);
    m_totalPaid = addRow(QStringLiteral("Total Paid"), QStringLiteral("totalPaidValue"), false);
    QWidget *creditRow = PurchaseUi::valueRow(breakdown, QStringLiteral("Input Credit"), CurrencyFormat::format(0),
                                              QStringLiteral("creditValue"));
    m_creditLabel = creditRow->findChildren<QLabel *>().value(0);
    m_creditLabel->setObjectName(QStringLiteral("creditLabel"));
    m_credit = creditRow->findChild<QLabel *>(QStringLiteral("creditValue"));
    breakdown->layout()->addWidget(creditRow);
    m_profitAndLoss = addRow(QStringLiteral("P&L Expense"), QStringLiteral("profitAndLossValue"), true);
    gst->addWidget(breakdown);
    column->addWidget(m_gstSection);

    m_noteSection = new QWidget(host);
    auto *noteLayout = new QVBoxLayout(m_noteSection);
    noteLayout->setContentsMargins(0, 0, 0, 0);
    noteLayout->addWidget(fieldLabel(QStringLiteral("Note (optional)"), m_noteSection));
    m_note = new QPlainTextEdit(m_noteSection);
    m_note->setObjectName(QStringLiteral("noteField"));
    m_note->setPlaceholderText(QStringLiteral("Optional description"));
    m_note->setFixedHeight(64);
    noteLayout->addWidget(m_note);
    column->addWidget(m_noteSection);
    column->addStretch();
    m_steps->addWidget(details);

    // One note text behind both fields.
    connect(m_describe, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_syncingNote)
            return;
        m_noteText = text;
        m_syncingNote = true;
        m_note->setPlainText(text);
        m_syncingNote = false;
    });
    connect(m_note, &QPlainTextEdit::textChanged, this, [this] {
        if (m_syncingNote)
            return;
        m_noteText = m_note->toPlainText();
        m_syncingNote = true;
        m_describe->setText(m_noteText);
        m_syncingNote = false;
    });

    auto *bottom = new QWidget(this);
    auto *bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(20, 10, 20, 16);
    m_button = new PrimaryButton(QStringLiteral("Next"), bottom);
    m_button->setObjectName(QStringLiteral("bottomButton"));
    bottomLayout->addWidget(m_button);
    outer->addWidget(bottom);

    _refresh();
    _loadTaxPreference();
}

double AddExpenseScreen::amount() const
{
    return PurchaseUi::readAmount(m_amount->text()).value_or(0);
}

double AddExpenseScreen::taxRate() const
{
    return PurchaseUi::readNumber(m_rate->text()).value_or(0);
}

bool AddExpenseScreen::isGstExpense() const
{
    return m_taxEnabled && m_type == ExpenseType::gst;
}

ExpensePreview AddExpenseScreen::preview() const
{
    return ExpensePreview::of(m_type.value_or(QString()), m_amountType, amount(), taxRate(), m_claim);
}

bool AddExpenseScreen::canGoNext() const
{
    return !m_saving && m_source && m_type;
}

QCoro::Task<void> AddExpenseScreen::_loadTaxPreference()
{
    QPointer<AddExpenseScreen> self(this);
    bool enabled = false;
    try {
        enabled = co_await TaxPrefService::isTaxEnabled();
    } catch (...) {
        enabled = false; // not shown: the screen works as with the switch off
    }
    if (!self)
        co_return;
    m_taxEnabled = enabled;
    m_taxLoaded = true;
    if (!enabled) {
        m_type = ExpenseType::nonGst;
        m_claim = false;
    }
    _refresh();
    UnsavedChanges::markClean(this);
}

QString AddExpenseScreen::_formText() const
{
    using UnsavedChanges::textOf;
    return QStringList{m_source.value_or(QString()), m_type.value_or(QString()), m_category.value_or(QString()),
                       textOf(m_describe), textOf(m_amount), textOf(m_rate), m_amountType,
                       QString::number(int(m_claim)), m_noteText}
        .join(QChar(0x1F));
}

void AddExpenseScreen::_refresh()
{
    PurchaseUi::setTileChecked(m_cashTile, m_source == QLatin1String("cash"));
    PurchaseUi::setTileChecked(m_bankTile, m_source == QLatin1String("bank"));
    m_typeSection->setVisible(m_taxEnabled && m_source.has_value());
    PurchaseUi::setTileChecked(m_gstTile, m_type == ExpenseType::gst);
    PurchaseUi::setTileChecked(m_nonGstTile, m_type == ExpenseType::nonGst);
    m_steps->setCurrentIndex(m_detailsStep ? 1 : 0);

    m_summary->setText(ExpenseService::accountLabel(m_source.value_or(QString())) + QStringLiteral(" - ")
                       + (m_type == ExpenseType::gst ? QStringLiteral("GST Expense") : QStringLiteral("Non-GST Expense")));
    const bool other = m_category == ExpenseCategory::other;
    m_describeSection->setVisible(other);
    m_noteSection->setVisible(!other);
    const bool gst = isGstExpense();
    m_amount->setPlaceholderText(gst ? QStringLiteral("Base or total amount") : QStringLiteral("Expense amount"));
    m_gstSection->setVisible(gst);
    PurchaseUi::setTileChecked(m_exclusiveTile, m_amountType == ExpenseAmountType::exclusive);
    PurchaseUi::setTileChecked(m_inclusiveTile, m_amountType == ExpenseAmountType::inclusive);
    if (m_claimSwitch->isChecked() != m_claim)
        m_claimSwitch->setChecked(m_claim);
    m_claimLine->setText(m_claim ? QStringLiteral("GST will be posted as input credit.")
                                 : QStringLiteral("GST will be treated as blocked tax."));

    if (m_detailsStep) {
        m_button->setLabel(QStringLiteral("Add Expense"));
        m_button->setIconText(QStringLiteral("✓"));
        m_button->setLoading(m_saving);
        m_button->setOnPressed([this] { _save(); });
    } else {
        m_button->setLabel(QStringLiteral("Next"));
        m_button->setIconText(QStringLiteral("→"));
        m_button->setLoading(false);
        if (canGoNext())
            m_button->setOnPressed([this] {
                m_detailsStep = true;
                _refresh();
            });
        else
            m_button->setOnPressed({});
    }
    _refreshBreakdown();
}

void AddExpenseScreen::_refreshBreakdown()
{
    const ExpensePreview figures = preview();
    m_base->setText(CurrencyFormat::format(figures.base));
    m_gst->setText(CurrencyFormat::format(figures.gst));
    m_totalPaid->setText(CurrencyFormat::format(figures.totalPaid));
    m_creditLabel->setText(m_claim ? QStringLiteral("Input Credit") : QStringLiteral("Blocked Tax"));
    m_credit->setText(CurrencyFormat::format(figures.gst));
    m_profitAndLoss->setText(CurrencyFormat::format(figures.profitAndLoss));
}

QCoro::Task<void> AddExpenseScreen::_save()
{
    if (m_saving)
        co_return;
    if (!m_source || !m_type || !m_category) {
        MessageBar::show(this, QStringLiteral("Please complete all required fields"));
        co_return;
    }
    const double typed = amount();
    if (!(typed > 0)) {
        MessageBar::show(this, QStringLiteral("Please enter a valid amount"));
        co_return;
    }
    const double rate = taxRate();
    if (*m_type == ExpenseType::gst && (!(rate > 0) || rate > 100)) {
        MessageBar::show(this, QStringLiteral("Please enter a valid GST rate"));
        co_return;
    }
    m_saving = true;
    _refresh();
    QPointer<AddExpenseScreen> self(this);
    const bool gst = isGstExpense();
    const QString category = *m_category;
    const QString source = *m_source;
    const QString note = m_noteText.trimmed();
    const QString type = m_taxEnabled ? *m_type : ExpenseType::nonGst;
    const QString amountType = m_amountType;
    try {
        co_await ExpenseService::createExpense(category, typed, source, note, type, amountType, gst ? rate : 0,
                                               gst ? m_claim : false);
        if (self) {
            UnsavedChanges::markClean(this);
            Navigator::pop(this, true);
        }
        co_return;
    } catch (...) {
        if (self)
            MessageBar::show(this, ErrorText::forDisplay(std::current_exception()));
    }
    if (self) {
        m_saving = false;
        _refresh();
    }
}
