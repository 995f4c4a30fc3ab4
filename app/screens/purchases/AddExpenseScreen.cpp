/*
 * Records an expense in two steps: first the account it is paid from and its type, then the
 * category, amount, tax details and note. Handlers write the user's choices into members and call
 * _refresh(), which redraws the tiles, sections and button from them; amount and rate edits only
 * recompute the breakdown. The tax preference loads in the background and decides whether the
 * expense type is offered at all. _save() checks the whole form, reduces it to the values that
 * apply and sends them through the frame's runner, closing the screen on success.
 */
#include "AddExpenseScreen.h"

#include "PurchaseUi.h"
#include "services/business/TaxPrefService.h"
#include "theme/AppStyle.h"
#include "utils/Attempt.h"
#include "utils/CurrencyFormat.h"
#include "widgets/EditorFrame.h"
#include "widgets/FormFields.h"
#include "widgets/Navigator.h"
#include "widgets/NumberField.h"
#include "widgets/PrimaryButton.h"
#include "widgets/ToggleSwitch.h"
#include "widgets/UiParts.h"
#include "widgets/UnsavedChanges.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// One step of the two, a column of its own.
QVBoxLayout *addStep(QStackedWidget *steps)
{
    // The stack takes ownership of the page. Its index follows the order of the calls, and
    // _refresh() relies on 0 being the setup step and 1 the details.
    auto *step = new QWidget;
    auto *column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    steps->addWidget(step);
    return column;
}

} // namespace

AddExpenseScreen::AddExpenseScreen(QString sourceAccount, QWidget *parent) : QWidget(parent)
{
    // Only the two known accounts are taken over. Any other text leaves the source as it was, so
    // it cannot reach the summary or the save.
    if (sourceAccount == QLatin1String("cash") || sourceAccount == QLatin1String("bank"))
        m_source = sourceAccount;
    setObjectName(QStringLiteral("addExpenseScreen"));
    m_frame = new EditorFrame(this, QStringLiteral("Add Expense"));
    m_frame->guard([this] { return _formText(); });
    m_steps = new QStackedWidget;
    m_frame->body()->addWidget(m_steps);
    _buildSetupStep(addStep(m_steps));
    QVBoxLayout *details = addStep(m_steps);
    _buildCategoryFields(details);
    _buildAmountFields(details);
    _buildGstSection(details);
    _buildNoteFields(details);
    details->addStretch();
    // The button gets no action here; _refresh() gives it the label, icon and action that fit the
    // current step.
    m_button = m_frame->addSaveButton(QStringLiteral("Next"), QStringLiteral("→"), {}, m_frame->footer());
    m_button->setObjectName(QStringLiteral("bottomButton"));
    // The form works at once; the tax switch, when it comes, only adds the expense type.
    m_frame->showForm();
    // Has to follow all the _build calls, because it writes to widgets from both steps.
    _refresh();
    _loadTaxPreference();
}

