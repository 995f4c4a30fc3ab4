/*
 * Builds the sheet that adjusts an item's stock and sends the change as one signed quantity. The
 * constructor lays out the parts and then calls _redraw, which puts the mode, the reason, the busy
 * state and the rate suggestions on the widgets; every builder must have run before it, because it
 * touches widgets from all of them. The open batch rates are read in the background and only help
 * to fill the rate field. _submit checks what was typed, runs the write through m_runner and
 * closes with the new stock. A member whose figures are hidden is shown neither the default cost
 * nor the batch rates.
 */
#include "AdjustStockDialog.h"

#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "widgets/ScrollPage.h"
#include "widgets/UiParts.h"
#include "services/items/ItemService.h"
#include "services/team/TeamService.h"
#include "utils/CurrencyFormat.h"
#include "utils/ErrorText.h"
#include "utils/NumberText.h"
#include "widgets/ActionRunner.h"
#include "widgets/CircularProgressIndicator.h"
#include "widgets/FormFields.h"
#include "widgets/HeldChoice.h"
#include "widgets/IconButton.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/NumberField.h"
#include "widgets/PrimaryButton.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace {
// The name goes on the value's label, not on the card, so a lookup by object name reaches the text
// itself.
QWidget *tile(const QString &caption, const QString &value, const QString &name, QWidget *parent)
{
    QFrame *box = UiParts::card(parent);
    box->layout()->addWidget(UiParts::muted(caption, box));
    QLabel *label = UiParts::text(value, box, 14, true);
    label->setObjectName(name);
    box->layout()->addWidget(label);
    return box;
}

// Icon, title and subtitle share one button text, split by a line break. The title and subtitle
// are also set as accessible name and description, so the icon is not read out as part of the
// name.
QPushButton *modeCard(const QString &icon, const QString &title, const QString &subtitle, const QString &name,
                      QWidget *parent)
{
    auto *card = new QPushButton(icon + QStringLiteral("  ") + title + QLatin1Char('\n') + subtitle, parent);
    card->setObjectName(name);
    card->setAccessibleName(title);
    card->setAccessibleDescription(subtitle);
    card->setMinimumHeight(64);
    AppStyle::mark(card, AppStyle::ModeCard);
    return card;
}
} // namespace

// Both lists open with "Physical Count", the value m_reason starts with. setMode and _redraw fall
// back to the first entry, so the order decides the default and neither list may be empty. The
// labels are also the source of the stored values, see _reasonValue, so rewording one changes what
// is sent.
QStringList AdjustStockDialog::reasonsFor(Mode mode)
{
    if (mode == Mode::Increase)
        return {"Physical Count", "Opening Correction", "Found Stock", "Manual Adjustment"};
    return {"Physical Count", "Damage", "Expired", "Lost Stock", "Manual Adjustment"};
}

// The form in which the reason is sent: "Physical Count" becomes "physical_count". toLower returns
// a new string, so m_reason keeps the label that the combo box needs.
QString AdjustStockDialog::_reasonValue() const
{
    return m_reason.toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
}

// The two known failures are matched by a case-sensitive part of their text, so extra words around
// them do no harm, but a reworded backend message falls through and is shown as it came, trimmed.
// A blank text gets the general sentence, so the user is not left with an empty message.
QString AdjustStockDialog::_formatError(const QString &failureText)
{
    const QString text = failureText.trimmed();
    if (text.contains(QLatin1String("Insufficient stock")))
        return QStringLiteral("Not enough remaining stock is available for this adjustment.");
    if (text.contains(QLatin1String("Item not found")))
        return QStringLiteral("This item could not be found.");
    if (!text.isEmpty())
        return text;
    return QStringLiteral("Unable to adjust stock right now.");
}

