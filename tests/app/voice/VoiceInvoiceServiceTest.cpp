/*
 * Checks how spoken text becomes invoice data, one step at a time: a phrase is normalised, scored
 * against customer or item names, and then taken, offered, or read as a quantity or a command. The
 * tests call static functions of VoiceInvoiceService with tables of phrases, so they need no
 * microphone, widgets or stored data. The rule for choosing a customer automatically gets
 * hand-made scores, which keeps it apart from the scoring itself. Failure messages in the tables
 * print the phrase, because many cases share one assertion.
 */
#include "services/voice/VoiceInvoiceService.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

Customer customerNamed(const QString &name)
{
    Customer customer;
    customer.name = name;
    return customer;
}

Item itemNamed(const QString &name)
{
    Item item;
    item.name = name;
    return item;
}

// Keeps the matches in the order written and does not sort them, so a case decides for itself
// which match comes first and which is the runner-up.
QList<VoiceMatch<Customer>> scored(std::initializer_list<std::pair<const char *, double>> matches)
{
    QList<VoiceMatch<Customer>> list;
    for (const auto &[name, score] : matches)
        list.append({customerNamed(QString::fromUtf8(name)), score});
    return list;
}

}

TEST(VoiceNormalising, DropsCaseFillersAndEverythingOutsideTheAlphabet)
{
    // Punctuation separates words: the hyphen in "Green-Valley" leaves two words. Fillers then go
    // as whole words, which is why "A & B Traders" loses its "a" and becomes "b traders". Text in
    // another script leaves nothing, and "Café" loses only its last letter.
    const struct {
        const char *text, *normalized;
    } cases[] = {
        {"A & B Traders", "b traders"},
        {"b traders", "b traders"},
        {"  Sharma   ji ", "sharma"},
        {"Sharma, please!", "sharma"},
        {"Green-Valley Stores", "green valley stores"},
        {"Rice 5kg", "rice 5kg"},
        {"the a an and please", ""},
        {"?!.", ""},
        {"राम", ""},
        {"Café", "caf"},
    };
    for (const auto &c : cases) {
        // Customers and items go through the same table, so the two functions must agree on every
        // case here.
        EXPECT_EQ(VoiceInvoiceService::normalizeCustomerName(QString::fromUtf8(c.text)), QString::fromUtf8(c.normalized)) << c.text;
        EXPECT_EQ(VoiceInvoiceService::normalizeItemName(QString::fromUtf8(c.text)), QString::fromUtf8(c.normalized)) << c.text;
    }
}

TEST(VoiceMatching, ScoresExactContainedAndNearNames)
{
    // The customer called "the" normalises to nothing. It is here so that the phrase "the", which
    // is also empty once normalised, does not count as an exact match for it.
    const QList<Customer> customers{customerNamed("Ramesh Kumar"), customerNamed("Raju Patil"),
                                    customerNamed("Rajesh"), customerNamed("A & B Traders"),
                                    customerNamed("the")};
    // An exact name scores 1.0 and a contained one 0.9. Otherwise words weigh 0.6 and spelling
    // 0.4: "raju patel" shares one of three distinct words with "Raju Patil" and differs in one
    // letter of ten, so it scores 0.2 + 0.36 = 0.56.
    const struct {
        const char *phrase;
        const char *first;      // nullptr: nothing matches
        double score;
    } cases[] = {
        {"ram", "Ramesh Kumar", 0.9},
        {"raju patel", "Raju Patil", 0.6 / 3 + 0.4 * 0.9},
        {"b traders", "A & B Traders", 1.0},
        {"Rajesh please", "Rajesh", 1.0},
        {"ramesh", "Ramesh Kumar", 0.9},     // contained; the near "rajesh" (0.33) is dropped
        {"zzzz", nullptr, 0},
        {"the", nullptr, 0},                 // says nothing once fillers go
    };
    for (const auto &c : cases) {
        const auto matches = VoiceInvoiceService::matchCustomers(QString::fromUtf8(c.phrase), customers);
        if (!c.first) {
            EXPECT_TRUE(matches.isEmpty()) << c.phrase;
            continue;
        }
        ASSERT_FALSE(matches.isEmpty()) << c.phrase;
        EXPECT_EQ(matches.first().value.name, QString::fromUtf8(c.first)) << c.phrase;
        EXPECT_NEAR(matches.first().score, c.score, 1e-9) << c.phrase;
        // The floor of 0.45 holds for every match returned, not just the best one.
        for (const auto &match : matches)
            EXPECT_GE(match.score, 0.45) << c.phrase;
    }
}