// Where the money comes from and, with the tax switch on, whether the expense carries GST.
void AddExpenseScreen::_buildSetupStep(QVBoxLayout *column)
{
    column->addWidget(FormFields::fieldLabel(QStringLiteral("Paid From")));
    auto *accounts = new QHBoxLayout;
    m_cashTile = PurchaseUi::choiceTile(nullptr, QStringLiteral("cashTile"), QStringLiteral("Cash"),
                                        QStringLiteral("Amount will be deducted from cash balance."), [this] {
                                            m_source = QStringLiteral("cash");
                                            _refresh();
                                        });
    m_bankTile = PurchaseUi::choiceTile(nullptr, QStringLiteral("bankTile"), QStringLiteral("Bank"),
                                        QStringLiteral("Amount will be deducted from bank balance."), [this] {
                                            m_source = QStringLiteral("bank");
                                            _refresh();
                                        });
    accounts->addWidget(m_cashTile);
    accounts->addWidget(m_bankTile);
    column->addLayout(accounts);
    m_typeSection = new QWidget;
    auto *typeLayout = new QVBoxLayout(m_typeSection);
    typeLayout->setContentsMargins(0, 8, 0, 0);
    typeLayout->addWidget(FormFields::fieldLabel(QStringLiteral("Expense Type")));
    auto *types = new QHBoxLayout;
    m_gstTile = PurchaseUi::choiceTile(nullptr, QStringLiteral("gstExpenseTile"), QStringLiteral("GST Expense"),
                                       QStringLiteral("Tax amount can be claimed as input credit."), [this] {
                                           // The type also resets the claim: a GST expense starts
                                           // with the credit claimed, a Non-GST one without.
                                           // Pressing the GST tile again therefore turns a claim
                                           // switched off earlier back on.
                                           m_type = ExpenseType::gst;
                                           m_claim = true;
                                           _refresh();
                                       });
    m_nonGstTile = PurchaseUi::choiceTile(nullptr, QStringLiteral("nonGstExpenseTile"), QStringLiteral("Non-GST"),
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
}

// What was chosen in the first step (with a way back to it) and the category.
void AddExpenseScreen::_buildCategoryFields(QVBoxLayout *column)
{
    auto *summaryRow = new QHBoxLayout;
    m_summary = FormFields::fieldLabel({});
    m_summary->setObjectName(QStringLiteral("setupSummary"));
    summaryRow->addWidget(m_summary, 1);
    auto *change = new QPushButton(QStringLiteral("Change"));
    change->setObjectName(QStringLiteral("changeButton"));
    AppStyle::mark(change, AppStyle::OutlinedButton);
    connect(change, &QPushButton::clicked, this, [this] {
        // Only the step changes. The category, amount and note stay in their fields and are there
        // again after Next.
        m_detailsStep = false;
        _refresh();
    });
    summaryRow->addWidget(change);
    column->addLayout(summaryRow);
    m_categoryBox = FormFields::addPicker(column, QStringLiteral("categoryBox"), QStringLiteral("Category"), {});
    m_categoryBox->setPlaceholderText(QStringLiteral("Select category"));
    m_categoryBox->addItems(ExpenseCategory::all());
    m_categoryBox->setCurrentIndex(-1);
    // Connected only after the box has been filled and cleared, because the handler calls
    // _refresh(), which uses widgets that are built later. An index of -1 becomes an empty
    // category, which _save() refuses.
    connect(m_categoryBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_category = index >= 0 ? std::optional(ExpenseCategory::all().value(index)) : std::nullopt;
        _refresh();
    });
    QVBoxLayout *describe = FormFields::addGroup(column, &m_describeSection);
    m_describe = FormFields::addLine(describe, QStringLiteral("describeField"), QStringLiteral("Describe Expense"),
                                     QStringLiteral("What was this expense for?"));
}

void AddExpenseScreen::_buildAmountFields(QVBoxLayout *column)
{
    m_amount = new QLineEdit;
    m_amount->setObjectName(QStringLiteral("amountField"));
    NumberField::attach(m_amount, QStringLiteral("Amount"), TypedNumber::Kind::Money);
    QHBoxLayout *amountRow = FormFields::addRow(column, QStringLiteral("Amount"), m_amount);
    amountRow->addWidget(FormFields::fieldLabel(QStringLiteral("Rs ")));
    amountRow->addWidget(m_amount, 1);
    // The amount affects nothing but the computed figures, so a keystroke skips the full
    // _refresh().
    connect(m_amount, &QLineEdit::textChanged, this, [this] { _refreshBreakdown(); });
}