// The item is taken by value and moved into m_item, so the sheet works on its own copy and its
// figures do not follow later changes to the caller's item.
AdjustStockDialog::AdjustStockDialog(Item item, QWidget *parent)
    : QWidget(parent), m_item(std::move(item)), m_runner(new ActionRunner(this))
{
    setObjectName(QStringLiteral("adjustStockDialog"));
    // The page's background and its fields come from the application's sheet, by this name.
    setAttribute(Qt::WA_StyledBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *scroll = new ScrollPage({.background = AppColors::background, .columnMargins = QMargins(20, 12, 20, 20),
                                    .spacing = 12, .horizontalScrollBar = true, .contentName = QStringLiteral("adjustStockPage")},
                                   this);
    QWidget *page = scroll->column();
    QVBoxLayout *column = scroll->columnLayout();
    outer->addWidget(scroll, 1);

    _buildHeading(page, column);
    _buildFigures(page, column);
    _buildAmounts(page, column);
    _buildReasonAndNote(page, column);
    // The footer goes into the outer layout and not into the scrolling column, so Cancel and Save
    // stay in view however long the page is.
    outer->addWidget(_buildFooter());
    m_runner->setFailureText([](std::exception_ptr failure) { return _formatError(ErrorText::of(failure)); });
    m_runner->setBusyChanged([this](bool busy) {
        m_save->setLoading(busy);
        m_cancel->setEnabled(!busy);
    });

    _redraw();
    // The draw above shows the progress ring, since m_loadingSuggestions starts as true. The load
    // is not awaited: a QCoro task starts at once, and _redraw runs again when the read ends. With
    // hidden figures there is no list to fill, so nothing is read.
    if (!m_figuresHidden)
        _loadRateSuggestions();
}

// The sheet's handle, its title and the close button.
void AdjustStockDialog::_buildHeading(QWidget *page, QVBoxLayout *column)
{
    auto *handle = new QFrame(page);
    handle->setFixedSize(44, 5);
    AppStyle::mark(handle, AppStyle::SheetHandleBar);
    column->addWidget(handle, 0, Qt::AlignHCenter);

    auto *head = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->addWidget(UiParts::text(QStringLiteral("Adjust Stock"), page, 16, true));
    titles->addWidget(UiParts::muted(QStringLiteral("Create a stock movement for ") + m_item.name
                                         + QStringLiteral(". Adjustments save immediately and keep batch history intact."),
                                     page));
    head->addLayout(titles, 1);
    auto *close = new QPushButton(page);
    IconButton::makeSheetClose(close);
    // An empty QVariant tells the opener that there is no new stock figure; only _submit closes
    // with a value.
    connect(close, &QPushButton::clicked, this, [this] { _close({}); });
    head->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(head);
}

// The current stock and default cost, then the two movement cards.
void AdjustStockDialog::_buildFigures(QWidget *page, QVBoxLayout *column)
{
    auto *tiles = new QBoxLayout(QBoxLayout::LeftToRight);
    tiles->addWidget(tile(QStringLiteral("Current Stock"),
                          NumberText::quantity(m_item.stock) + QLatin1Char(' ') + m_item.unitOfMeasure,
                          QStringLiteral("currentStockTile"), page));
    // A member whose figures are hidden is shown no cost: an increase left without a rate takes
    // the item's own cost on the server.
    if (!m_figuresHidden)
        tiles->addWidget(tile(QStringLiteral("Default Cost"), CurrencyFormat::format(m_item.purchasePrice),
                              QStringLiteral("defaultCostTile"), page));
    column->addLayout(tiles);

    auto *modes = new QBoxLayout(QBoxLayout::LeftToRight);
    m_increaseCard = modeCard(QStringLiteral("+"), QStringLiteral("Increase"),
                              QStringLiteral("Add stock as a new adjustment batch"), QStringLiteral("increaseCard"), page);
    m_decreaseCard = modeCard(QStringLiteral("-"), QStringLiteral("Decrease"),
                              QStringLiteral("Reduce stock using FIFO consumption"), QStringLiteral("decreaseCard"), page);
    // The callback ignores its bool: each card asks for its own mode whatever state the button
    // reports, and _redraw then shows exactly one of the two as held.
    HeldChoice::hold(m_increaseCard, m_mode == Mode::Increase, [this](bool) { setMode(Mode::Increase); });
    HeldChoice::hold(m_decreaseCard, m_mode == Mode::Decrease, [this](bool) { setMode(Mode::Decrease); });
    modes->addWidget(m_increaseCard);
    modes->addWidget(m_decreaseCard);
    column->addLayout(modes);
    // Handed to resizeEvent, which stacks these rows on a narrow sheet.
    m_pairs << tiles << modes;
}

// The quantity, and for an increase its rate with the open batches' rates.
void AdjustStockDialog::_buildAmounts(QWidget *page, QVBoxLayout *column)
{
    column->addWidget(FormFields::fieldLabel(QStringLiteral("Adjustment Quantity")));
    m_quantity = new QLineEdit(page);
    m_quantity->setObjectName(QStringLiteral("quantityField"));
    m_quantity->setPlaceholderText(QStringLiteral("Enter quantity"));
    NumberField::attach(m_quantity, QStringLiteral("Adjustment Quantity"));
    column->addWidget(m_quantity);

    // The rate field, the chips and the hint share one parent so that _redraw can show or hide
    // them together. Hiding does not clear the field: a rate typed before a switch to Decrease is
    // there again after switching back.
    m_increasePart = new QWidget(page);
    auto *increase = new QVBoxLayout(m_increasePart);
    increase->setContentsMargins(0, 0, 0, 0);
    increase->addWidget(FormFields::fieldLabel(QStringLiteral("Adjustment Rate")));
    // With hidden figures the field starts blank, since a prefilled price would give the cost
    // away. Blank also has a meaning in _submit there: no rate is sent.
    m_rate = new QLineEdit(m_figuresHidden ? QString() : NumberText::quantity(m_item.purchasePrice), m_increasePart);
    m_rate->setObjectName(QStringLiteral("rateField"));
    m_rate->setPlaceholderText(m_figuresHidden ? QStringLiteral("Leave empty to use the item's cost")
                                               : QStringLiteral("Enter cost price for this batch"));
    NumberField::attach(m_rate, QStringLiteral("Adjustment Rate"), TypedNumber::Kind::Money);
    increase->addWidget(m_rate);
    QLabel *ratesLabel = FormFields::fieldLabel(QStringLiteral("Open batch rates"));
    increase->addWidget(ratesLabel);
    ratesLabel->setVisible(!m_figuresHidden);
    // Stays empty here; _redraw fills it with the ring, the "none found" text or the rate chips.
    m_chips = new QVBoxLayout;
    increase->addLayout(m_chips);
    increase->addWidget(UiParts::muted(
        QStringLiteral("Each increase creates a fresh adjustment batch. Matching an existing rate keeps costing clean "
                       "without rewriting old history."),
        m_increasePart));
    column->addWidget(m_increasePart);

    m_decreasePart = UiParts::muted(
        QStringLiteral("Decrease adjustments consume remaining stock from the oldest open batches first. Batch selection "
                       "is intentionally automatic to preserve FIFO."),
        page);
    column->addWidget(m_decreasePart);
}

// The reason box is left without entries, because they depend on the mode and _redraw supplies
// them.
void AdjustStockDialog::_buildReasonAndNote(QWidget *page, QVBoxLayout *column)
{
    column->addWidget(FormFields::fieldLabel(QStringLiteral("Reason")));
    m_reasonBox = new QComboBox(page);
    m_reasonBox->setObjectName(QStringLiteral("reasonField"));
    // activated fires only when the user picks an entry. A signal that also fires on changes made
    // by code would let the clear and refill in _redraw overwrite m_reason.
    connect(m_reasonBox, &QComboBox::activated, this, [this](int index) {
        m_reason = m_reasonBox->itemText(index);
    });
    column->addWidget(m_reasonBox);

    column->addWidget(FormFields::fieldLabel(QStringLiteral("Note")));
    m_note = new QPlainTextEdit(page);
    m_note->setObjectName(QStringLiteral("noteField"));
    m_note->setPlaceholderText(QStringLiteral("Add an internal note"));
    m_note->setFixedHeight(80);
    column->addWidget(m_note);
    column->addStretch();
}

QWidget *AdjustStockDialog::_buildFooter()
{
    auto *footer = new QFrame(this);
    footer->setObjectName(QStringLiteral("sheetFooter"));
    auto *buttons = new QBoxLayout(QBoxLayout::LeftToRight, footer);
    buttons->setContentsMargins(20, 12, 20, 12);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), footer);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setMinimumHeight(50);
    AppStyle::mark(m_cancel, AppStyle::OutlinedButton);
    connect(m_cancel, &QPushButton::clicked, this, [this] { _close({}); });
    // This label is only a start value: _redraw sets label and icon to match the mode.
    m_save = new PrimaryButton(QStringLiteral("Save Increase"), footer);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setOnPressed([this] { _submit(); });
    buttons->addWidget(m_cancel, 1);
    buttons->addWidget(m_save, 1);
    m_pairs << buttons;
    return footer;
}

