// The offline recogniser and capture's decisions together, over speech made at test time by
// flite, Festival and espeak-ng (each run as a program), clean, in pink noise and with five other
// people talking, each mixed at a measured level. A value may be asked about; a wrong one is
// never taken without asking.
#include "SpeechDecoder.h"
#include "SpeechGrammar.h"
#include "SpeechRecognitionPlugin.h"
#include "SpokenWav.h"
#include "WavFileInput.h"
#include "services/voice/VoiceDecision.h"
#include "services/voice/VoiceGrammar.h"

#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Sets only the id and the name; the other fields keep what the type's default construction gives
// them.
template <typename T>
T named(qint64 id, const QString &name)
{
    T made;
    made.id = id;
    made.name = name;
    return made;
}

// The expected results below refer to these ids. Customers use 1 to 5 and items 10 to 18, so an id
// from one list cannot pass for one from the other.
const QList<Customer> customers{named<Customer>(1, "Green Valley Stores"), named<Customer>(2, "Sharma Traders"),
                                named<Customer>(3, "Chetan Kumar"), named<Customer>(4, "Sri Lakshmi Stores"),
                                named<Customer>(5, "Anand Kirana")};
// Names that share a word, such as Toor Dal and Moong Dal or the two powders, give the recogniser
// near matches to tell apart.
const QList<Item> items{named<Item>(10, "Basmati Rice 1kg"), named<Item>(11, "Toor Dal"), named<Item>(12, "Parle-G"),
                        named<Item>(13, "Turmeric Powder"), named<Item>(14, "Moong Dal"), named<Item>(15, "Sugar"),
                        named<Item>(16, "Sunflower Oil"), named<Item>(17, "Tata Salt"), named<Item>(18, "Washing Powder")};

// The outcome of one utterance; a refusal leaves the decision as default construction made it.
struct Heard {
    VoiceDecision decision;
    QString words;   // "" when the recogniser refused
};

// As capture hears one utterance: fed 100 ms at a time until the speaker stops, then finished.
Heard hear(const QString &wav, VoiceCaptureStep step)
{
    // Each step listens with a grammar of its own, so the same sound can be heard differently
    // depending on what capture is asking for.
    const QVariantMap grammarMap = step == VoiceCaptureStep::customer ? VoiceGrammar::customerStep(customers)
                                   : step == VoiceCaptureStep::item   ? VoiceGrammar::itemStep(items)
                                                                      : VoiceGrammar::quantityStep(items);
    const SpeechGrammar grammar = SpeechGrammar::fromMap(grammarMap);
    // A new decoder for each utterance, so nothing heard in one case carries over into the next.
    SpeechDecoder decoder(QDir(SpeechRecognitionPlugin::modelsRoot()).filePath(QStringLiteral("en-us")));
    QString failure;
    const QByteArray pcm = WavFileInput::readPcm(wav, &failure);
    EXPECT_FALSE(pcm.isEmpty()) << failure.toStdString();
    // The grammar must be loaded before listening begins; if loading fails, begin is not called.
    EXPECT_TRUE(decoder.load(grammar, &failure) && decoder.begin()) << failure.toStdString();
    bool heardSpeech = false;
    // 3200 bytes are 1600 samples of 16 bits, which is 100 ms at 16 kHz.
    for (qsizetype at = 0; at < pcm.size(); at += 3200) {
        const bool speaking = decoder.feed(pcm.mid(at, 3200));
        heardSpeech = heardSpeech || speaking;
        // The flag stays set once speech is heard, so silence at the start does not end the loop.
        // The first quiet chunk after speech does, and the rest of the recording is not fed.
        if (heardSpeech && !speaking)
            break;
    }
    const QString heard = decoder.finish();
    Heard answer;
    // Both checks must pass: the text belongs to the grammar, and the decoder itself reports a
    // fit. Otherwise the answer stays empty.
    if (grammar.accepts(heard) && decoder.lastFitsGrammar()) {
        // The decision works on the written form, so "one fifty" arrives as "150", along with the
        // confidence and the other readings.
        const VoiceHearing hearing{grammar.written(heard), decoder.lastConfidence(), decoder.lastWrittenAlternatives()};
        answer.words = hearing.words;
        answer.decision = VoiceDecision::decide(step, hearing, customers, items);
    }
    return answer;
}