// The amount type, rate and credit choice of a GST expense, with what it comes to.
void AddExpenseScreen::_buildGstSection(QVBoxLayout *column)
{
    QVBoxLayout *gst = FormFields::addGroup(column, &m_gstSection);
    gst->setSpacing(10);
    QHBoxLayout *amountTypes = FormFields::addRow(gst, QStringLiteral("Amount Type"), nullptr);
    m_exclusiveTile = PurchaseUi::choiceTile(nullptr, QStringLiteral("exclusiveTile"), QStringLiteral("Tax Exclusive"),
                                             QStringLiteral("Amount is before GST."), [this] {
                                                 m_amountType = ExpenseAmountType::exclusive;
                                                 _refresh();
                                             });
    m_inclusiveTile = PurchaseUi::choiceTile(nullptr, QStringLiteral("inclusiveTile"), QStringLiteral("Tax Inclusive"),
                                             QStringLiteral("Amount includes GST."), [this] {
                                                 m_amountType = ExpenseAmountType::inclusive;
                                                 _refresh();
                                             });
    amountTypes->addWidget(m_exclusiveTile);
    amountTypes->addWidget(m_inclusiveTile);
    m_rate = FormFields::addLine(gst, QStringLiteral("rateField"), QStringLiteral("GST Rate (%)"), QStringLiteral("Example: 18"));
    NumberField::attach(m_rate, QStringLiteral("GST Rate"));
    // Set before the connection below is made: the handler writes to the breakdown labels, and
    // those are created further down.
    m_rate->setText(QStringLiteral("18"));
    connect(m_rate, &QLineEdit::textChanged, this, [this] { _refreshBreakdown(); });
    m_claimSwitch = FormFields::addToggle(gst, QStringLiteral("claimSwitch"), QStringLiteral("Claim Input Tax Credit"));
    // The line under the switch is found by the name addToggle() gave it, so the lookup has to
    // come before the renaming. From here on _refresh() sets its text to match the claim.
    m_claimLine = m_gstSection->findChild<QLabel *>(QStringLiteral("claimSwitchLine"));
    m_claimLine->setObjectName(QStringLiteral("claimLine"));
    m_claimLine->show();
    connect(m_claimSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        // _refresh() sets the switch from m_claim, which fires this signal too. The values are
        // equal then, and returning here keeps the two from calling each other again.
        if (m_claim == on)
            return;
        m_claim = on;
        _refresh();
    });
    QFrame *breakdown = UiParts::card(m_gstSection);
    breakdown->setObjectName(QStringLiteral("breakdown"));
    // Adds one row to the card and returns its value label, found by object name, for
    // _refreshBreakdown() to write to. The rows start at a formatted 0 until the first refresh.
    const auto addRow = [breakdown](const QString &label, const QString &name, bool emphasised) {
        QWidget *row = PurchaseUi::valueRow(breakdown, label, CurrencyFormat::format(0), name, emphasised);
        breakdown->layout()->addWidget(row);
        return row->findChild<QLabel *>(name);
    };
    m_base = addRow(QStringLiteral("Base Expense"), QStringLiteral("baseValue"), false);
    m_gst = addRow(QStringLiteral("GST"), QStringLiteral("gstValue"), false);
    m_totalPaid = addRow(QStringLiteral("Total Paid"), QStringLiteral("totalPaidValue"), false);
    m_credit = addRow(QStringLiteral("Input Credit"), QStringLiteral("creditValue"), false);
    // The row's first label is taken as its caption. It is kept because the caption changes with
    // the claim, while the captions of the other rows stay fixed.
    m_creditLabel = m_credit->parentWidget()->findChildren<QLabel *>().value(0);
    m_creditLabel->setObjectName(QStringLiteral("creditLabel"));
    m_profitAndLoss = addRow(QStringLiteral("P&L Expense"), QStringLiteral("profitAndLossValue"), true);
    gst->addWidget(breakdown);
}

// The note, written in "Describe Expense" for the category "Other" and here for the others:
// one note text behind both fields.
void AddExpenseScreen::_buildNoteFields(QVBoxLayout *column)
{
    QVBoxLayout *noteLayout = FormFields::addGroup(column, &m_noteSection);
    m_note = FormFields::addText(noteLayout, QStringLiteral("noteField"), QStringLiteral("Note (optional)"),
                                 QStringLiteral("Optional description"), 2);
    // Each field copies its text into the other, and m_syncingNote marks the copy so that the
    // other field's handler returns at once. Besides ending the echo, this keeps m_noteText
    // exactly as typed in the field being edited, not as the mirrored field may hold it. Since
    // both fields carry the text, switching the category to or from "Other" does not lose the
    // note.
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
}

// Empty or unreadable text counts as 0, which gives the preview a number to work with; _save()
// refuses an amount of 0.
double AddExpenseScreen::amount() const
{
    return PurchaseUi::readAmount(m_amount->text()).value_or(0);
}

// As with the amount, text that cannot be read gives 0, and _save() turns that down for a GST
// expense.
double AddExpenseScreen::taxRate() const
{
    return PurchaseUi::readNumber(m_rate->text()).value_or(0);
}

// The chosen type alone is not enough: while the tax switch is off or not yet known to be on, the
// tax section stays hidden and no tax values are sent.
bool AddExpenseScreen::isGstExpense() const
{
    return m_taxEnabled && m_type == ExpenseType::gst;
}

