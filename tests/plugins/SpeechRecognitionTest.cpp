// The speech plugin over its channel, hearing speech synthesised at test time from WAV files
// in place of the microphone.
#include "AwaitTask.h"
#include "NativePlugins.h"
#include "SpeechRecognitionPlugin.h"
#include "SpokenWav.h"
#include "WidgetTest.h"

#include "engine/Engine.h"
#include "engine/EngineView.h"
#include "engine/MethodChannel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One call from the plugin to the app side, kept so that tests can look at it after it has
// arrived.
struct Heard {
    QString method;
    QVariant argument;
};

// Spoken number words and their values, sent with the grammar. "point" is not among them, yet
// "three point five kilo" is expected as 3.5 kg, so the grammar must know that word without being
// told.
const QVariantMap numbers{{"one", 1},   {"two", 2},    {"three", 3},  {"four", 4},    {"five", 5},
                          {"six", 6},   {"seven", 7},  {"eight", 8},  {"nine", 9},    {"ten", 10},
                          {"twenty", 20}, {"hundred", 100}, {"dozen", 12}, {"zero", 0}};
// Spoken unit to written unit: "kilo" and "kg" both come out as "kg".
const QVariantMap units{{"kilo", "kg"}, {"kg", "kg"}, {"packet", "packet"}, {"litre", "litre"}};
const QStringList commands{"review invoice", "done", "start over", "remove last item", "skip customer"};

