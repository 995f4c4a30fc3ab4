/*
 * Runs the form in which a sales document is written or edited, and keeps its line cards and sums
 * in step with each change. The constructor only prepares the frame; a queued _initialize builds
 * the fields and starts the read, whose answer _apply puts into the form before it ends the
 * loading state and marks the form clean. Changes to the lines alter m_lines and then go through
 * _redrawLines, which works out the sums anew and refreshes or rebuilds the cards. Card actions
 * refer to lines by position in m_lines. _saveDocument checks the form and leaves the storing to
 * the kind's _save.
 */
#include "SalesDocEditor.h"

#include "RecentPicks.h"
#include "SalesDocCustomerFields.h"
#include "SalesDocLineCards.h"
#include "SalesDocLineSheet.h"
#include "SalesDocLines.h"
#include "SalesDocSummary.h"
#include "services/items/ItemService.h"
#include "services/parties/CustomerService.h"
#include "services/team/TeamService.h"
#include "theme/AppStyle.h"
#include "utils/DateText.h"
#include "utils/ErrorText.h"
#include "utils/IstTime.h"
#include "widgets/ActionRunner.h"
#include "widgets/CalendarDialog.h"
#include "widgets/EditorFrame.h"
#include "widgets/FormFields.h"
#include "widgets/MessageBar.h"
#include "widgets/PrimaryButton.h"
#include "widgets/UiParts.h"
#include "widgets/UnsavedChanges.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Suggestions the server answers at once.
constexpr int remoteLimit = 10;
// A new document's validity: 15 days.
constexpr qint64 validitySeconds = 15 * 24 * 3600;
} // namespace

SalesDocEditor::SalesDocEditor(SalesDocEditorKind kind, QWidget *parent) : QWidget(parent), m_kind(std::move(kind))
{
    setObjectName(m_kind.screenName);
    setAttribute(Qt::WA_StyledBackground);
    // The sheet draws the fields inside by the screen's name (salesSheet).
    AppStyle::mark(this, AppStyle::Page);
    m_frame = new EditorFrame(this, m_kind.titles.create);
    m_runner = m_frame->runner();
    if (!m_kind.failurePrefix.isEmpty())
        m_runner->setFailureText([prefix = m_kind.failurePrefix](std::exception_ptr failure) {
            return prefix + ErrorText::of(failure);
        });
    if (!m_kind.savingLabel.isEmpty())
        m_frame->setBusyChanged([this](bool saving) {
            // m_save stays null until _addSave runs from the queued _initialize, which is later
            // than this callback is set.
            if (!m_save)
                return;
            m_save->setLoading(saving);
            // m_editing is read at each call, not when the callback is set, because the kind's
            // constructor settles it only after this constructor has ended.
            m_save->setLabel(saving ? m_kind.savingLabel : m_kind.saveLabels.of(m_editing));
        });
    // The kind's constructor names the stored document after this one ran: start afterwards.
    QTimer::singleShot(0, this, [this] { _initialize(); });
}

void SalesDocEditor::_initialize()
{
    // The frame was made with the title for a new document, since m_editing was not yet settled; a
    // stored document gets its own title here.
    m_frame->setTitle(m_kind.titles.of(m_editing));
    // The fields must exist before the read starts, because _apply writes straight into m_customer
    // without a null check.
    _buildForm();
    // A failed load shows the frame's failure page, whose Retry loads again.
    m_frame->load([read = m_kind.read, create = !m_editing, ids = m_storedItemIds,
                   customerId = m_storedCustomerId] { return read(create, ids, customerId); },
                  [this](SalesDocEditorSetup setup) { _apply(setup); });
}

