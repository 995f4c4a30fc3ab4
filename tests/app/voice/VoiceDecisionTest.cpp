// What capture makes of one answer of the recogniser: a value is taken without asking only when
// the recogniser is sure of the words and they name that value exactly; otherwise the value and
// the recogniser's runners-up are offered.
#include "services/voice/VoiceDecision.h"

#include <gtest/gtest.h>

namespace {

Customer customer(qint64 id, const QString &name)
{
    Customer made;
    made.id = id;
    made.name = name;
    return made;
}

Item item(qint64 id, const QString &name)
{
    Item made;
    made.id = id;
    made.name = name;
    return made;
}

// The names overlap on purpose: two customers share Kumar and two items share Basmati Rice, so a
// partial name cannot settle on one. The row checks rely on these ids.
const QList<Customer> customers{customer(1, "Chetan Kumar"), customer(2, "Ramesh Kumar"), customer(3, "Sri Lakshmi Stores")};
const QList<Item> items{item(10, "Basmati Rice 1kg"), item(11, "Basmati Rice 5kg"), item(12, "Parle-G"),
                        item(13, "Sunflower Oil"), item(14, "Toor Dal")};

// The values lie on either side of the limits used by decide(); the exact limits are tested
// through its own constants in the command cases.
constexpr double sure = 0.99, unsure = 0.3;

} // namespace

TEST(VoiceDecision, TakesOnlyWhatItIsSureOfAndOffersTheRunnersUp)
{
    using Kind = VoiceDecision::Kind;
    // Both conditions for taking a value are varied separately. "Parle-G" is exact but fails when
    // unsure, and "basmati rice" is sure but fails because it is only part of two names, offered
    // as 10 and 11. At the quantity step even a sure, exact item is only offered.
    const struct {
        const char *name;
        VoiceCaptureStep step;
        VoiceHearing hearing;
        Kind kind;
        bool take;
        QList<qint64> offered;   // ids of the customers or items, best first
    } cases[] = {
        {"a name heard for sure", VoiceCaptureStep::customer, {"Sri Lakshmi Stores", sure}, Kind::customer, true, {3}},
        {"a name heard unsure, with the runner-up", VoiceCaptureStep::customer,
         {"Chetan Kumar", unsure, {"Ramesh Kumar"}}, Kind::customer, false, {1, 2}},
        {"an item heard for sure", VoiceCaptureStep::item, {"Parle-G", sure}, Kind::item, true, {12}},
        {"an item heard unsure", VoiceCaptureStep::item, {"Parle-G", unsure, {"Toor Dal"}}, Kind::item, false, {12, 14}},
        {"part of a name is offered, never taken", VoiceCaptureStep::item, {"basmati rice", sure}, Kind::item, false,
         {10, 11}},
        {"an item in the quantity step is never taken", VoiceCaptureStep::quantity, {"Sunflower Oil", sure}, Kind::item,
         false, {13}},
        {"a quantity in the item step", VoiceCaptureStep::item, {"5 kg", sure}, Kind::quantityPhrase, false, {}},
        {"nothing heard", VoiceCaptureStep::item, {"", sure}, Kind::none, false, {}},
    };
    for (const auto &c : cases) {
        const VoiceDecision decision = VoiceDecision::decide(c.step, c.hearing, customers, items);
        EXPECT_EQ(decision.kind, c.kind) << c.name;
        EXPECT_EQ(decision.take, c.take) << c.name;
        // Customers and items are collected into one list in the order offered, so a match of the
        // wrong kind would show up as an extra id.
        QList<qint64> offered;
        for (const auto &match : decision.customers)
            offered.append(*match.value.id);
        for (const auto &match : decision.items)
            offered.append(*match.value.id);
        EXPECT_EQ(offered, c.offered) << c.name;
    }
}

TEST(VoiceDecision, AQuantityOrACommandHeardUnsureWaitsForTheUser)
{
    // Quantities start with the answer itself, followed by the alternatives. For "5" with "9", "5"
    // and "0", the repeated 5 and the 0 are left out, giving 5 and 9. A sure answer still lists
    // its alternatives. "start over" needs a higher score than "change item", and a score exactly
    // on the limit is enough, as the last row shows.
    const struct {
        const char *name;
        VoiceHearing hearing;
        bool take;
        QList<double> quantities;
        std::optional<VoiceCommand> command;
    } cases[] = {
        {"quantity for sure", {"5", sure, {"9"}}, true, {5, 9}, std::nullopt},
        {"quantity unsure: five or nine", {"5", unsure, {"9", "5", "0"}}, false, {5, 9}, std::nullopt},
        {"shop hundreds", {"150", sure}, true, {150}, std::nullopt},
        {"finish for sure", {"finish", sure}, true, {}, VoiceCommand::done},
        {"finish unsure", {"finish", unsure}, false, {}, VoiceCommand::done},
        {"start over just short of sure enough to clear everything",
         {"start over", VoiceDecision::sureOfEndingCommand - 0.01}, false, {}, VoiceCommand::startOver},
        {"change item at the everyday threshold", {"change item", VoiceDecision::sureOfCommand}, true, {},
         VoiceCommand::changeItem},
    };
    for (const auto &c : cases) {
        // The step is quantity in every row, so this also shows that commands are recognised while
        // a number is expected.
        const VoiceDecision decision = VoiceDecision::decide(VoiceCaptureStep::quantity, c.hearing, customers, items);
        EXPECT_EQ(decision.take, c.take) << c.name;
        EXPECT_EQ(decision.quantities, c.quantities) << c.name;
        EXPECT_EQ(decision.command, c.command) << c.name;
    }
}
