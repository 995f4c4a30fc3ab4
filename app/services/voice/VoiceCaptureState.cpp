/*
 * Runs the flow that turns hearings and taps into an invoice draft. prepare() installs the
 * recogniser callback; final results reach _consumeHearing, which asks VoiceDecision what was
 * meant and passes it to a command or to the handler of the current step. A decision marked `take`
 * is acted on at once, while a doubtful one is offered for a click. m_step, m_pendingItem and
 * m_draft carry the flow from customer to item to quantity and back to item, until endCapture
 * emits the draft. Actions that must first stop the recogniser make their changes inside
 * _afterStopping.
 */
#include "services/voice/VoiceCaptureState.h"

#include "services/items/ItemService.h"
#include "services/parties/CustomerService.h"
#include "services/voice/VoiceDecision.h"
#include "services/voice/VoiceInvoiceService.h"

#include <QPointer>

namespace {
// The most items filterManualItems returns.
constexpr int manualResultLimit = 8;
}

VoiceCaptureState::VoiceCaptureState(QObject *parent)
    : QObject(parent)
{
}

void VoiceCaptureState::_detach(QCoro::Task<void> task)
{
    // The task runs on by itself; its actions check that the state still exists.
    Q_UNUSED(task);
}

// `change` is taken by value, so it and its captures live in the coroutine while the stop is
// awaited. The lambdas passed in capture a bare `this`, which is valid because they run only after
// the state is known to exist.
QCoro::Task<void> VoiceCaptureState::_afterStopping(std::function<void()> change)
{
    auto stopping = _stopActiveListeningSession();
    const bool open = co_await std::move(stopping);
    if (!open)
        co_return;
    // Any such action makes an unanswered "Did you say" question stale. `changed` is emitted once
    // below, so the lambdas need not emit it.
    m_pendingCommand.reset();
    change();
    emit changed();
}

void VoiceCaptureState::_setHint(const QString &hint)
{
    m_hint = hint;
}

QCoro::Task<void> VoiceCaptureState::loadAndPrepare()
{
    QPointer<VoiceCaptureState> self(this);
    try {
        // Both loads are requested before either is awaited, so the second need not wait for the
        // first to finish.
        auto loadingCustomers = CustomerService::getCustomers();
        auto loadingItems = ItemService::getItems();
        QList<Customer> customers = co_await std::move(loadingCustomers);
        QList<Item> items = co_await std::move(loadingItems);
        if (!self)
            co_return;
        auto preparing = prepare(std::move(customers), std::move(items));
        co_await std::move(preparing);
    } catch (...) {
        // Failures from loading and from prepare() both end here. The state may have gone during
        // the await, so even the error path tests `self` first.
        if (!self)
            co_return;
        m_loading = false;
        m_errorText = QStringLiteral("Failed to prepare voice capture.");
        emit changed();
    }
}

QCoro::Task<void> VoiceCaptureState::prepare(QList<Customer> customers, QList<Item> items)
{
    QPointer<VoiceCaptureState> self(this);
    // The handler holds a QPointer instead of `this`, so a callback that comes after destruction
    // does nothing. It is installed before initialize(), so that callbacks made during start-up
    // are received.
    SpeechRecognizer::setCallbackHandler([self](const QString &method, const QVariant &argument) {
        if (self)
            self->_handleCallback(method, argument);
    });
    auto initializing = SpeechRecognizer::initialize();
    const bool available = co_await std::move(initializing);
    auto listingLocales = SpeechRecognizer::localeCandidates();
    QList<SpeechRecognizer::Locale> candidates = co_await std::move(listingLocales);
    // One test after both awaits is enough, as nothing but locals is used between them.
    if (!self)
        co_return;
    m_customers = std::move(customers);
    m_items = std::move(items);
    m_localeCandidates = std::move(candidates);
    // value(0) gives a default Locale when the list is empty, where at(0) would be out of range.
    m_currentLocale = m_localeCandidates.value(0);
    m_speechAvailable = available;
    m_loading = false;
    if (available) {
        m_hint = QStringLiteral("Click the mic and speak — start with the customer name.");
    } else {
        m_hint = QStringLiteral("Microphone or speech recognition is unavailable on this device.");
        m_errorText = QStringLiteral("Microphone or speech recognition is not available.");
    }
    emit changed();
}