// Puts what was read into the form. The order matters: m_setup and the business state come first,
// because taxSetup() reads them, and markClean comes last.
void SalesDocEditor::_apply(const SalesDocEditorSetup &setup)
{
    m_setup = setup;
    // With tax off the business state stays empty, so no state prompt is set and taxSetup() passes
    // on an empty state.
    m_businessState = setup.taxEnabled ? setup.profile.state.trimmed() : QString();
    // Left without a state, the customer buys at the shop, whose state then decides the tax.
    if (!m_businessState.isEmpty())
        m_customer->setStatePrompt(QStringLiteral("None: sold at the shop in %1").arg(m_businessState));
    // Set before _fill, so a kind can still replace this default. A new document opened on 20
    // March gets 4 April; a stored one is left to _fill.
    if (m_kind.validity && !m_editing)
        m_validity = QDateTime::currentDateTime().addSecs(validitySeconds).date();
    _fill(setup);
    m_customer->link(setup.customers, m_storedCustomerId);
    // Until this point _saveDocument refuses to run, so a form that is only half filled cannot be
    // saved.
    m_loading = false;
    // A missing date is passed on as an invalid QDate, which setValidityDate turns back into no
    // date; the call is needed either way because it also writes the button's text.
    if (m_kind.validity)
        setValidityDate(m_validity.value_or(QDate()));
    _redrawLines();
    // All that the load wrote into the form has to be in place by now. Marked clean any earlier,
    // the rest of the filling would count as a change by the user.
    m_frame->markClean();
}

void SalesDocEditor::_buildForm()
{
    QVBoxLayout *column = m_frame->body();
    QWidget *body = column->parentWidget();
    if (const QString &intro = m_kind.intro.of(m_editing); !intro.isEmpty())
        column->addWidget(UiParts::muted(intro, body));
    _addHead(body, column);
    _addCustomer(body, column);
    if (m_kind.validity)
        _addValidity(body, column);
    // Has to come after _addCustomer, because its last step, _searchServer, also sets the source
    // of the customer search and so needs m_customer.
    _addItems(body, column);
    _addLines(body, column);
    _addNotes(body);
    _addSummary(body, column);
    _addSave();
    column->addStretch();
    // The guard comes after the fields, since _formText uses m_customer unchecked.
    m_frame->guard([this] { return _formText(); });
}

void SalesDocEditor::_addHead(QWidget *, QVBoxLayout *)
{
}

// A part of the form under `title`: a card of its own in a sectioned form, else a heading in the
// one column.
QVBoxLayout *SalesDocEditor::_part(const QString &title, QWidget *body)
{
    if (m_kind.sectioned)
        return m_frame->addSection(title);
    m_frame->body()->addWidget(UiParts::text(title, body, 11, true));
    return m_frame->body();
}

void SalesDocEditor::_addCustomer(QWidget *body, QVBoxLayout *)
{
    QVBoxLayout *part = _part(m_kind.customerTitle, body);
    m_customer = new SalesDocCustomerFields(body, m_runner, m_kind.customerTexts, m_kind.customerLook);
    m_customer->addNameTo(part);
    // A kind without a note leaves m_linked null, and the callbacks below use that to tell the two
    // cases apart.
    if (!m_kind.linkedNote.isEmpty()) {
        m_linked = UiParts::text(m_kind.linkedNote, body, 9);
        AppStyle::mark(m_linked, AppStyle::Linked);
        m_linked->setObjectName(QStringLiteral("customerLinked"));
        m_linked->hide();
        part->addWidget(m_linked);
    }
    m_customer->addDetailsTo(part);
    if (m_kind.dialablePhone)
        m_customer->phoneField()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // Once something is typed the fields may no longer match the picked customer, so the note that
    // says they are linked goes away.
    m_customer->setOnTyped([this] {
        if (m_linked)
            m_linked->hide();
    });
    // The customer's state decides how the lines are taxed.
    m_customer->setOnStateChosen([this] { _redrawLines(); });
    // A picked customer is said where the kind says so; else the focus leaves the name field,
    // whose suggestions are gone.
    m_customer->setOnPicked([this] {
        if (m_linked)
            m_linked->show();
        else if (QWidget *focused = focusWidget())
            focused->clearFocus();
        // A picked customer can bring another state, and with it another tax on the lines.
        _redrawLines();
    });
}

// The button has no text yet; setValidityDate gives it one when _apply runs.
void SalesDocEditor::_addValidity(QWidget *body, QVBoxLayout *)
{
    QVBoxLayout *part = _part(QStringLiteral("Validity"), body);
    m_validityButton = new QPushButton(body);
    m_validityButton->setObjectName(QStringLiteral("validityButton"));
    AppStyle::mark(m_validityButton, AppStyle::OutlinedButton);
    connect(m_validityButton, &QPushButton::clicked, this, [this] { _pickValidityDate(); });
    part->addWidget(m_validityButton);
}

