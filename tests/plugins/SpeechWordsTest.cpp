// What the recogniser may hear and how it writes it, and the sounds it gives unknown words.
#include "Pronouncer.h"
#include "SpeechGrammar.h"

#include <QTemporaryFile>
#include <gtest/gtest.h>

namespace {

// Input as untidy as a real list: capitals, brackets, a repeated "Toor Dal" and a unit with a
// capital letter.
SpeechGrammar itemStep()
{
    return SpeechGrammar::fromMap({
        {"phrases", QStringList{"Basmati Rice (5kg)", "Toor Dal", "review invoice", "Toor Dal"}},
        {"numbers", QVariantMap{{"two", 2}, {"three", 3}, {"five", 5}, {"fifty", 50}, {"hundred", 100},
                                {"thousand", 1000}, {"dozen", 12}, {"zero", 0}}},
        {"units", QVariantMap{{"kilo", "kg"}, {"Packet", "packet"}}},
    });
}

}

// "Basmati Rice (5kg)" loses its capitals and brackets, and the second "Toor Dal" is dropped while
// the order stays. Unit words join the vocabulary in lower case.
TEST(SpeechGrammar, KeepsPhrasesAsWordsOnce)
{
    const SpeechGrammar grammar = itemStep();
    EXPECT_EQ(grammar.phrases, (QStringList{"basmati rice 5kg", "toor dal", "review invoice"}));
    EXPECT_TRUE(grammar.vocabulary().contains("5kg"));
    EXPECT_TRUE(grammar.vocabulary().contains("packet"));
    EXPECT_TRUE(grammar.toJsgf().contains("<phrase> = basmati rice 5kg | toor dal | review invoice;"));
}

// Numbers combine as they are spoken: 2 × 100 + 50 = 250, 2 × 12 = 24 and 2 × 1000 + 3 × 100 =
// 2300. "half" stays a word, though the unit after it is still rewritten. A unit alone, or part of
// a phrase, is refused.
TEST(SpeechGrammar, TakesPhrasesAndQuantitiesAndWritesNumbersInDigits)
{
    const SpeechGrammar grammar = itemStep();
    const struct {
        const char *heard;
        bool accepted;
        const char *written;
    } cases[] = {
        {"toor dal", true, "toor dal"},
        {"three point five kilo", true, "3.5 kg"},
        {"two hundred fifty", true, "250"},
        {"two dozen packet", true, "24 packet"},
        {"two thousand three hundred", true, "2300"},
        {"half dozen", true, "half dozen"},
        {"two and a half kilo", true, "two and a half kg"},
        {"kilo", false, ""},
        {"toor", false, ""},
        {"hello how are you", false, ""},
        {"", false, ""},
    };
    for (const auto &c : cases) {
        // The written form is compared for accepted input only; the empty strings in the refused
        // rows are never looked at.
        EXPECT_EQ(grammar.accepts(c.heard), c.accepted) << c.heard;
        if (c.accepted)
            EXPECT_EQ(grammar.written(c.heard).toStdString(), c.written) << c.heard;
    }
    // Without numbers a step hears no quantities.
    EXPECT_FALSE(SpeechGrammar::fromMap({{"phrases", QStringList{"done"}}}).accepts("two"));
}

TEST(Pronouncer, GivesEveryWordASoundFromTheDictionaryEspeakOrItsSpelling)
{
    // Stress and length marks give no phone of their own, and two signs tied by a joiner make one:
    // t and ʃ become CH, d and ʒ become JH.
    const struct {
        const char *ipa, *phones;
    } ipa[] = {
        {"pˈæɾɪl", "P AE T IH L"},
        {"t‍ʃˈɪli", "CH IH L IY"},
        {"sˈuːd‍ʒi", "S UW JH IY"},
        {"bæzmˈɑːɾi", "B AE Z M AA T IY"},
        {"ʃˈɑː‍ɹmə", "SH AA R M AH"},
    };
    for (const auto &c : ipa)
        EXPECT_EQ(Pronouncer::phonesFromIpa(QString::fromUtf8(c.ipa)).join(' ').toStdString(), c.phones) << c.ipa;
    // Letters are read in groups: "oo" is one vowel and "tt" one T, while "chh" gives CH and then
    // HH.
    EXPECT_EQ(Pronouncer::phonesFromSpelling("toor").join(' '), "T UW R");
    EXPECT_EQ(Pronouncer::phonesFromSpelling("atta").join(' '), "AH T AH");
    EXPECT_EQ(Pronouncer::phonesFromSpelling("chhole").join(' '), "CH HH OW L EH");

    QTemporaryFile dictionary;
    ASSERT_TRUE(dictionary.open());
    // "rich" shares its first letters with "rice" and must stay out, so words have to match whole.
    // "dal(2)" is a second way to say "dal" and has to come along with it.
    dictionary.write("rice R AY S\ndal D AA L\ndal(2) D AE L\nrich R IH CH\n");
    // The Pronouncer gets only the file's name, so the text must have left this object's buffer
    // first.
    dictionary.flush();
    const QString lines = Pronouncer(dictionary.fileName()).dictionaryFor({"rice", "dal", "toor"});
    EXPECT_TRUE(lines.contains("rice R AY S\n"));
    EXPECT_TRUE(lines.contains("dal(2) D AE L\n"));
    EXPECT_FALSE(lines.contains("rich"));
    // Not in the dictionary: espeak-ng's sounds, then the spelling's as another way to say it.
    EXPECT_TRUE(lines.contains("toor T OW R\n")) << lines.toStdString();
    // The spelling takes the (2) because espeak-ng's sounds come first. When that program can't be
    // run, the spelling moves up to the plain "toor" line, as the last check shows.
    EXPECT_TRUE(lines.contains("toor(2) T UW R\n")) << lines.toStdString();
    // Without espeak-ng the spelling still gives one.
    EXPECT_TRUE(Pronouncer(dictionary.fileName(), "no-such-program").dictionaryFor({"toor"}).contains("toor T UW R\n"));
}