void VoiceCaptureState::_consumeTranscript(const QString &text)
{
    _consumeHearing({text});
}

void VoiceCaptureState::_consumeHearing(const VoiceHearing &heard)
{
    const QString said = heard.words.trimmed();
    // A recogniser may deliver the same final words twice. Acting on both could take a repeated
    // "two" as an answer to the next step, so the repeat is dropped until toggleListening or
    // startOver clears the memory.
    if (said.isEmpty() || said == m_lastTranscript)
        return;
    m_lastTranscript = said;
    VoiceHearing hearing = heard;
    hearing.words = said;
    // New words replace the open question and the offered quantities, even when they turn out to
    // match nothing.
    m_pendingCommand.reset();
    m_quantityChoices.clear();
    const VoiceDecision decision = VoiceDecision::decide(m_step, hearing, m_customers, m_items);
    if (decision.kind == VoiceDecision::Kind::command) {
        if (decision.take) {
            // Returns without the emit below, since _handleVoiceCommand emits `changed` itself.
            _handleVoiceCommand(*decision.command);
            return;
        }
        // A command misheard would end or undo work: it waits for a yes.
        m_pendingCommand = decision.command;
        _setHint(QStringLiteral("Did you say \u201C%1\u201D? Click Yes to do it, or No to carry on.").arg(said));
        emit changed();
        return;
    }
    // A confirm step shares the handler of the step it belongs to, so saying a name again replaces
    // the matches on offer instead of choosing among them.
    switch (m_step) {
    case VoiceCaptureStep::customer:
    case VoiceCaptureStep::confirmCustomer:
        _handleCustomerHearing(hearing);
        break;
    case VoiceCaptureStep::item:
    case VoiceCaptureStep::confirmItem:
        _handleItemHearing(hearing);
        break;
    case VoiceCaptureStep::quantity:
        _handleQuantityHearing(hearing);
        break;
    }
    emit changed();
}

void VoiceCaptureState::_handleCustomerTranscript(const QString &text)
{
    _handleCustomerHearing({text});
}

void VoiceCaptureState::_handleItemTranscript(const QString &text)
{
    _handleItemHearing({text});
}

void VoiceCaptureState::_handleQuantityTranscript(const QString &text)
{
    _handleQuantityHearing({text});
}

void VoiceCaptureState::_handleCustomerHearing(const VoiceHearing &hearing)
{
    // Decides again with the plain customer step, whatever m_step is, so the handler gives the
    // same result from the confirm step.
    const VoiceDecision decision = VoiceDecision::decide(VoiceCaptureStep::customer, hearing, m_customers, m_items);
    if (decision.kind != VoiceDecision::Kind::customer) {
        // Old suggestions go, so they cannot be clicked as if they matched the new words. m_step
        // is left alone.
        m_customerMatches.clear();
        _setHint(QStringLiteral("No customer matched. Try again or skip to add later."));
        return;
    }
    if (decision.take) {
        _detach(selectCustomer(decision.customers.first().value));
        return;
    }
    m_customerMatches = decision.customers;
    m_step = VoiceCaptureStep::confirmCustomer;
    // Matches may be offered because several fit or because the hearing was weak; the confidence
    // chooses which of the two the hint says.
    _setHint(hearing.confidence >= VoiceDecision::sureOfName
                 ? QStringLiteral("I found a few matches — click the right one.")
                 : QStringLiteral("Not sure I heard that right — click the right customer below."));
}