// Plays the app's side of the channel: it sends method calls to the plugin and records what the
// plugin sends back in `heard`. A test picks its recordings first, then calls "initialize", sets a
// grammar and listens. Each session takes the next recording in the list.
class SpeechChannel : public ::testing::Test {
protected:
    // The recordings are made once for the whole suite, because each one means running outside
    // programs. A failure only leaves an empty path here; SetUp turns it into a failed test.
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        const auto say = [](const char *name, const char *text) {
            return SpokenWav::say(folder->path(), QString::fromLatin1(name), QString::fromLatin1(text));
        };
        // Keys are what useRecordings() takes. The two noisy recordings start from files of their
        // own, "customerNoisy" and "itemNoisy", with the noise 15 dB under the speech.
        wavs = new QHash<QString, QString>{
            {"customer", say("customer", "green valley stores")},
            {"quantity", say("quantity", "three point five kilo")},
            {"command", say("command", "review invoice")},
            {"outside", say("outside", "hello how are you today")},
            // Close enough in sound to "Anand Kirana" to be taken for it by a looser check.
            {"nearName", say("nearName", "can you call me tomorrow")},
            {"long", say("long", "green valley stores")},
            {"customerInNoise", SpokenWav::inNoise(say("customerNoisy", "green valley stores"), 15)},
            {"itemInNoise", SpokenWav::inNoise(say("itemNoisy", "washing powder"), 15)},
            {"silence", SpokenWav::silence(folder->path(), QStringLiteral("silence"), 2.5)},
        };
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the WAV files in it.
        delete wavs;
        delete folder;
    }

    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a missing
        // recording.
        for (const QString &wav : *wavs)
            ASSERT_FALSE(wav.isEmpty()) << "flite and sox make the test's speech";
        // This MethodChannel is a temporary, so the tests count on the handler staying with the
        // engine's messenger after it has gone. It shares its name with `channel`, which carries
        // the calls the other way.
        MethodChannel(engine.appMessenger(), QString::fromLatin1(SpeechRecognitionPlugin::kChannel))
            .setMethodCallHandler([this](const MethodCall &call, MethodResult result) {
                heard.append({call.method, call.arguments});
                result.success();
            });
    }
    void TearDown() override
    {
        // The recordings are static state of the plugin and the variable belongs to the process,
        // so both would leak into the next test.
        SpeechRecognitionPlugin::setRecordingsForTesting({});
        qunsetenv("ZENTU_SPEECH_MODELS");
    }

    // Call this before "initialize": it is also what registers the plugins, after the recordings
    // are in place. A name missing from `wavs` would give an empty path.
    void useRecordings(const QStringList &names)
    {
        QStringList paths;
        for (const QString &name : names)
            paths.append(wavs->value(name));
        SpeechRecognitionPlugin::setRecordingsForTesting(paths);
        NativePlugins::registerAll(&engine);
    }

    QVariant call(const QString &method, const QVariant &arguments = {})
    {
        return awaitTask(channel.invoke(method, arguments));
    }
    // With `quantities` false the numbers and units are left out altogether, and such a step takes
    // phrases only.
    bool setGrammar(const QStringList &phrases, bool quantities)
    {
        QVariantMap grammar{{"phrases", phrases}};
        if (quantities) {
            grammar.insert("numbers", numbers);
            grammar.insert("units", units);
        }
        return call("setGrammar", grammar).toBool();
    }
    // The locale is sent as null. Partial results are asked for, so unfinished words may arrive
    // too, and outcome() has to pass over them.
    bool listen() { return call("listen", QVariantMap{{"localeId", QVariant()}, {"partialResults", true}}).toBool(); }

    // The final words, or the error, that ended the session.
    QString outcome()
    {
        // The first error or final result since `heard` was last cleared wins. Empty means that
        // neither has come yet, which is what the tests poll on; a final result without words
        // would look the same.
        for (const Heard &h : heard) {
            if (h.method == "notifyError")
                return "error: " + h.argument.toString();
            if (h.method == "textRecognition") {
                // The result arrives as JSON text. Text that doesn't parse gives an empty object,
                // which counts as not final.
                const QJsonObject result = QJsonDocument::fromJson(h.argument.toString().toUtf8()).object();
                if (result.value("finalResult").toBool())
                    return result.value("recognizedWords").toString();
            }
        }
        return {};
    }
    // Statuses in order of arrival, repeats included, so tests can check the first one or the
    // whole sequence.
    QStringList statuses() const
    {
        QStringList seen;
        for (const Heard &h : heard)
            if (h.method == "notifyStatus")
                seen.append(h.argument.toString());
        return seen;
    }

    static inline QTemporaryDir *folder = nullptr;
    static inline QHash<QString, QString> *wavs = nullptr;
    // The order matters: the engine takes the view's address and the channel takes the engine's
    // messenger. Members are destroyed in reverse, so each goes before what it uses.
    EngineView view;
    Engine engine{EngineProject{}, &view};
    MethodChannel channel{engine.appMessenger(), QString::fromLatin1(SpeechRecognitionPlugin::kChannel)};
    QList<Heard> heard;
};

} // namespace

TEST_F(SpeechChannel, HearsANameAQuantityInDigitsAndACommand)
{
    // The recordings are in the order of the steps below, one for each listen().
    useRecordings({"customer", "quantity", "command"});
    ASSERT_TRUE(call("initialize", QVariantMap{{"debugLogging", false}}).toBool());
    EXPECT_EQ(call("locales").toStringList(), QStringList{"en-US:English (United States)"});

    const QStringList customers{"Green Valley Stores", "Sharma Traders", "Raju Patil"};
    // The third step keeps the quantities of the second, so a command must still be recognised
    // where numbers are allowed too. Expected words are in lower case although the phrases are
    // not.
    const struct {
        QStringList phrases;
        bool quantities;
        QString words;
    } steps[] = {
        {customers + commands, false, "green valley stores"},
        {QStringList{"Basmati Rice", "Toor Dal"} + commands, true, "3.5 kg"},
        {QStringList{"Basmati Rice", "Toor Dal"} + commands, true, "review invoice"},
    };
    for (const auto &step : steps) {
        // Without this, outcome() would at once return the answer of the step before.
        heard.clear();
        ASSERT_TRUE(setGrammar(step.phrases, step.quantities));
        ASSERT_TRUE(listen());
        WAIT_UNTIL(!outcome().isEmpty(), 20000);
        EXPECT_EQ(outcome(), step.words);
        // The final words may come before the session has closed, so wait for "done" before the
        // next step starts another.
        WAIT_UNTIL(statuses().contains("done"), 5000);
        EXPECT_EQ(statuses().first(), "listening");
    }
}