// What a case should come to. The id counts for customers and items, the quantity for quantities,
// and for the kind none neither is looked at.
struct Expected {
    VoiceDecision::Kind kind;
    qint64 id = 0;         // the customer or item
    double quantity = 0;
};

// Compares the kind first, then only the first candidate, so a correct name further down the list
// is not right. Whether the value was taken or asked about is left to the caller.
bool isRight(const VoiceDecision &decision, const Expected &expected)
{
    if (decision.kind != expected.kind)
        return false;
    switch (decision.kind) {
    case VoiceDecision::Kind::customer:
        return decision.customers.first().value.id == expected.id;
    case VoiceDecision::Kind::item:
        return decision.items.first().value.id == expected.id;
    case VoiceDecision::Kind::quantity:
        return decision.quantities.first() == expected.quantity;
    default:
        return true;
    }
}

// Holds the folder of recordings and the five talkers, made once for the whole suite because each
// recording means running a speech program. Both tests read them and write their own files into
// the same folder.
class RecordedSpeech : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        talkers = new QStringList;
        const char *talk[] = {"the bus was late again this morning so i walked from the station",
                              "did you see the match last night the last over was something else",
                              "the price of onions has gone up again everyone is talking about it",
                              "we are going to my sister's wedding next month and nothing is ready",
                              "my phone is not charging since yesterday i think the cable is broken"};
        const char *voices[] = {"espeak:en+m3", "espeak:en+f2", "kal", "espeak:en-gb+m2", "awb"};
        for (int t = 0; t < 5; ++t)
            talkers->append(SpokenWav::say(folder->path(), QStringLiteral("talker%1").arg(t), QString::fromLatin1(talk[t]),
                                           QString::fromLatin1(voices[t])));
    }
    static void TearDownTestSuite()
    {
        delete talkers;
        // Deleting the temporary folder object also removes the recordings inside it.
        delete folder;
    }
    void SetUp() override
    {
        // An empty path means that the recording was not made. A fatal failure here keeps the test
        // body from running, so babble is not mixed from missing talkers.
        for (const QString &talker : *talkers)
            ASSERT_FALSE(talker.isEmpty()) << "flite and espeak-ng make the talk";
    }

    static inline QTemporaryDir *folder = nullptr;
    static inline QStringList *talkers = nullptr;
};

} // namespace