void SalesDocEditor::_addItems(QWidget *body, QVBoxLayout *column)
{
    if (m_kind.sectioned) {
        QVBoxLayout *part = m_frame->addSection(m_kind.itemsTitle);
        part->addWidget(FormFields::fieldLabel(QStringLiteral("Search Item")));
        auto *searchRow = new QHBoxLayout;
        _makeItemSearch(body);
        searchRow->addWidget(m_itemSearch, 1);
        searchRow->addWidget(_makeScanButton(body));
        part->addLayout(searchRow);
        // m_itemSuggestions is a layout, so the widget that carries it is what goes into the form.
        // _makeItemSearch must have run before this, as it creates both the field and the
        // suggestions.
        part->addWidget(m_itemSuggestions->parentWidget());
    } else {
        auto *itemsHead = new QHBoxLayout;
        itemsHead->addWidget(UiParts::text(m_kind.itemsTitle, body, 11, true));
        itemsHead->addStretch();
        itemsHead->addWidget(_makeScanButton(body));
        column->addLayout(itemsHead);
        _makeItemSearch(body);
        column->addWidget(m_itemSearch);
        column->addWidget(m_itemSuggestions->parentWidget());
    }
    _searchServer();
}

void SalesDocEditor::_addLines(QWidget *body, QVBoxLayout *column)
{
    QVBoxLayout *part = m_kind.sectioned ? m_frame->addSection(m_kind.linesTitle) : column;
    // The cards get a widget of their own because UiParts::clear empties the whole of m_lineCards;
    // in a form without sections, part is the column that holds all the other fields too.
    auto *cards = new QWidget(body);
    cards->setObjectName(m_kind.linesName);
    m_lineCards = new QVBoxLayout(cards);
    m_lineCards->setContentsMargins(0, 0, 0, 0);
    part->addWidget(cards);
}

void SalesDocEditor::_addNotes(QWidget *body)
{
    QVBoxLayout *part = _part(m_kind.notesTitle, body);
    for (const SalesDocEditorKind::TextField &note : m_kind.notes) {
        part->addWidget(FormFields::fieldLabel(note.label));
        auto *field = new QPlainTextEdit(body);
        field->setObjectName(note.name);
        field->setAccessibleName(note.accessibleName);
        field->setPlaceholderText(note.hint);
        // The height grows with the number of text lines: a note of 3 lines is 3 * 22 + 14 = 80
        // pixels high.
        field->setFixedHeight(note.lines * 22 + 14);
        part->addWidget(field);
        // The fields keep the order of m_kind.notes, which is what noteField(index) counts by.
        m_notes << field;
    }
}

void SalesDocEditor::_addSummary(QWidget *body, QVBoxLayout *column)
{
    QVBoxLayout *part = nullptr;
    if (m_kind.sectioned) {
        part = m_frame->addSection(m_kind.summaryTitle);
    } else {
        QFrame *card = UiParts::card(body);
        card->setObjectName(m_kind.summaryName);
        part = static_cast<QVBoxLayout *>(card->layout());
        part->addWidget(UiParts::text(m_kind.summaryTitle, card, 11, true));
        column->addWidget(card);
    }
    // Either branch has set part, so the rows take their parent from it: the section's widget in
    // one case, the card in the other.
    QWidget *card = part->parentWidget();
    // The third row is the closing one: it stands under a divider and is passed to addRow as the
    // last.
    for (int i = 0; i < 3; ++i) {
        const bool last = i == 2;
        if (last)
            part->addWidget(UiParts::divider(card));
        m_sums[i] = SalesDocSummary::addRow(part, card, m_kind.summary[i].label, m_kind.summary[i].name, last);
    }
}

void SalesDocEditor::_addSave()
{
    m_save = m_frame->addSaveButton(m_kind.saveLabels.of(m_editing), m_kind.saveGlyph, [this] { _saveDocument(); },
                                    m_kind.saveInFooter ? m_frame->footer() : nullptr);
    m_save->setObjectName(m_kind.saveName);
}

