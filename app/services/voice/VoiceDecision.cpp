/*
 * Turns one answer of the recogniser into a VoiceDecision for the current step. Empty words give
 * Kind::none; a command is looked for next, ahead of anything the step itself expects, and only
 * then do the words go to customer, item or quantity matching. VoiceInvoiceService does the
 * matching and reading, while candidates() merges its results for the recogniser's first answer
 * and runners-up into one short list. The take flag starts false and is set only where the
 * confidence reaches the limit for that kind of value.
 */
#include "services/voice/VoiceDecision.h"

#include "services/voice/VoiceInvoiceService.h"

#include <functional>

namespace {

// Caps the merged name lists and the quantities. VoiceInvoiceService has its own limit of three
// for a single phrase, so raising one does not raise the other.
constexpr qsizetype offered = 3;
// A runner-up of the recogniser is shown as less likely than its first answer.
constexpr double runnerUpWeight = 0.8;

// The first answer's best match, then each runner-up's best, then the first answer's others.
template <typename T>
QList<VoiceMatch<T>> candidates(const VoiceHearing &hearing, const std::function<QList<VoiceMatch<T>>(const QString &)> &match)
{
    const QList<VoiceMatch<T>> first = match(hearing.words);
    QList<VoiceMatch<T>> ordered;
    // Duplicates are told by id, and the entry added first keeps its score. A runner-up that names
    // the best match again therefore cannot lower it from 1.0 to 0.8.
    const auto add = [&ordered](const VoiceMatch<T> &candidate) {
        for (const VoiceMatch<T> &kept : ordered)
            if (kept.value.id == candidate.value.id)
                return;
        if (ordered.size() < offered)
            ordered.append(candidate);
    };
    if (!first.isEmpty())
        add(first.first());
    // The order is that of adding, not of score. If the first answer matches A at 1.0 and B at
    // 0.9, and a runner-up matches C at 1.0, the list is A 1.0, C 0.8, B 0.9.
    for (const QString &other : hearing.alternatives)
        if (const QList<VoiceMatch<T>> found = match(other); !found.isEmpty())
            add({found.first().value, found.first().score * runnerUpWeight});
    for (const VoiceMatch<T> &candidate : first)
        add(candidate);
    return ordered;
}

}

bool VoiceDecision::endsOrClears(VoiceCommand command)
{
    // A command not listed here falls under the stricter sureOfCommand limit in decide().
    return command == VoiceCommand::done || command == VoiceCommand::reviewInvoice
           || command == VoiceCommand::startOver || command == VoiceCommand::removeLastItem;
}

VoiceDecision VoiceDecision::decide(VoiceCaptureStep step, const VoiceHearing &hearing, const QList<Customer> &customers,
                                    const QList<Item> &items)
{
    VoiceDecision decision;
    const QString said = hearing.words.trimmed();
    if (said.isEmpty())
        return decision;
    // A recognised command ends the decision even when it is not sure enough to take: it is never
    // retried as a name. At confidence 0.92 "start over" is taken (limit 0.90), while "change
    // item" is returned with take false (limit 0.95).
    if (const std::optional<VoiceCommand> command = VoiceInvoiceService::detectCommand(said)) {
        decision.kind = Kind::command;
        decision.command = command;
        decision.take = hearing.confidence >= (endsOrClears(*command) ? sureOfEndingCommand : sureOfCommand);
        return decision;
    }
    const auto matchItems = [&items](const QString &phrase) { return VoiceInvoiceService::matchItems(phrase, items); };
    switch (step) {
    case VoiceCaptureStep::customer:
    case VoiceCaptureStep::confirmCustomer: {
        const QList<VoiceMatch<Customer>> matches = VoiceInvoiceService::matchCustomers(said, customers);
        decision.customers = candidates<Customer>(hearing, [&customers](const QString &phrase) {
            return VoiceInvoiceService::matchCustomers(phrase, customers);
        });
        if (decision.customers.isEmpty())
            return decision;
        decision.kind = Kind::customer;
        // The order of these tests matters: shouldAutoSelectCustomer() refuses an empty list, so
        // matches.first() is read only when the first answer matched something.
        decision.take = hearing.confidence >= sureOfName && VoiceInvoiceService::shouldAutoSelectCustomer(said, matches)
                        && decision.customers.first().value.id == matches.first().value.id;
        return decision;
    }
    case VoiceCaptureStep::item:
    case VoiceCaptureStep::confirmItem: {
        // Tested before item matching, so a bare quantity is reported as such and not offered as
        // items whose names resemble it.
        if (VoiceInvoiceService::looksLikeQuantityPhrase(said)) {
            decision.kind = Kind::quantityPhrase;
            return decision;
        }
        const QList<VoiceMatch<Item>> matches = matchItems(said);
        decision.items = candidates<Item>(hearing, matchItems);
        if (decision.items.isEmpty())
            return decision;
        decision.kind = Kind::item;
        const bool leads = matches.size() == 1 || matches.at(0).score > matches.at(1).score;
        decision.take = hearing.confidence >= sureOfName && leads
                        && VoiceInvoiceService::isExactItemMatch(said, matches.first().value)
                        && decision.items.first().value.id == matches.first().value.id;
        return decision;
    }
    case VoiceCaptureStep::quantity: {
        const std::optional<double> quantity = VoiceInvoiceService::parseQuantity(said);
        // Zero is no quantity to invoice, so it goes on to the item matching below like words that
        // are no number.
        if (quantity && *quantity > 0) {
            decision.kind = Kind::quantity;
            decision.quantities.append(*quantity);
            // Runners-up add only new positive values: "two" with the runners-up "ten" and "two"
            // gives 2, 10.
            for (const QString &other : hearing.alternatives) {
                const std::optional<double> another = VoiceInvoiceService::parseQuantity(other);
                if (another && *another > 0 && !decision.quantities.contains(*another) && decision.quantities.size() < offered)
                    decision.quantities.append(*another);
            }
            decision.take = hearing.confidence >= sureOfQuantity;
            return decision;
        }
        // Other words are tried as an item, which is never taken unasked here.
        decision.items = VoiceInvoiceService::matchItems(said, items);
        // The kind stays none when nothing matched, and take stays false either way.
        if (!decision.items.isEmpty())
            decision.kind = Kind::item;
        return decision;
    }
    }
    return decision;
}