void VoiceCaptureState::_handleItemHearing(const VoiceHearing &hearing)
{
    const QString &text = hearing.words;
    const VoiceDecision decision = VoiceDecision::decide(VoiceCaptureStep::item, hearing, m_customers, m_items);
    // The order of these tests matters: a quantity or a repeat of the customer's name is turned
    // away before the words can choose an item or open the picker.
    if (decision.kind == VoiceDecision::Kind::quantityPhrase) {
        m_liveTranscript.clear();
        m_manualPicker = false;
        _setHint(QStringLiteral("That sounded like a quantity. Please say the product name only."));
        return;
    }
    if (m_draft.customer && !m_draft.customer->name.trimmed().isEmpty()
        && VoiceInvoiceService::isCustomerOnlyPhrase(text, m_draft.customer->name)) {
        m_liveTranscript.clear();
        m_manualPicker = false;
        _setHint(QStringLiteral("Customer already set. Now say the product name only."));
        return;
    }
    // The picker opens with the heard words as its search text, so the user can correct them
    // rather than type from nothing.
    if (decision.kind != VoiceDecision::Kind::item) {
        m_itemMatches.clear();
        m_manualPicker = true;
        m_searchText = text;
        m_manualResults = filterManualItems(text);
        _setHint(QStringLiteral("No item matched. Try again or pick manually below."));
        return;
    }
    if (decision.take) {
        _detach(selectItem(decision.items.first().value));
        return;
    }
    _offerItems(decision.items, hearing.confidence >= VoiceDecision::sureOfName);
}

// Puts the matches up for a click and closes the manual picker, so that one list is shown at a
// time. Nothing is pending until selectItem runs.
void VoiceCaptureState::_offerItems(const QList<VoiceMatch<Item>> &matches, bool sure)
{
    m_itemMatches = matches;
    m_manualPicker = false;
    m_step = VoiceCaptureStep::confirmItem;
    if (!sure)
        _setHint(QStringLiteral("Not sure I heard that right — pick the correct item below."));
    else
        _setHint(matches.size() == 1 ? QStringLiteral("I found one match — confirm it below.")
                                     : QStringLiteral("Pick the correct item from the suggestions."));
}

void VoiceCaptureState::_openPickerForUnheardItem()
{
    m_itemMatches.clear();
    m_manualPicker = true;
    m_searchText.clear();
    // There are no usable words to search for, and an empty query lists the first items up to the
    // limit.
    m_manualResults = filterManualItems({});
    _setHint(QStringLiteral("That is not a product on the list. Search for it below, or click the mic and say "
                            "its name again."));
}

// Clears the offered lists but neither m_pendingItem nor m_searchText; callers that need those
// reset do it themselves.
void VoiceCaptureState::_clearItemChoices()
{
    m_quantityChoices.clear();
    m_itemMatches.clear();
    m_manualResults.clear();
    m_manualPicker = false;
}

// Needs m_pendingItem to be set, as it is dereferenced unchecked; chooseQuantity tests it first.
void VoiceCaptureState::_addQuantity(double quantity)
{
    QList<VoiceInvoiceDraftLine> lines = m_draft.lines;
    // Lines are matched by item id, so an item has its quantity raised rather than a second line
    // added: 2 and later 3 make one line of 5.
    const auto same = std::find_if(lines.begin(), lines.end(), [this](const VoiceInvoiceDraftLine &line) {
        return line.item.id == m_pendingItem->id;
    });
    if (same == lines.end())
        lines.append({*m_pendingItem, quantity});
    else
        *same = same->copyWith(same->quantity + quantity);
    m_draft = m_draft.copyWith(std::nullopt, lines);
}

void VoiceCaptureState::_handleQuantityHearing(const VoiceHearing &hearing)
{
    const VoiceDecision decision = VoiceDecision::decide(VoiceCaptureStep::quantity, hearing, m_customers, m_items);
    // A quantity with no item to hold it fails this test and ends at the "could not understand"
    // hint below.
    if (decision.kind == VoiceDecision::Kind::quantity && m_pendingItem) {
        if (!decision.take) {
            // A misheard quantity is easily missed on a long invoice: it is shown, never added.
            m_quantityChoices = decision.quantities;
            _setHint(QStringLiteral("Not sure of the quantity — click the right one below, or say it again."));
            return;
        }
        // The choices come best first, so the first is the one to take.
        chooseQuantity(decision.quantities.first());
        return;
    }
    if (decision.kind != VoiceDecision::Kind::item) {
        _setHint(QStringLiteral("Could not understand the quantity. Click the mic and try again."));
        return;
    }
    // A product name in the quantity step drops the pending item without adding it, and the new
    // matches must be confirmed even if the decision was sure.
    m_itemMatches = decision.items;
    m_manualPicker = false;
    m_pendingItem.reset();
    m_step = VoiceCaptureStep::confirmItem;
    m_liveTranscript.clear();
    _setHint(QStringLiteral("That sounded like another product. Confirm the item below."));
}