void SalesDocEditor::_makeItemSearch(QWidget *body)
{
    m_itemSearch = new QLineEdit(body);
    m_itemSearch->setObjectName(QStringLiteral("itemSearchField"));
    m_itemSearch->setPlaceholderText(m_kind.itemHint);
    m_itemSearch->setAccessibleName(QStringLiteral("Search Item"));
    m_itemSuggestions = SalesDocSuggestions::column(body, QStringLiteral("itemSuggestions"));
    m_itemSearcher = new SalesDocSearch<Item>(m_runner, m_itemSearch, m_itemSuggestions, m_kind.itemLook,
                                              [this](const Item &item) {
                                                  RecentPicks<Item>::remember(item);
                                                  _addItem(item);
                                              });
    connect(m_itemSearch, &QLineEdit::textChanged, this, [this] { m_itemSearcher->update(); });
}

// The customer and item searches ask the server a moment after the last key; when it cannot be
// asked, the recent picks stand in.
void SalesDocEditor::_searchServer()
{
    // Both sources are coroutines that take the text by value and capture nothing. The parameter
    // is copied into the coroutine and survives its suspension, whereas a capture would live only
    // as long as the lambda object itself.
    m_customer->search()->setSource(
        m_kind.searchDelay,
        [](QString text) -> QCoro::Task<QList<Customer>> {
            auto searching = CustomerService::getCustomersPaginated(remoteLimit, text, 0);
            co_return (co_await std::move(searching)).data;
        },
        &RecentPicks<Customer>::matching);
    m_itemSearcher->setSource(
        m_kind.searchDelay,
        [](QString text) -> QCoro::Task<QList<Item>> {
            auto searching = ItemService::getItemsPaginated(remoteLimit, text, 0);
            co_return (co_await std::move(searching)).items;
        },
        &RecentPicks<Item>::matching);
}

QPushButton *SalesDocEditor::_makeScanButton(QWidget *parent)
{
    auto *scan = new QPushButton(QStringLiteral("⌗"), parent);
    scan->setObjectName(QStringLiteral("scanButton"));
    scan->setToolTip(QStringLiteral("Scan barcode"));
    connect(scan, &QPushButton::clicked, this, [this] {
        SalesDocLines::scanInto(m_runner, this, [this](const Item &item) {
            RecentPicks<Item>::remember(item);
            _addItem(item);
        });
    });
    return scan;
}

void SalesDocEditor::_selectCustomer(const Customer &customer)
{
    m_customer->select(customer);
}

// Built anew at each call, so it follows the customer's current state. Before _buildForm has run
// there is no m_customer, and the customer's state is then empty.
QuotationTaxSetup SalesDocEditor::taxSetup() const
{
    return {m_setup.taxEnabled, m_setup.rates, m_businessState, m_customer ? m_customer->state() : QString()};
}

QuotationTotals SalesDocEditor::totals() const
{
    return QuotationPricing::totals(m_lines, taxSetup());
}

// An invalid date clears the validity. The date is kept even while there is no button, as before
// the form is built; _apply calls this again to show it.
void SalesDocEditor::setValidityDate(QDate date)
{
    m_validity = date.isValid() ? std::optional<QDate>(date) : std::nullopt;
    if (m_validityButton)
        m_validityButton->setText(m_validity ? QStringLiteral("Valid until ") + DateText::day(*m_validity)
                                             : QStringLiteral("Set validity date"));
}

void SalesDocEditor::_pickValidityDate()
{
    // The calendar runs from 1 January of last year to 1 January five years ahead: on 10 June 2025
    // that is 1 January 2024 to 1 January 2030. With no date set it opens on 25 June 2025, 15 days
    // on.
    const QDate today = IstTime::now().date();
    // Cancelling keeps the date; a picked one replaces it.
    CalendarDialog::open(this, QStringLiteral("validity"), QStringLiteral("Validity"), QDate(today.year() - 1, 1, 1),
                         QDate(today.year() + 5, 1, 1), m_validity.value_or(today.addDays(15)),
                         [this](QDate picked) { setValidityDate(picked); });
}

void SalesDocEditor::_addItem(const Item &item)
{
    // The cost a line's sheet shows comes from the item's open batches, read once it is added.
    if (m_kind.readCost && item.id && !m_setup.valuations.contains(*item.id))
        m_runner->load([read = m_kind.readCost, id = *item.id] { return read(id); },
                       [this](const QHash<qint64, ItemStockValuation> &read) { m_setup.valuations.insert(read); });
    // The read of the costs is not awaited, so the line appears at once. Until the costs arrive,
    // and also for an item without an id, _editLine falls back to the purchase price.
    SalesDocLines::addOrRaise(m_lines, item);
    // A caller may add an item before the form is built; there is then no search field to clear,
    // and _redrawLines returns early as well.
    if (m_itemSearcher)
        m_itemSearcher->clearField();
    _redrawLines();
}