ExpensePreview AddExpenseScreen::preview() const
{
    return ExpensePreview::of(m_type.value_or(QString()), m_amountType, amount(), taxRate(), m_claim);
}

bool AddExpenseScreen::isSaving() const
{
    return m_frame->isBusy();
}

// Needs both choices of the first step. With the tax switch off the type section is hidden and
// _loadTaxPreference() sets the type itself, so the user only has to pick an account.
bool AddExpenseScreen::canGoNext() const
{
    return !isSaving() && m_source && m_type;
}

QCoro::Task<void> AddExpenseScreen::_loadTaxPreference()
{
    co_await m_frame->runner()->load(
        []() -> QCoro::Task<std::optional<bool>> {
            // The form works as with the switch off while it is unknown; saving waits for it.
            const Attempt<bool> enabled = co_await attempt(TaxPrefService::isTaxEnabled());
            // A failed read becomes an empty value, not `false`, so that the function below can
            // tell "switched off" from "could not be read".
            co_return enabled ? std::optional<bool>(*enabled) : std::nullopt;
        },
        [this](std::optional<bool> read) {
            const bool enabled = read.value_or(false);
            // A failed read shows the same form as a switch that is off, but the flag remembers
            // the difference and makes _save() refuse.
            m_taxLoadFailed = !read;
            m_taxEnabled = enabled;
            m_taxLoaded = true;
            // With the switch off the user cannot reach the type tiles, so the type is fixed here;
            // Next would otherwise stay without an action.
            if (!enabled) {
                m_type = ExpenseType::nonGst;
                m_claim = false;
            }
            _refresh();
            // The type and claim set above are part of _formText(). Taking the clean state again
            // keeps this change from counting as an edit by the user.
            m_frame->markClean();
        });
}

// Joins everything the user can set into one text for the unsaved-changes guard. The separator
// stops text that moves from one field to the next from looking unchanged, and the claim is
// included as 0 or 1. A new input has to be added here to be noticed.
QString AddExpenseScreen::_formText() const
{
    using UnsavedChanges::textOf;
    return QStringList{m_source.value_or(QString()), m_type.value_or(QString()), m_category.value_or(QString()),
                       textOf(m_describe), textOf(m_amount), textOf(m_rate), m_amountType,
                       QString::number(int(m_claim)), m_noteText}
        .join(QChar(0x1F));
}