TEST(VoiceMatching, OffersAtMostThreeBestFirstInTheOrderGivenForTies)
{
    // Four names contain "rice". The exact one moves to the front although it is third here, the
    // others tie and keep this order, and "Rice Brown" falls off because only three are offered.
    const QList<Item> items{itemNamed("Rice Sona"), itemNamed("Basmati Rice"), itemNamed("Rice"),
                            itemNamed("Rice Brown"), itemNamed("Sugar")};
    const auto matches = VoiceInvoiceService::matchItems(QStringLiteral("rice"), items);
    ASSERT_EQ(matches.size(), 3);
    EXPECT_EQ(matches.at(0).value.name, QStringLiteral("Rice"));
    EXPECT_EQ(matches.at(1).value.name, QStringLiteral("Rice Sona"));
    EXPECT_EQ(matches.at(2).value.name, QStringLiteral("Basmati Rice"));
    // Exactness is judged on normalised text, so "the rice!" equals "Rice", while a name that
    // merely contains the phrase is not exact.
    EXPECT_TRUE(VoiceInvoiceService::isExactItemMatch(QStringLiteral("the rice!"), items.at(2)));
    EXPECT_FALSE(VoiceInvoiceService::isExactItemMatch(QStringLiteral("rice"), items.at(0)));
}

TEST(VoiceMatching, TakesACustomerOnlyWhenTheChoiceIsClear)
{
    // A lone match is taken at 0.90 but not at 0.89. With a rival the bar is higher: 0.95 against
    // 0.80 passes, 0.95 against 0.82 is too close, and 0.93 fails even when the rival has 0.50. A
    // phrase equal to the first name wins whatever the scores, but a phrase or name that
    // normalises to nothing is refused even at 1.0.
    const struct {
        const char *phrase;
        QList<VoiceMatch<Customer>> matches;
        bool take;
    } cases[] = {
        {"ram", {}, false},
        {"sharma ji", scored({{"Sharma", 0.7}, {"Sharma Stores", 0.69}}), true},   // the name itself
        {"ram", scored({{"Ramesh", 0.90}}), true},
        {"ram", scored({{"Ramesh", 0.89}}), false},
        {"ram", scored({{"Ramesh", 0.95}, {"Ramu", 0.80}}), true},
        {"ram", scored({{"Ramesh", 0.95}, {"Ramu", 0.82}}), false},
        {"ram", scored({{"Ramesh", 0.94}, {"Ramu", 0.80}}), false},   // the lead falls just short
        {"ram", scored({{"Ramesh", 0.93}, {"Ramu", 0.50}}), false},
        {"ram", scored({{"Ramesh", 0.9}, {"Ramu", 0.9}}), false},
        {"please", scored({{"Ramesh", 1.0}}), false},
        {"ram", scored({{"&&", 1.0}}), false},
    };
    // QList::first() must not be called on an empty list, so the message prints 0 for the case
    // without matches.
    for (const auto &c : cases)
        EXPECT_EQ(VoiceInvoiceService::shouldAutoSelectCustomer(QString::fromUtf8(c.phrase), c.matches), c.take)
            << c.phrase << " first " << (c.matches.isEmpty() ? 0 : c.matches.first().score);
}

TEST(VoiceMatching, TellsTheCustomersNameSaidAgainFromAnItemPhrase)
{
    EXPECT_TRUE(VoiceInvoiceService::isCustomerOnlyPhrase(QStringLiteral("Sharma ji"), QStringLiteral("Sharma")));
    // Both sides must come down to the same words although only one has spaces around the
    // ampersand.
    EXPECT_TRUE(VoiceInvoiceService::isCustomerOnlyPhrase(QStringLiteral("a & b traders"), QStringLiteral("A&B Traders")));
    EXPECT_FALSE(VoiceInvoiceService::isCustomerOnlyPhrase(QStringLiteral("sharma two kilo sugar"), QStringLiteral("Sharma")));
    // Both texts normalise to nothing, and two empty texts must not count as the same name.
    EXPECT_FALSE(VoiceInvoiceService::isCustomerOnlyPhrase(QStringLiteral("the"), QStringLiteral("The")));
}

