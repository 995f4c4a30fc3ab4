/*
 * Compares spoken phrases with customer names, item names and command phrases. Both sides pass
 * through _normalize() first, so case, punctuation and filler words do not count. _match() then
 * scores each name with _score(), drops the weak ones and returns the best few, which
 * shouldAutoSelectCustomer() can judge for a clear winner. Commands need equality after
 * normalising rather than a score, and quantities are handed to SpokenQuantity.
 */
#include "services/voice/VoiceInvoiceService.h"

#include "services/voice/SpokenQuantity.h"
#include "services/voice/VoiceWords.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <vector>

namespace {

// Lowering this also affects shouldAutoSelectCustomer(), which is more lenient when just one match
// passes the floor.
constexpr double matchFloor = 0.45;
constexpr qsizetype matchesOffered = 3;

QStringList wordsOf(const QString &normalized)
{
    return normalized.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

}

QString VoiceInvoiceService::normalizeCustomerName(const QString &text)
{
    return _normalize(text);
}

QString VoiceInvoiceService::normalizeItemName(const QString &text)
{
    return _normalize(text);
}

QList<VoiceMatch<Customer>> VoiceInvoiceService::matchCustomers(const QString &phrase,
                                                                 const QList<Customer> &customers)
{
    return _match<Customer>(phrase, customers, normalizeCustomerName, [](const Customer &c) { return c.name; });
}

QList<VoiceMatch<Item>> VoiceInvoiceService::matchItems(const QString &phrase, const QList<Item> &items)
{
    return _match<Item>(phrase, items, normalizeItemName, [](const Item &item) { return item.name; });
}

bool VoiceInvoiceService::shouldAutoSelectCustomer(const QString &phrase,
                                                   const QList<VoiceMatch<Customer>> &matches)
{
    if (matches.isEmpty())
        return false;
    const QString said = normalizeCustomerName(phrase);
    const QString first = normalizeCustomerName(matches.first().value.name);
    if (said.isEmpty() || first.isEmpty())
        return false;
    // An exact name wins whatever the next match scores.
    if (said == first)
        return true;
    // A lone match may be taken at 0.90, the score _score() gives when one text contains the
    // other. "sharma" is enough if "Sharma Traders" is the only match; with "Sharma Stores" also
    // listed both score 0.9, and neither is taken.
    if (matches.size() == 1)
        return matches.first().score >= 0.90;
    const double lead = matches.at(0).score - matches.at(1).score;
    // 0.94 lies above the containment score, so beside a rival a partial name is not enough,
    // however far ahead it is.
    return matches.first().score >= 0.94 && lead >= 0.14;
}

bool VoiceInvoiceService::isExactItemMatch(const QString &phrase, const Item &item)
{
    return normalizeItemName(phrase) == normalizeItemName(item.name);
}

bool VoiceInvoiceService::isCustomerOnlyPhrase(const QString &phrase, const QString &customerName)
{
    const QStringList said = wordsOf(normalizeCustomerName(phrase));
    const QStringList name = wordsOf(normalizeCustomerName(customerName));
    // The checks for empty lists matter: a phrase of fillers alone would otherwise equal a name
    // that normalises to nothing.
    return !said.isEmpty() && !name.isEmpty() && said == name;
}

bool VoiceInvoiceService::looksLikeQuantityPhrase(const QString &phrase)
{
    return SpokenQuantity::isQuantityOnly(phrase);
}

std::optional<double> VoiceInvoiceService::parseQuantity(const QString &phrase)
{
    return SpokenQuantity::read(phrase);
}

std::optional<VoiceCommand> VoiceInvoiceService::detectCommand(const QString &phrase)
{
    // Known phrases are normalised too, so fillers drop out on both sides: "please remove the last
    // item" becomes "remove last item" and matches. The whole phrase has to be equal, so "done"
    // inside a longer sentence is no command.
    const QString said = _normalize(phrase);
    if (said.isEmpty())
        return std::nullopt;
    for (const auto &[command, phrases] : VoiceWords::commandPhrases())
        for (const QString &known : phrases)
            if (_normalize(known) == said)
                return command;
    return std::nullopt;
}

QString VoiceInvoiceService::_normalize(const QString &text)
{
    // Everything but a to z, digits and spaces becomes a space, so a name written wholly in
    // another script normalises to nothing and is never matched.
    static const QRegularExpression outsideAlphabet(QStringLiteral("[^a-z0-9\\s]"));
    QString plain = text.toLower().replace(QLatin1Char('&'), QStringLiteral(" and "));
    plain.replace(outsideAlphabet, QStringLiteral(" "));
    QStringList kept;
    // An ampersand is turned into "and" and then dropped here as a filler, so "Gupta & Sons" and
    // "gupta and sons" both end as "gupta sons".
    for (const QString &word : wordsOf(plain.simplified()))
        if (!VoiceWords::fillers().contains(word))
            kept.append(word);
    return kept.join(QLatin1Char(' '));
}

template <typename T>
QList<VoiceMatch<T>> VoiceInvoiceService::_match(const QString &phrase, const QList<T> &candidates,
                                                 const std::function<QString(const QString &)> &normalize,
                                                 const std::function<QString(const T &)> &nameOf)
{
    const QString said = normalize(phrase);
    // Empty texts are kept away from _score(): every string contains the empty one, so they would
    // score 0.9 against anything.
    if (said.isEmpty())
        return {};
    QList<VoiceMatch<T>> matches;
    for (const T &candidate : candidates) {
        const QString name = normalize(nameOf(candidate));
        if (name.isEmpty())
            continue;
        if (const double score = _score(said, name); score >= matchFloor)
            matches.append({candidate, score});
    }
    // Stable, so equal scores keep the order the list came in.
    std::stable_sort(matches.begin(), matches.end(),
                     [](const VoiceMatch<T> &a, const VoiceMatch<T> &b) { return a.score > b.score; });
    return matches.mid(0, matchesOffered);
}

double VoiceInvoiceService::_score(const QString &phrase, const QString &name)
{
    if (phrase == name)
        return 1.0;
    // Containment is by characters, not words: "ram" scores 0.9 against "sriram stores".
    if (phrase.contains(name) || name.contains(phrase))
        return 0.9;
    const QStringList phraseWords = wordsOf(phrase);
    const QStringList nameWords = wordsOf(name);
    const QSet<QString> saidWords(phraseWords.cbegin(), phraseWords.cend());
    const QSet<QString> namedWords(nameWords.cbegin(), nameWords.cend());
    // Shared words divided by distinct words in both. "ravi traders" and "rani traders" share one
    // of three, 0.33; one changed letter in twelve gives an edit similarity of 0.92. The score is
    // 0.6 × 0.33 + 0.4 × 0.92, about 0.57, which passes the floor. Both texts must be non-empty,
    // or the divisors could be zero.
    const double overlap = double(QSet<QString>(saidWords).intersect(namedWords).size())
                           / double(QSet<QString>(saidWords).unite(namedWords).size());
    const double editSimilarity = 1.0 - double(_levenshtein(phrase, name)) / double(std::max(phrase.size(), name.size()));
    return 0.6 * overlap + 0.4 * editSimilarity;
}

int VoiceInvoiceService::_levenshtein(const QString &a, const QString &b)
{
    // Two rows of the table are enough: each row reads only the one above it.
    std::vector<int> above(size_t(b.size()) + 1), current(size_t(b.size()) + 1);
    // Row zero: turning an empty text into the first n letters of b takes n insertions.
    for (size_t column = 0; column < above.size(); ++column)
        above[column] = int(column);
    for (qsizetype row = 1; row <= a.size(); ++row) {
        current[0] = int(row);
        for (qsizetype column = 1; column <= b.size(); ++column) {
            const int substitution = above[size_t(column - 1)] + (a.at(row - 1) == b.at(column - 1) ? 0 : 1);
            current[size_t(column)] = std::min({above[size_t(column)] + 1, current[size_t(column - 1)] + 1, substitution});
        }
        std::swap(above, current);
    }
    // The swap leaves the last finished row in above. If a is empty the loop never runs, and row
    // zero gives the length of b.
    return above[size_t(b.size())];
}