void VoiceCaptureState::chooseQuantity(double quantity)
{
    // Zero and negative quantities are refused. So is a second click on a choice, because the
    // first one has already cleared m_pendingItem.
    if (!m_pendingItem || quantity <= 0)
        return;
    // Must come before the reset below, since it reads m_pendingItem.
    _addQuantity(quantity);
    m_pendingItem.reset();
    _clearItemChoices();
    m_pendingCommand.reset();
    m_step = VoiceCaptureStep::item;
    m_liveTranscript.clear();
    m_searchText.clear();
    _setHint(QStringLiteral("Item added. Click the mic for the next item or review below."));
    emit changed();
}

void VoiceCaptureState::confirmPendingCommand()
{
    if (!m_pendingCommand)
        return;
    // Copied out first, because reset() destroys the stored command.
    const VoiceCommand command = *m_pendingCommand;
    m_pendingCommand.reset();
    _handleVoiceCommand(command);
}

void VoiceCaptureState::dismissPendingCommand()
{
    if (!m_pendingCommand)
        return;
    m_pendingCommand.reset();
    // The misheard words go too, while the step, the pending item and the draft stay as they were.
    m_liveTranscript.clear();
    _setHint(QStringLiteral("Nothing changed. Click the mic and carry on."));
    emit changed();
}

void VoiceCaptureState::_handleVoiceCommand(VoiceCommand command)
{
    switch (command) {
    case VoiceCommand::done:
    case VoiceCommand::reviewInvoice:
        // An empty draft keeps the sheet open. Otherwise endCapture gets its own copy of the draft
        // and closes once the recogniser is shut down.
        if (m_draft.lines.isEmpty())
            _setHint(QStringLiteral("Add at least one item before reviewing the invoice."));
        else
            _detach(endCapture(m_draft));
        break;
    case VoiceCommand::removeLastItem:
        if (m_draft.lines.isEmpty()) {
            _setHint(QStringLiteral("There is no item to remove yet."));
            break;
        }
        // The empty case has left above, so size - 1 is never negative.
        m_draft = m_draft.copyWith(std::nullopt, m_draft.lines.first(m_draft.lines.size() - 1));
        m_pendingItem.reset();
        _clearItemChoices();
        m_liveTranscript.clear();
        _setHint(QStringLiteral("Last item removed. Say the next product name."));
        break;
    case VoiceCommand::startOver:
        _detach(startOver());
        break;
    case VoiceCommand::skipCustomer:
        // A customer already chosen is not dropped by a spoken skip.
        if (m_draft.customer) {
            _setHint(QStringLiteral("Customer is already selected. Say the product name."));
            break;
        }
        m_customerMatches.clear();
        m_step = VoiceCaptureStep::item;
        m_liveTranscript.clear();
        _setHint(QStringLiteral("Customer skipped. Now say the product name."));
        break;
    case VoiceCommand::changeItem:
        // Without a pending item there is nothing to take back, so the manual picker opens
        // instead.
        if (m_pendingItem)
            _detach(changePendingItem());
        else
            _detach(openManualItemPicker(m_liveTranscript));
        break;
    }
    emit changed();
}

QCoro::Task<void> VoiceCaptureState::selectCustomer(Customer customer)
{
    // The customer travels inside the lambda and is moved out of it, so the lambda must run just
    // once, as _afterStopping does.
    return _afterStopping([this, customer = std::move(customer)]() mutable {
        m_draft = m_draft.copyWith(std::optional<Customer>(std::move(customer)));
        m_customerMatches.clear();
        m_manualResults.clear();
        m_manualPicker = false;
        m_step = VoiceCaptureStep::item;
        m_liveTranscript.clear();
        m_searchText.clear();
        _setHint(QStringLiteral("Customer set. Now say the item name."));
    });
}

QCoro::Task<void> VoiceCaptureState::skipCustomer()
{
    // The draft is not touched, so the flow can go on to items with no customer set.
    return _afterStopping([this] {
        m_customerMatches.clear();
        m_step = VoiceCaptureStep::item;
        _setHint(QStringLiteral("Customer skipped. Click the mic and say the item name."));
    });
}