void SalesDocEditor::_raiseQuantity(int index)
{
    if (index < 0 || index >= m_lines.size())
        return;
    m_lines[index].bill.quantity += 1;
    _redrawLines();
}

void SalesDocEditor::_lowerQuantity(int index)
{
    if (index < 0 || index >= m_lines.size())
        return;
    // Lowering stops before zero: 2 becomes 1 and 1.5 becomes 0.5, but 1 stays 1. A line leaves
    // the list only through _removeLine.
    if (m_lines[index].bill.quantity - 1 > 0)
        m_lines[index].bill.quantity -= 1;
    _redrawLines();
}

void SalesDocEditor::_setQuantity(int index, double value)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative numbers.
    // A refused value leaves the line as it was and draws nothing.
    if (index < 0 || index >= m_lines.size() || !(value > 0))
        return;
    m_lines[index].bill.quantity = value;
    _redrawLines();
}

void SalesDocEditor::_setPrice(int index, double value)
{
    // Unlike a quantity, a price may be zero; negative numbers and NaN are refused.
    if (index < 0 || index >= m_lines.size() || !(value >= 0))
        return;
    m_lines[index].bill.price = value;
    _redrawLines();
}

void SalesDocEditor::_removeLine(int index)
{
    if (index < 0 || index >= m_lines.size())
        return;
    m_lines.removeAt(index);
    // Every card after the removed one now stands for another line: build them afresh.
    if (m_lineCards)
        UiParts::clear(m_lineCards);
    _redrawLines();
}

void SalesDocEditor::_redrawLines()
{
    // Lines can be added before the form exists. This one check covers m_sums too, because the
    // same run of _buildForm creates the labels after the cards' layout.
    if (!m_lineCards)
        return;
    const QStringList sums = _sums();
    // QStringList::value gives an empty string past the end, so a kind that answers fewer than
    // three sums leaves the remaining labels blank.
    for (int i = 0; i < 3; ++i)
        m_sums[i]->setText(sums.value(i));
    if (m_kind.editsLinesInPlace)
        _drawCardsInPlace();
    else
        _drawSheetCards();
}

void SalesDocEditor::_clearLines()
{
    UiParts::clear(m_lineCards);
    if (m_lines.isEmpty()) {
        QLabel *empty = UiParts::muted(m_kind.emptyLinesText, m_lineCards->parentWidget());
        empty->setObjectName(m_kind.emptyLinesName);
        m_lineCards->addWidget(empty);
    }
}

void SalesDocEditor::_drawSheetCards()
{
    _clearLines();
    QWidget *host = m_lineCards->parentWidget();
    const QuotationTaxSetup setup = taxSetup();
    for (int i = 0; i < m_lines.size(); ++i) {
        // The same rate goes to the card and to the line's total, so the tax shown and the amount
        // agree.
        const std::optional<TaxRate> rate = QuotationPricing::appliedTaxRate(m_lines[i], setup);
        SalesDocLineCards::Actions actions;
        actions.edit = [this, i] { _editLine(i); };
        actions.remove = [this, i] { _removeLine(i); };
        m_lineCards->addWidget(SalesDocLineCards::sheetCard(host, m_lines[i].bill, rate,
                                                            QuotationPricing::lineTotal(m_lines[i].bill, rate), actions));
    }
}