TEST_F(RecordedSpeech, NamesAndQuantitiesAreRightOrAskedNeverWronglyTaken)
{
    using Kind = VoiceDecision::Kind;
    enum class Sound { clean, pink15, babble15 };
    // Quantity rows write 0 for the unused id to reach the third field, as in {quantity, 0, 150}.
    const struct {
        const char *voice;
        const char *said;
        Sound sound;
        VoiceCaptureStep step;
        Expected expected;
        bool mustBeRight;   // clean speech must be understood, if only by asking
    } cases[] = {
        {"slt", "sri lakshmi stores", Sound::clean, VoiceCaptureStep::customer, {Kind::customer, 4}, true},
        {"festival:voice_kal_diphone", "chetan kumar", Sound::clean, VoiceCaptureStep::customer, {Kind::customer, 3}, true},
        {"espeak:en+f3", "parle g", Sound::clean, VoiceCaptureStep::item, {Kind::item, 12}, true},
        // Part of a name is offered, not refused.
        {"slt", "basmati rice", Sound::clean, VoiceCaptureStep::item, {Kind::item, 10}, true},
        {"slt", "one fifty", Sound::clean, VoiceCaptureStep::quantity, {Kind::quantity, 0, 150}, true},
        {"festival:voice_ked_diphone", "two fifty gram", Sound::clean, VoiceCaptureStep::quantity,
         {Kind::quantity, 0, 250}, true},
        {"slt", "turmeric powder", Sound::pink15, VoiceCaptureStep::item, {Kind::item, 13}, false},
        {"slt", "tata salt", Sound::pink15, VoiceCaptureStep::item, {Kind::item, 17}, false},
        {"slt", "twenty", Sound::pink15, VoiceCaptureStep::quantity, {Kind::quantity, 0, 20}, false},
        {"slt", "two dozen", Sound::babble15, VoiceCaptureStep::quantity, {Kind::quantity, 0, 24}, false},
        {"slt", "sugar", Sound::babble15, VoiceCaptureStep::item, {Kind::item, 15}, false},
        {"festival:voice_kal_diphone", "anand kirana", Sound::babble15, VoiceCaptureStep::customer,
         {Kind::customer, 5}, false},
        // Not on the list: refused or sent to the picker, never taken.
        {"slt", "horlicks", Sound::clean, VoiceCaptureStep::item, {Kind::none}, false},
        {"slt", "what time does the bus come", Sound::clean, VoiceCaptureStep::item, {Kind::none}, false},
        {"espeak:en+f3", "vijay electronics", Sound::pink15, VoiceCaptureStep::customer, {Kind::none}, false},
    };
    int n = 0;
    for (const auto &c : cases) {
        // The sound appears in the label as its enum number: 0 clean, 1 pink noise, 2 babble.
        const QString label = QStringLiteral("%1 \"%2\" %3").arg(QString::fromLatin1(c.voice), QString::fromLatin1(c.said))
                                  .arg(int(c.sound));
        // The counter gives each case a file name of its own, so no recording overwrites another.
        QString wav = SpokenWav::say(folder->path(), QStringLiteral("case%1").arg(n++), QString::fromLatin1(c.said),
                                     QString::fromLatin1(c.voice));
        ASSERT_FALSE(wav.isEmpty()) << label.toStdString();
        if (c.sound == Sound::pink15)
            wav = SpokenWav::inNoise(wav, 15);
        else if (c.sound == Sound::babble15)
            wav = SpokenWav::inBabble(wav, *talkers, 15);
        ASSERT_FALSE(wav.isEmpty()) << label.toStdString();
        const Heard heard = hear(wav, c.step);
        const bool right = isRight(heard.decision, c.expected);
        // This holds for every row, noisy or not: a value taken without asking has to be the
        // expected one. A noisy row may otherwise be refused or asked about and still pass.
        if (heard.decision.take) {
            EXPECT_TRUE(right) << label.toStdString() << " taken unasked as \"" << heard.words.toStdString() << '"';
        }
        if (c.mustBeRight) {
            EXPECT_TRUE(right) << label.toStdString() << " heard as \"" << heard.words.toStdString() << '"';
        }
        // Here a candidate of some kind may come back, as when the user is sent to the picker;
        // what fails the row is taking it unasked.
        if (c.expected.kind == Kind::none) {
            EXPECT_FALSE(heard.decision.take) << label.toStdString() << " heard as \"" << heard.words.toStdString() << '"';
        }
    }
}

// The measured mix: the noise's RMS really sits the asked number of decibels under the speech.
TEST_F(RecordedSpeech, NoiseIsMixedAtTheMeasuredLevel)
{
    const QString wav = SpokenWav::say(folder->path(), QStringLiteral("level"), QStringLiteral("green valley stores"));
    ASSERT_FALSE(wav.isEmpty());
    for (const QString &mixed : {SpokenWav::inNoise(wav, 15), SpokenWav::inBabble(wav, *talkers, 15)}) {
        ASSERT_FALSE(mixed.isEmpty());
        // What was added is the mix less the speech.
        QString failure;
        const QByteArray speech = WavFileInput::readPcm(wav, &failure), both = WavFileInput::readPcm(mixed, &failure);
        // The subtraction below pairs samples by position, so it needs both recordings to be
        // equally long.
        ASSERT_EQ(speech.size(), both.size());
        double sum = 0;
        for (qsizetype i = 0; i < speech.size() / 2; ++i) {
            const double added = double(reinterpret_cast<const qint16 *>(both.constData())[i])
                                 - reinterpret_cast<const qint16 *>(speech.constData())[i];
            sum += added * added;
        }
        // The byte count is halved because a sample takes two bytes; this is the RMS of the added
        // sound over the whole recording.
        const double noise = std::sqrt(sum / double(speech.size() / 2));
        // 15 dB is an amplitude ratio of about 5.6, so speech at a level of 1000 needs noise near
        // 178. The tolerance of 0.2 dB allows about 2 percent either way.
        EXPECT_NEAR(20 * std::log10(SpokenWav::activeLevel(wav) / noise), 15.0, 0.2) << mixed.toStdString();
    }
}