QCoro::Task<void> VoiceCaptureState::selectItem(Item item)
{
    return _afterStopping([this, item = std::move(item)]() mutable {
        // The item is only held here; it enters the draft when chooseQuantity runs. An earlier
        // pending item is replaced without being added.
        m_pendingItem = std::move(item);
        // Quantities on offer were heard for the previous item and must not be applied to this
        // one.
        _clearItemChoices();
        m_step = VoiceCaptureStep::quantity;
        m_liveTranscript.clear();
        m_searchText.clear();
        _setHint(QStringLiteral("Item set. Click the mic and say the quantity."));
    });
}

QCoro::Task<void> VoiceCaptureState::changePendingItem()
{
    return _afterStopping([this] {
        // Only the item still waiting for a quantity is given up; lines already in the draft stay.
        m_pendingItem.reset();
        _clearItemChoices();
        m_liveTranscript.clear();
        m_searchText.clear();
        m_step = VoiceCaptureStep::item;
        _setHint(QStringLiteral("Say the correct product name."));
    });
}

QCoro::Task<void> VoiceCaptureState::openManualItemPicker(QString text)
{
    return _afterStopping([this, text = std::move(text)]() mutable {
        // The query is trimmed for both the search and the text on show, and a blank one lists the
        // first items. m_step does not change until an item is selected.
        const QString query = text.trimmed();
        m_manualPicker = true;
        m_itemMatches.clear();
        m_manualResults = filterManualItems(query);
        m_searchText = query;
        _setHint(QStringLiteral("Search and select the correct item."));
    });
}

void VoiceCaptureState::updateManualItemSearch(const QString &text)
{
    // The text is kept as typed, spaces included; filterManualItems trims its own copy.
    m_searchText = text;
    m_manualResults = filterManualItems(text);
    emit changed();
}

QList<Item> VoiceCaptureState::filterManualItems(const QString &query) const
{
    // Matching ignores case and looks for the query anywhere in the name, the SKU or the category.
    // Results keep the order of m_items, with no ranking.
    const QString wanted = query.trimmed().toLower();
    QList<Item> found;
    for (const Item &item : m_items) {
        // Tested before each item, so the scan ends as soon as the list is full.
        if (found.size() == manualResultLimit)
            break;
        if (wanted.isEmpty() || item.name.toLower().contains(wanted) || item.sku.toLower().contains(wanted)
            || item.category.toLower().contains(wanted))
            found.append(item);
    }
    return found;
}

void VoiceCaptureState::removeLine(int position)
{
    // A position outside the list changes nothing; with two lines, 0 and 1 are valid and 2 is not.
    if (position < 0 || position >= m_draft.lines.size())
        return;
    QList<VoiceInvoiceDraftLine> lines = m_draft.lines;
    lines.removeAt(position);
    m_draft = m_draft.copyWith(std::nullopt, lines);
    emit changed();
}

void VoiceCaptureState::toggleSummary()
{
    // With no lines there is nothing to expand, so the flag stays as it is.
    if (m_draft.lines.isEmpty())
        return;
    m_summaryExpanded = !m_summaryExpanded;
    emit changed();
}

QCoro::Task<void> VoiceCaptureState::startOver()
{
    return _afterStopping([this] {
        // Clears the whole flow, but the loaded customers and items and the chosen listening
        // language stay, so capture can begin again without loading.
        m_draft = {};
        m_liveTranscript.clear();
        _setHint(QStringLiteral("Click the mic and say the customer name."));
        m_step = VoiceCaptureStep::customer;
        m_customerMatches.clear();
        _clearItemChoices();
        m_pendingItem.reset();
        m_errorText.reset();
        m_summaryExpanded = false;
        m_searchText.clear();
        // Lets the same customer name be taken again as the first words of the new draft.
        m_lastTranscript.clear();
    });
}

QCoro::Task<void> VoiceCaptureState::endCapture(std::optional<VoiceInvoiceDraft> draft)
{
    // The sheet is asked to close only after the recogniser has been stopped and cancelled.
    // `draft` is held by value, so later changes to m_draft do not reach it.
    auto tearingDown = _teardownSpeech();
    const bool open = co_await std::move(tearingDown);
    // The state is gone, so there is nothing left to emit from.
    if (!open)
        co_return;
    emit closeRequested(draft);
}
