/*
 * Holds the vocabulary shared by the grammar sent to the recogniser and the code that interprets
 * its answers. Each function builds its table on the first call and returns a reference to that
 * one constant copy, which stays valid while the program runs. Entries are in lower case.
 */
#include "services/voice/VoiceWords.h"

namespace VoiceWords {

const QSet<QString> &fillers()
{
    // VoiceInvoiceService drops these from phrases and names alike. "A & B Traders" is therefore
    // compared as "b traders", since its "a" goes too. A command phrase made up only of these
    // words could never be detected.
    static const QSet<QString> words{"the", "a", "an", "and", "please", "bolo", "boliye", "ji"};
    return words;
}

const QSet<QString> &units()
{
    // The quantity grammar writes each of these back unchanged, so a new word appears in the
    // recognised text exactly as spelt here.
    static const QSet<QString> words{
        "kg",     "kgs",    "kilogram", "kilograms", "g",      "gm",      "gram",   "grams",
        "pkt",    "pkts",   "packet",   "packets",   "pack",   "packs",   "piece",  "pieces",
        "pc",     "pcs",    "box",      "boxes",     "bag",    "bags",    "bottle", "bottles",
        "litre",  "litres", "liter",    "liters",    "ml"};
    return words;
}

const QHash<QString, int> &numbers()
{
    // Written by value for easy reading, then turned round into a lookup by word. There are
    // entries for single words only: 25 has none of its own, just "twenty" and "five".
    static const QHash<QString, int> words = [] {
        const std::pair<int, QStringList> table[] = {
            {0, {"zero", "piece", "pieces", "pc", "pcs"}},
            {1, {"one", "ek"}},
            {2, {"two", "do"}},
            {3, {"three", "teen"}},
            {4, {"four", "char", "chaar"}},
            {5, {"five", "paanch", "panch"}},
            {6, {"six", "cheh", "chhe"}},
            {7, {"seven", "saat"}},
            {8, {"eight", "aath"}},
            {9, {"nine", "nau"}},
            {10, {"ten", "dus"}},
            {11, {"eleven", "gyarah"}},
            {12, {"twelve", "barah", "dozen"}},
            {13, {"thirteen", "terah"}},
            {14, {"fourteen", "chaudah"}},
            {15, {"fifteen", "pandrah"}},
            {16, {"sixteen", "solah"}},
            {17, {"seventeen", "satrah"}},
            {18, {"eighteen", "atharah"}},
            {19, {"nineteen", "unnis"}},
            {20, {"twenty", "bees"}},
            {30, {"thirty", "tees"}},
            {40, {"forty", "chalis"}},
            {50, {"fifty", "pachas"}},
            {60, {"sixty", "saath"}},
            {70, {"seventy", "sattar"}},
            {80, {"eighty", "assi"}},
            {90, {"ninety", "nabbe"}},
            {100, {"hundred", "sau"}},
            {1000, {"thousand", "hazaar", "hazar"}},
        };
        QHash<QString, int> byWord;
        // A spelling listed under two values would keep the later one, as insert() replaces. Mind
        // near twins such as "saat" (7) and "saath" (60).
        for (const auto &[value, spellings] : table)
            for (const QString &word : spellings)
                byWord.insert(word, value);
        return byWord;
    }();
    return words;
}

const QList<std::pair<VoiceCommand, QStringList>> &commandPhrases()
{
    // detectCommand() returns the first command with an equal phrase, so a phrase repeated under a
    // later command would have no effect there.
    static const QList<std::pair<VoiceCommand, QStringList>> phrases{
        {VoiceCommand::done, {"done", "finish", "complete", "bas", "ho gaya", "ho gya"}},
        {VoiceCommand::reviewInvoice, {"review", "review invoice", "open invoice", "show invoice"}},
        {VoiceCommand::removeLastItem,
         {"remove last item", "delete last item", "remove item", "last item hatao"}},
        {VoiceCommand::startOver, {"start over", "reset", "clear all", "restart"}},
        {VoiceCommand::skipCustomer, {"skip customer", "without customer", "customer skip"}},
        {VoiceCommand::changeItem, {"change item", "wrong item", "select another item", "dusra item"}},
    };
    return phrases;
}

}