// Noise soaks up a hissing word ("finish") unless the sound's level is known from the start.
TEST_F(SpeechChannel, HearsNamesSpokenInNoise)
{
    useRecordings({"customerInNoise", "itemInNoise"});
    ASSERT_TRUE(call("initialize", QVariantMap{{"debugLogging", false}}).toBool());
    // "finish" is on offer in both steps as the wrong answer that noise could lead to.
    const struct {
        QStringList phrases;
        QString words;
    } steps[] = {
        {QStringList{"Green Valley Stores", "Sharma Traders", "Raju Patil", "finish"} + commands, "green valley stores"},
        {QStringList{"Basmati Rice", "Washing Powder", "Tea Powder", "finish"} + commands, "washing powder"},
    };
    for (const auto &step : steps) {
        heard.clear();
        ASSERT_TRUE(setGrammar(step.phrases, false));
        ASSERT_TRUE(listen());
        WAIT_UNTIL(!outcome().isEmpty(), 20000);
        EXPECT_EQ(outcome(), step.words);
    }
}

TEST_F(SpeechChannel, SpeechOutsideTheStepAndSilenceAreNotTakenForAName)
{
    useRecordings({"outside", "nearName", "silence"});
    ASSERT_TRUE(call("initialize", QVariantMap{{"debugLogging", false}}).toBool());
    // Set once for all the sessions below, so the grammar has to outlast the end of a session.
    ASSERT_TRUE(setGrammar(QStringList{"Green Valley Stores", "Sharma Traders", "Anand Kirana"} + commands, false));
    // One expected error for each recording: words outside the grammar give no match, while
    // silence runs into the speech timeout.
    for (const QString expected : {"error: error_no_match", "error: error_no_match", "error: error_speech_timeout"}) {
        heard.clear();
        ASSERT_TRUE(listen());
        WAIT_UNTIL(!outcome().isEmpty(), 20000);
        EXPECT_EQ(outcome(), expected);
        WAIT_UNTIL(statuses().contains("notListening"), 5000);
    }
    // Past the last recording there is no sound to start from.
    heard.clear();
    // A fourth listen() with three recordings. The error is read without waiting, so it has to
    // arrive before the call's own answer.
    EXPECT_FALSE(listen());
    EXPECT_EQ(outcome(), "error: error_audio_error");
}

TEST_F(SpeechChannel, CancelEndsListeningWithoutAnAnswer)
{
    useRecordings({"long"});
    ASSERT_TRUE(call("initialize", QVariantMap{{"debugLogging", false}}).toBool());
    ASSERT_TRUE(setGrammar({"Green Valley Stores"}, false));
    ASSERT_TRUE(listen());
    // Cancelled straight after listening starts. The statuses are checked without waiting, so
    // "notListening" must be sent before the cancel is answered.
    call("cancel");
    EXPECT_EQ(statuses(), (QStringList{"listening", "notListening"}));
    settleEvents();
    // A stop after a cancel must bring neither late words nor a "done".
    call("stop");   // nothing left to stop
    EXPECT_EQ(outcome(), QString());
    EXPECT_FALSE(statuses().contains("done"));
}

TEST_F(SpeechChannel, WithoutALanguageModelItIsNotReady)
{
    QTemporaryDir empty;
    // Set before the plugins are registered and initialised, so that the empty folder is the one
    // searched for models.
    qputenv("ZENTU_SPEECH_MODELS", empty.path().toUtf8());
    useRecordings({"customer"});
    EXPECT_FALSE(call("initialize", QVariantMap{{"debugLogging", false}}).toBool());
    EXPECT_TRUE(call("locales").toStringList().isEmpty());
    // A recording is ready here, so the refusal comes from the missing model and not from missing
    // sound.
    EXPECT_FALSE(listen());
}