void SalesDocEditor::_drawCardsInPlace()
{
    // Cards are rebuilt only when lines come or go, so a field being typed in keeps its focus.
    QList<QWidget *> existing;
    // Cards are told from the empty-list text by their object name. If inPlaceCard gave its cards
    // another name, none would be found here and each redraw would rebuild them, taking the focus
    // from the field in use.
    for (int i = 0; i < m_lineCards->count(); ++i) {
        if (QWidget *widget = m_lineCards->itemAt(i)->widget(); widget && widget->objectName() == QLatin1String("orderLineCard"))
            existing << widget;
    }
    // The test for an empty list matters: no cards and no lines are also equal in number, and
    // returning then would keep _clearLines from showing the empty-list text.
    if (existing.size() == m_lines.size() && !m_lines.isEmpty()) {
        for (int i = 0; i < m_lines.size(); ++i)
            SalesDocLineCards::refresh(existing[i], m_lines[i].bill);
        return;
    }
    _clearLines();
    QWidget *host = m_lineCards->parentWidget();
    for (int i = 0; i < m_lines.size(); ++i) {
        // The actions capture the line's position, not the line, so a card is right only while the
        // lines before it stay in place.
        SalesDocLineCards::Actions actions;
        actions.remove = [this, i] { _removeLine(i); };
        actions.raise = [this, i] { _raiseQuantity(i); };
        actions.lower = [this, i] { _lowerQuantity(i); };
        actions.setQuantity = [this, i](double value) { _setQuantity(i, value); };
        actions.setPrice = [this, i](double value) { _setPrice(i, value); };
        m_lineCards->addWidget(SalesDocLineCards::inPlaceCard(host, m_lines[i].bill, actions));
    }
}

QCoro::Task<void> SalesDocEditor::_editLine(int index)
{
    if (index < 0 || index >= m_lines.size())
        co_return;
    // A copy, because m_lines can change while the sheet is open. The sheet's answer is taken only
    // if m_lines still holds an equal line at this index; otherwise it is dropped rather than
    // written over another line.
    const QuotationDraftLine line = m_lines[index];
    const Item &item = line.bill.item;
    double cost = item.purchasePrice;
    if (item.id && m_setup.valuations.contains(*item.id))
        cost = m_setup.valuations.value(*item.id).averageCost();
    const std::optional<TeamContext> context = TeamService::currentContext();
    // The cost is hidden only when there is a team context that asks for it; without a context it
    // is shown.
    const bool showCost = !(context && context->hideSensitiveData);
    auto *sheet = new SalesDocLineSheet(this, line, m_setup.rates, m_setup.taxEnabled,
                                        QuotationPricing::findTaxRateForItem(item, m_setup.rates), cost, showCost);
    // The sheet has to outlive its closing, because the handler below still reads sheet->line()
    // from it and then deletes it itself.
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

QStringList SalesDocEditor::_formExtras() const
{
    return {};
}

QString SalesDocEditor::_formText() const
{
    using UnsavedChanges::textOf;
    // The order of the parts is fixed, so equal forms give equal texts and a change in one field
    // changes the result.
    QStringList parts = m_customer->formParts();
    for (const QPlainTextEdit *note : m_notes)
        parts << textOf(note);
    parts << _formExtras();
    if (m_kind.validity)
        parts << (m_validity ? m_validity->toString(Qt::ISODate) : QString());
    // Each line becomes one part; item 42 with quantity 2 and price 99.5 starts with "42|2|99.5|".
    // An item without an id is named instead. Seventeen significant digits are enough to tell any
    // two different doubles apart, so even a tiny change of price is noticed.
    for (const QuotationDraftLine &line : m_lines)
        parts << QStringLiteral("%1|%2|%3|%4|%5|%6")
                     .arg(line.bill.item.id ? QString::number(*line.bill.item.id) : line.bill.item.name)
                     .arg(line.bill.quantity, 0, 'g', 17)
                     .arg(line.bill.price, 0, 'g', 17)
                     .arg(line.bill.pricingMode)
                     .arg(int(line.noTax))
                     .arg(line.bill.taxRate ? QStringLiteral("%1 %2").arg(line.bill.taxRate->id.value_or(-1)).arg(line.bill.taxRate->name)
                                            : QString());
    // The separator is a control character that is not normally typed, so text moved between
    // fields still shows: "ab" and "c" join differently from "a" and "bc".
    return parts.join(QChar(0x1F));
}

QCoro::Task<void> SalesDocEditor::_saveDocument()
{
    // A press while an action runs or before the form is filled is dropped without a message; let
    // through, it could store the document twice or without its lines.
    if (m_runner->isBusy() || m_loading)
        co_return;
    if (!m_kind.customerRequired.isEmpty() && m_customer->name().isEmpty()) {
        MessageBar::show(this, m_kind.customerRequired);
        co_return;
    }
    if (m_lines.isEmpty()) {
        MessageBar::show(this, QStringLiteral("Please add at least one item"));
        co_return;
    }
    // From here _save can count on at least one line, and on a customer name where the kind
    // requires one.
    co_await _save();
}