// Below 420 pixels the registered rows turn into columns: at 419 Cancel stands above Save, at 420
// they are side by side. The direction is changed in place, so the widgets and what was typed in
// them are kept.
void AdjustStockDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const auto direction = width() < 420 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    for (QBoxLayout *pair : m_pairs)
        pair->setDirection(direction);
}

// The reason goes back to the first one of the new mode, since "Damage", for example, does not
// exist for an increase. The typed quantity, rate and note are left alone.
void AdjustStockDialog::setMode(Mode mode)
{
    m_mode = mode;
    m_reason = reasonsFor(mode).first();
    _redraw();
}

// Brings the widgets in line with the members and can be called at any time after construction. It
// never writes to the quantity, rate or note fields, so a redraw caused by a finished background
// read does not disturb typing.
void AdjustStockDialog::_redraw()
{
    const QStringList reasons = reasonsFor(m_mode);
    // The box must be able to select m_reason, so a reason that the current mode does not list is
    // replaced before the entries are filled in.
    if (!reasons.contains(m_reason))
        m_reason = reasons.first();
    m_reasonBox->clear();
    m_reasonBox->addItems(reasons);
    m_reasonBox->setCurrentText(m_reason);
    HeldChoice::show(m_increaseCard, m_mode == Mode::Increase);
    HeldChoice::show(m_decreaseCard, m_mode == Mode::Decrease);
    m_increasePart->setVisible(m_mode == Mode::Increase);
    m_decreasePart->setVisible(m_mode == Mode::Decrease);
    const bool increase = m_mode == Mode::Increase;
    m_save->setLabel(increase ? QStringLiteral("Save Increase") : QStringLiteral("Save Decrease"));
    m_save->setIconText(increase ? QStringLiteral("+") : QStringLiteral("−"));
    // The busy callback reports only changes, so a redraw in the middle of a write has to ask for
    // the current state itself.
    m_save->setLoading(m_runner->isBusy());
    m_cancel->setEnabled(!m_runner->isBusy());

    // Emptied before each fill, otherwise every redraw would add another ring, text or row of
    // chips.
    UiParts::clear(m_chips);
    if (m_figuresHidden)
        return; // no batch rates for them
    // Loading is tested before emptiness: until the read ends the list is empty too, and "no open
    // batches" would be claimed too early.
    if (m_loadingSuggestions) {
        auto *ring = new CircularProgressIndicator(m_increasePart, 2);
        ring->setDiameter(18);
        m_chips->addWidget(ring);
    } else if (m_suggestions.isEmpty()) {
        QLabel *none = UiParts::muted(
            QStringLiteral("No existing open batches found. A new adjustment batch will be created."), m_increasePart);
        none->setObjectName(QStringLiteral("noBatchesText"));
        m_chips->addWidget(none);
    } else {
        auto *row = new QHBoxLayout;
        for (const BatchRateSuggestion &suggestion : m_suggestions) {
            // The same text goes on the chip and into the rate field. With rate 12.5, quantity 40
            // and unit Kg the chip reads "Rs 12.5 | 40 Kg", and a click puts 12.5 in the field.
            // The lambda holds its own copy, so it does not depend on m_suggestions staying
            // unchanged.
            const QString rate = NumberText::quantity(suggestion.purchasePrice);
            auto *chip = new QPushButton(QStringLiteral("Rs ") + rate + QStringLiteral(" | ")
                                             + NumberText::quantity(suggestion.quantity) + QLatin1Char(' ')
                                             + m_item.unitOfMeasure,
                                         m_increasePart);
            chip->setObjectName(QStringLiteral("rateChip"));
            connect(chip, &QPushButton::clicked, this, [this, rate] { m_rate->setText(rate); });
            row->addWidget(chip);
        }
        row->addStretch();
        m_chips->addLayout(row);
    }
}