// Brings every widget in line with the members and can be called at any time after construction;
// handlers change a member first and then call it. An unset source or type equals neither of its
// two values, so both tiles show as unchecked.
void AddExpenseScreen::_refresh()
{
    PurchaseUi::setTileChecked(m_cashTile, m_source == QLatin1String("cash"));
    PurchaseUi::setTileChecked(m_bankTile, m_source == QLatin1String("bank"));
    // The type is asked only once an account is chosen, and not at all with the tax switch off.
    m_typeSection->setVisible(m_taxEnabled && m_source.has_value());
    PurchaseUi::setTileChecked(m_gstTile, m_type == ExpenseType::gst);
    PurchaseUi::setTileChecked(m_nonGstTile, m_type == ExpenseType::nonGst);
    m_steps->setCurrentIndex(m_detailsStep ? 1 : 0);

    m_summary->setText(ExpenseService::accountLabel(m_source.value_or(QString())) + QStringLiteral(" - ")
                       + (m_type == ExpenseType::gst ? QStringLiteral("GST Expense") : QStringLiteral("Non-GST Expense")));
    const bool other = m_category == ExpenseCategory::other;
    // Exactly one of the two note inputs is visible: the single line for "Other", the larger field
    // for any other category and while none is chosen.
    m_describeSection->setVisible(other);
    m_noteSection->setVisible(!other);
    const bool gst = isGstExpense();
    m_amount->setPlaceholderText(gst ? QStringLiteral("Base or total amount") : QStringLiteral("Expense amount"));
    m_gstSection->setVisible(gst);
    PurchaseUi::setTileChecked(m_exclusiveTile, m_amountType == ExpenseAmountType::exclusive);
    PurchaseUi::setTileChecked(m_inclusiveTile, m_amountType == ExpenseAmountType::inclusive);
    // Set only when it differs; the toggled handler then finds m_claim already equal and stops.
    if (m_claimSwitch->isChecked() != m_claim)
        m_claimSwitch->setChecked(m_claim);
    m_claimLine->setText(m_claim ? QStringLiteral("GST will be posted as input credit.")
                                 : QStringLiteral("GST will be treated as blocked tax."));

    if (m_detailsStep) {
        m_button->setLabel(QStringLiteral("Add Expense"));
        m_button->setIconText(QStringLiteral("✓"));
        // The action is replaced at each refresh, so the one button saves in the second step and
        // moves on in the first.
        m_button->setOnPressed([this] { _save(); });
    } else {
        m_button->setLabel(QStringLiteral("Next"));
        m_button->setIconText(QStringLiteral("→"));
        // Until an account and a type are set the button has no action. Each tile handler ends in
        // _refresh(), so Next starts to work as soon as the last choice is made.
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

// Recomputes the figures from the current text and choices. The tax amount appears twice: once as
// GST, and once as the part that is either claimed or blocked, where only the caption depends on
// m_claim.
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
    if (isSaving())
        co_return;
    // Saved without the switch's state, a GST expense of a registered shop would lose its tax.
    if (m_taxLoadFailed) {
        m_frame->say(QStringLiteral("Tax settings could not be loaded. Go back and open this screen again before saving."));
        co_return;
    }
    // The first step already asks for source and type, but the category is chosen in the second
    // and is checked only here.
    if (!m_source || !m_type || !m_category) {
        m_frame->say(QStringLiteral("Please complete all required fields"));
        co_return;
    }
    const double typed = amount();
    // Written as "not greater than 0" so that a value that is not a number fails too. An amount
    // over the field's limit gets the limit's own text in place of the general one.
    if (!(typed > 0)) {
        const QString pastLimit = NumberField::pastLimit(m_amount);
        m_frame->say(pastLimit.isEmpty() ? QStringLiteral("Please enter a valid amount") : pastLimit);
        co_return;
    }
    const double rate = taxRate();
    // For a GST expense the rate must be above 0 and at most 100: 18 and 100 pass, while 0, 100.5
    // and an empty field are refused. Other expenses skip the check, as their rate is not used.
    if (*m_type == ExpenseType::gst && (!(rate > 0) || rate > 100)) {
        m_frame->say(QStringLiteral("Please enter a valid GST rate"));
        co_return;
    }
    // From here on the form is read into local copies, so edits made while the save runs do not
    // alter what is sent.
    const bool gst = isGstExpense();
    const QString category = *m_category;
    const QString source = *m_source;
    const QString note = m_noteText.trimmed();
    // With the tax switch off the type falls back to Non-GST, whatever m_type holds. The claim and
    // rate below follow the same rule: a rate field still showing 18 is sent as 0 and the claim as
    // false.
    const QString type = m_taxEnabled ? *m_type : ExpenseType::nonGst;
    const QString amountType = m_amountType;
    const bool claim = gst ? m_claim : false;
    const double sentRate = gst ? rate : 0;
    // A save whose answer was lost, pressed again unchanged, finds the expense it recorded.
    const QString attemptId = m_attempt.idFor(
        ExpenseService::createParams(category, typed, source, note, type, amountType, sentRate, claim));
    // The action and the run named before they are awaited: GCC 12 destroys the temporaries of
    // an await twice, and the action holds the attempt id the screen keeps.
    ActionRunner::Action store = [category, typed, source, note, type, amountType, sentRate, claim,
                                  attemptId]() -> QCoro::Task<QString> {
        // These are the same values, in the same order, as in the createParams() call above. A
        // value added to one has to be added to the other, or the attempt id would not change
        // along with it.
        QCoro::Task<void> storing =
            ExpenseService::createExpense(category, typed, source, note, type, amountType, sentRate, claim, attemptId);
        co_await std::move(storing);
        co_return QString();
    };
    auto saving = m_frame->runner()->run(std::move(store), [this] {
        // Marked clean first, so that leaving the screen raises no question about unsaved changes;
        // `true` reports the stored expense to the screen below. After a failure this does not run
        // and the form stays filled.
        m_frame->markClean();
        Navigator::pop(this, true);
    });
    co_await std::move(saving);
}
