#pragma once

#include "models/Customer.h"
#include "models/Item.h"
#include "services/voice/VoiceCaptureStep.h"
#include "services/voice/VoiceCommand.h"
#include "services/voice/VoiceHearing.h"
#include "services/voice/VoiceMatch.h"

#include <QList>
#include <optional>

// What capture makes of one answer of the recogniser at a step: a command, customers, items or
// quantities it may mean (best first), and whether the first may be taken without asking. A
// value is taken unasked only when the recogniser is sure enough of the words and the words are
// that value exactly; otherwise the candidates are offered, the recogniser's runners-up among
// them.
struct VoiceDecision {
    enum class Kind {
        none,            // nothing the step can take: not understood, or no name matched
        command,
        customer,
        item,
        quantity,
        quantityPhrase,  // a quantity said while an item is asked for
    };
    Kind kind = Kind::none;
    std::optional<VoiceCommand> command;
    QList<VoiceMatch<Customer>> customers;
    QList<VoiceMatch<Item>> items;
    QList<double> quantities;
    bool take = false;

    // How sure the recogniser must be before a value is taken unasked. Chosen on the voice
    // bench's tuning voices so that a wrong value is almost never taken, and confirmed on voices
    // held out from that choice.
    static constexpr double sureOfName = 0.88;
    static constexpr double sureOfQuantity = 0.85;
    // Commands that end capture or throw work away.
    static constexpr double sureOfEndingCommand = 0.90;
    // The others are short phrases that everyday talk is most often mistaken for.
    static constexpr double sureOfCommand = 0.95;

    static VoiceDecision decide(VoiceCaptureStep step, const VoiceHearing &hearing, const QList<Customer> &customers,
                                const QList<Item> &items);
    // Commands whose mistake costs work: finishing, clearing, removing.
    static bool endsOrClears(VoiceCommand command);
};