QCoro::Task<void> AdjustStockDialog::_loadRateSuggestions()
{
    // Shared by the ways this load can end: rates found, read failed, or an item without an id.
    // Each must clear m_loadingSuggestions, or the ring would stay.
    const auto show = [this](QList<BatchRateSuggestion> suggestions) {
        m_suggestions = std::move(suggestions);
        m_loadingSuggestions = false;
        _redraw();
    };
    // An item without an id has no batches to ask for, so the empty result is shown straight away.
    if (!m_item.id) {
        show({});
        co_return;
    }
    // Without suggestions the sheet still works: a failed read shows none.
    auto reading = m_runner->load([id = *m_item.id] { return ItemService::getOpenBatchRateSuggestions(id); }, show);
    const std::optional<QString> failure = co_await reading;
    if (failure)
        show({});
}

// Each check that fails shows one message and leaves the sheet open with the input intact; nothing
// is sent before all of them have passed.
QCoro::Task<void> AdjustStockDialog::_submit()
{
    // A second press during a running write is dropped, as it would record the movement twice.
    if (m_runner->isBusy())
        co_return;
    const std::optional<double> typedQuantity = TypedNumber::parse(m_quantity->text());
    // The direction comes from the mode, so the typed number must be above zero; "-5" is refused
    // even for a decrease. When the field reports a number past its limit, that text replaces the
    // general one, as it says more about what is wrong.
    if (!typedQuantity || *typedQuantity <= 0) {
        const QString pastLimit = NumberField::pastLimit(m_quantity);
        MessageBar::show(this, pastLimit.isEmpty() ? QStringLiteral("Enter a valid quantity.") : pastLimit);
        co_return;
    }
    const double quantity = *typedQuantity;
    // Stays empty for a decrease, whose cost follows from the batches it consumes, and for an
    // increase that takes the item's own cost.
    std::optional<double> rate;
    // Left empty by a member who may not see costs: the server takes the item's own.
    const bool itemCost = m_figuresHidden && m_rate->text().trimmed().isEmpty();
    if (m_mode == Mode::Increase && !itemCost) {
        rate = TypedNumber::parseOr(m_rate->text(), 0, TypedNumber::Kind::Money);
        if (!rate) {
            MessageBar::show(this, TypedNumber::refusal(m_rate->text(), QStringLiteral("Adjustment Rate"),
                                                        TypedNumber::Kind::Money));
            co_return;
        }
        // Zero passes: stock may be added at no cost.
        if (*rate < 0) {
            MessageBar::show(this, QStringLiteral("Adjustment rate cannot be negative."));
            co_return;
        }
    }
    const qint64 id = m_item.id.value_or(0);
    // The backend gets one signed number: 5 typed under Decrease is sent as -5.
    const double delta = m_mode == Mode::Increase ? quantity : -quantity;
    const QString reason = _reasonValue();
    const QString note = m_note->toPlainText().trimmed();
    // The write returns only a text to the runner, so the new stock travels beside it. Both
    // lambdas copy the pointer and thus share one double; a plain double captured by value would
    // give each its own copy, and the sheet would close with 0.
    auto stock = std::make_shared<double>(0);
    auto acting = m_runner->run(
        [=]() -> QCoro::Task<QString> {
            *stock = co_await ItemService::adjustStock(id, delta, rate, reason, note);
            co_return QString();
        },
        [this, stock] { _close(*stock); });
    // After a success the sheet may already have been popped when this resumes, so no member
    // should be used below.
    co_await acting;
}

void AdjustStockDialog::_close(QVariant result)
{
    Navigator::pop(this, result);
}