TEST(VoiceQuantity, ReadsTheNumberSpoken)
{
    // Multipliers apply to what was said before them: "twenty five hundred" is 25 × 100, and "two
    // thousand three hundred" is 2 × 1000 + 3 × 100. Words after "point" are read as decimal
    // digits. The digit "0" reads as 0 but the word "zero" as no quantity, and a zero denominator
    // gives no quantity either.
    const struct {
        const char *phrase;
        std::optional<double> quantity;
    } cases[] = {
        {"5 kg", 5},
        {"rice 3", 3},
        {"2.5 kg", 2.5},
        {"0", 0},
        {"1/2", 0.5},               // a fraction, not its numerator
        {"2 1/2 kg", 2.5},
        {"3/0", std::nullopt},
        {"2 dozen", 24},
        {"2 and a half", 2.5},
        {"five", 5},
        {"twenty-five", 25},
        {"ek sau", 100},
        {"do hazaar", 2000},
        {"two hundred fifty", 250},
        {"two dozen", 24},          // dozen multiplies
        {"dozen", 12},
        {"half dozen", 6},
        {"two thousand three hundred", 2300},
        {"twenty five hundred", 2500},
        {"two and a half", 2.5},
        {"half", 0.5},
        {"three point five kilo", 3.5},
        {"point two five", 0.25},
        {"saat", 7},
        {"saath", 60},
        {"teen packet", 3},
        {"piece", std::nullopt},
        {"zero", std::nullopt},
        {"kilo", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto &c : cases) {
        const std::optional<double> read = VoiceInvoiceService::parseQuantity(QString::fromUtf8(c.phrase));
        // Both sides must agree on whether there is a number before either is dereferenced. A
        // mismatch ends the whole test, so later phrases are not tried.
        ASSERT_EQ(read.has_value(), c.quantity.has_value()) << c.phrase;
        if (read)
            EXPECT_DOUBLE_EQ(*read, *c.quantity) << c.phrase;
    }
}

TEST(VoiceQuantity, TellsAQuantityPhraseFromAnItemPhrase)
{
    // A unit needs a number beside it, and "a" does not count as one, so "a kg" is refused. A
    // product word such as "sugar" makes the phrase an item phrase even though it holds a number.
    const struct {
        const char *phrase;
        bool quantity;
    } cases[] = {
        {"2 kg", true},       {"do packet", true},    {"five", true},       {"dozen", true},
        {"2.5", true},        {"1/2 kg", true},       {"two and a half", true},
        {"kg", false},        {"zero", false},        {"sugar 2 kg", false}, {"", false},
        {"a kg", false},      {"piece", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VoiceInvoiceService::looksLikeQuantityPhrase(QString::fromUtf8(c.phrase)), c.quantity) << c.phrase;
}

TEST(VoiceCommands, AreWholePhrasesAfterNormalising)
{
    // Fillers are dropped before the comparison, so "please remove the last item" is still the
    // command. Any other extra word breaks it: "remove the item now" is no command, which leaves
    // it free to be heard as something else.
    const struct {
        const char *phrase;
        std::optional<VoiceCommand> command;
    } cases[] = {
        {"Ho gaya!", VoiceCommand::done},
        {"done ji", VoiceCommand::done},
        {"review the invoice", VoiceCommand::reviewInvoice},
        {"please remove the last item", VoiceCommand::removeLastItem},
        {"last item hatao", VoiceCommand::removeLastItem},
        {"Start over", VoiceCommand::startOver},
        {"customer skip", VoiceCommand::skipCustomer},
        {"dusra item", VoiceCommand::changeItem},
        {"remove the item now", std::nullopt},
        {"the", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VoiceInvoiceService::detectCommand(QString::fromUtf8(c.phrase)), c.command) << c.phrase;
}
