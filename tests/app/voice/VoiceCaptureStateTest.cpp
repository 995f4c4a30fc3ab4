// Voice capture's state against a recogniser played by the test over the real channel: the
// flow from customer to items and quantities, the commands, the listening session, the
// language fallback and the teardown.
#include "AwaitTask.h"
#include "WidgetTest.h"
#include "engine/Engine.h"
#include "engine/EngineView.h"
#include "engine/MethodChannel.h"
#include "services/voice/SpeechRecognizer.h"
#include "services/voice/VoiceCaptureState.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// The id is what the tests compare in match lists and drafts, so keep it unique within a test. The
// phone stays empty unless a case gives one.
Customer customer(qint64 id, const QString &name, const QString &phone = {})
{
    Customer made;
    made.id = id;
    made.name = name;
    made.phone = phone;
    return made;
}

// SKU and category are empty by default, so an item such as Sugar can be found by name alone. The
// unit is kg for every item, whatever it is.
Item item(qint64 id, const QString &name, const QString &sku = {}, const QString &category = {})
{
    Item made;
    made.id = id;
    made.name = name;
    made.sku = sku;
    made.category = category;
    made.unitOfMeasure = QStringLiteral("kg");
    return made;
}

// The native side of the speech channel: records what the app sends and answers as told.
struct FakeRecognizer {
    // The handler captures this, so the recogniser must stay at one address for as long as the
    // channel can call it. It is installed in the constructor body, after the answers below have
    // received their defaults.
    explicit FakeRecognizer(Engine &engine)
        : channel(engine.nativeMessenger(), QString::fromLatin1(SpeechRecognizer::channelName))
    {
        // The answers are read from the fields when a call arrives, not when the handler is
        // installed. A test can therefore change available, locales or listens after construction,
        // as long as it does so before the call that asks for them.
        channel.setMethodCallHandler([this](const MethodCall &call, MethodResult result) {
            // Method and arguments are appended together, for each call, so the same index in both
            // lists belongs to one call.
            calls.append(call.method);
            arguments.append(call.arguments);
            // Every method not named in this chain, stop and cancel among them, gets an empty
            // success, so the state is never left waiting for a reply.
            if (call.method == QLatin1String("initialize"))
                result.success(available);
            else if (call.method == QLatin1String("locales"))
                result.success(locales);
            else if (call.method == QLatin1String("listen"))
                result.success(listens);
            else if (call.method == QLatin1String("setGrammar"))
                result.success(true);
            else
                result.success();
        });
    }

    // Waits until the app side has answered, so a test can check the state straight afterwards.
    // What the state goes on to do after answering is not covered, which is why some checks use
    // WAIT_EQ. If no handler takes the call, the failure comes out of here as an exception.
    void callBack(const QString &method, const QVariant &argument)
    {
        awaitTask(channel.invoke(method, argument));
    }
    // The result travels as JSON text inside a string, not as a map. It carries no confidence, and
    // the walk through the steps shows that such a final answer is taken like a sure one. With
    // final set to false the words are only a partial guess.
    void hear(const QString &words, bool final = true)
    {
        const QJsonObject result{{"recognizedWords", words}, {"finalResult", final}};
        callBack(QStringLiteral("textRecognition"), QString::fromUtf8(QJsonDocument(result).toJson()));
    }
    // A final answer the recogniser is this sure of, with what else it may have heard.
    void hearUnsure(const QString &words, double confidence, const QStringList &alternatives = {})
    {
        // The score decides how the answer is treated: tests pass 0.4 or 0.5 for a doubtful
        // answer, and 0.99 to show that the same path accepts a sure one.
        const QJsonObject result{{"recognizedWords", words},
                                 {"finalResult", true},
                                 {"confidence", confidence},
                                 {"alternatives", QJsonArray::fromStringList(alternatives)}};
        callBack(QStringLiteral("textRecognition"), QString::fromUtf8(QJsonDocument(result).toJson()));
    }
    // Note calls.size() before an action and pass it here to get only the calls that the action
    // caused, in order.
    QStringList callsSince(qsizetype start) const { return calls.mid(start); }

    MethodChannel channel;
    bool available = true;
    bool listens = true;
    // Each entry is an id, a colon and a display name. With this single default there is no second
    // language to fall back to, so tests of the fallback must replace the list before prepare().
    QVariantList locales{QStringLiteral("en-US:English (United States)")};
    QStringList calls;
    QVariantList arguments;
};

class VoiceCapture : public ::testing::Test {
protected:
    // The fixture's members, the state included, are built before the engine runs its entry
    // routine. A failed ASSERT here keeps the test body from running against an engine that did
    // not start.
    void SetUp() override { ASSERT_TRUE(engine.runEntryRoutine([](EngineContext *) { return 0; })); }

    void prepare()
    {
        // Two names share the word Sharma, so saying only "sharma" is ambiguous, while each full
        // name still picks out one customer.
        const QList<Customer> customers{customer(1, "Green Valley Stores", "98450 12345"),
                                        customer(2, "Sharma Traders"), customer(3, "Raju Patil"),
                                        customer(4, "Sharma Stores")};
        QList<Item> items{item(10, "Basmati Rice", "BR-5", "Grains"), item(11, "Toor Dal", "", "Pulses"),
                          item(12, "Sugar"), item(13, "Sunflower Oil", "OIL-1", "Oils")};
        awaitTask(state->prepare(customers, items));
    }
    // Taps the orb, as the user does before speaking.
    void listen() { awaitTask(state->toggleListening()); }
    // Each utterance gets its own listening session. That matters because the same words repeated
    // within one session are taken only once.
    void say(const QString &words)
    {
        listen();
        recognizer.hear(words);
    }

    // Declaration order matters: the engine is given a pointer to the view, and the recogniser
    // needs the engine's messenger. Destruction runs in reverse, so the state goes first, while
    // the channel and engine it talks to still exist.
    EngineView view;
    Engine engine{EngineProject{}, &view};
    FakeRecognizer recognizer{engine};
    // Held by pointer so that a test can destroy the state early and then see what a late callback
    // does.
    std::unique_ptr<VoiceCaptureState> state = std::make_unique<VoiceCaptureState>();
};

} // namespace

TEST(VoiceLocales, CandidatesPutEnglishFirstAndKeepTheRecognisersOrder)
{
    // Only one English entry moves to the front, en-US before en-IN; the rest keep their order, so
    // hi-IN, en-IN, en-US becomes en-US, hi-IN, en-IN. Entries with a blank id are dropped, a
    // repeated id counts once, and an entry without a colon is taken as an id. An empty list gives
    // one nullopt rather than no candidate.
    const struct {
        QStringList listed;
        QList<SpeechRecognizer::Locale> expected;
    } cases[] = {
        {{"hi-IN:Hindi", "en-IN:English (India)", "en-US:English (United States)"}, {"en-US", "hi-IN", "en-IN"}},
        {{"hi-IN:Hindi", "en-IN:English (India)"}, {"en-IN", "hi-IN"}},
        {{"hi-IN:Hindi"}, {"hi-IN"}},
        {{}, {std::nullopt}},
        {{"", " : blank", "hi-IN:Hindi", "hi-IN:Hindi again", "mr-IN"}, {"hi-IN", "mr-IN"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SpeechRecognizer::candidatesFrom(QVariant(c.listed).toList()), c.expected)
            << c.listed.join(", ").toStdString();
}

TEST_F(VoiceCapture, SpeaksACustomerItemsAndQuantitiesIntoADraft)
{
    prepare();
    EXPECT_FALSE(state->loading());
    EXPECT_EQ(state->hint(), "Click the mic and speak — start with the customer name.");

    // The rows form one conversation, and each depends on the state left by those before it.
    // Refused answers, such as "5 kg" at the item step, leave the step where it was. Rows cannot
    // be reordered or removed without reworking the draft checks after the loop.
    const struct {
        QString said;
        VoiceCaptureStep step;
        QString hint;
    } walk[] = {
        {"green valley stores", VoiceCaptureStep::item, "Customer set. Now say the item name."},
        {"5 kg", VoiceCaptureStep::item, "That sounded like a quantity. Please say the product name only."},
        {"green valley stores", VoiceCaptureStep::item, "Customer already set. Now say the product name only."},
        {"basmati rice", VoiceCaptureStep::quantity, "Item set. Click the mic and say the quantity."},
        {"2", VoiceCaptureStep::item, "Item added. Click the mic for the next item or review below."},
        {"basmati rice", VoiceCaptureStep::quantity, "Item set. Click the mic and say the quantity."},
        {"two", VoiceCaptureStep::item, "Item added. Click the mic for the next item or review below."},
        {"toor dal", VoiceCaptureStep::quantity, "Item set. Click the mic and say the quantity."},
        // Nothing is 0 of something: the words are tried as a name, which matches nothing.
        {"0", VoiceCaptureStep::quantity, "Could not understand the quantity. Click the mic and try again."},
        {"3.5 kg", VoiceCaptureStep::item, "Item added. Click the mic for the next item or review below."},
        {"sugar", VoiceCaptureStep::quantity, "Item set. Click the mic and say the quantity."},
        {"sunflower oil", VoiceCaptureStep::confirmItem, "That sounded like another product. Confirm the item below."},
    };
    for (const auto &step : walk) {
        say(step.said);
        // Each row's hint differs from that of the row before, so the wait cannot be satisfied by
        // a hint left over from the previous row. Keep that true when adding rows.
        WAIT_EQ(state->hint(), step.hint, 5000);
        EXPECT_EQ(state->step(), step.step) << step.said.toStdString();
    }
    ASSERT_TRUE(state->draft().customer);
    EXPECT_EQ(state->draft().customer->id, 1);
    ASSERT_EQ(state->draft().lines.size(), 2);
    EXPECT_EQ(state->draft().lines[0].item.name, "Basmati Rice");
    // Basmati Rice was said twice, with "2" and then "two". Both go into one line, 2 + 2 = 4,
    // instead of making a second line for the same item.
    EXPECT_DOUBLE_EQ(state->draft().lines[0].quantity, 4);
    EXPECT_EQ(state->draft().lines[1].item.name, "Toor Dal");
    EXPECT_DOUBLE_EQ(state->draft().lines[1].quantity, 3.5);
    // Sugar was waiting for its quantity when another product was named. It is dropped without
    // reaching the draft, which is why there are two lines and not three.
    EXPECT_FALSE(state->pendingItem());
    EXPECT_EQ(state->itemMatches().first().value.name, "Sunflower Oil");

    // The list's choice goes on to the quantity; "remove last item" there drops it and the last
    // line but keeps the step.
    awaitTask(state->selectItem(state->itemMatches().first().value));
    EXPECT_EQ(state->step(), VoiceCaptureStep::quantity);
    say("remove last item");
    WAIT_EQ(state->hint(), QString("Last item removed. Say the next product name."), 5000);
    EXPECT_EQ(state->step(), VoiceCaptureStep::quantity);
    EXPECT_FALSE(state->pendingItem());
    EXPECT_EQ(state->draft().lines.size(), 1);

    // Stays empty until the signal delivers a draft, so it serves both as the thing to wait for
    // and as the result to check.
    std::optional<VoiceInvoiceDraft> closedWith;
    QObject::connect(state.get(), &VoiceCaptureState::closeRequested,
                     [&](const std::optional<VoiceInvoiceDraft> &draft) { closedWith = draft; });
    say("review invoice");
    WAIT_UNTIL(closedWith, 5000);
    EXPECT_EQ(closedWith->lines.size(), 1);
    // Only the last two calls are compared, because every earlier session added calls of its own.
    // Stop has to come before cancel.
    EXPECT_EQ(recognizer.calls.mid(recognizer.calls.size() - 2), (QStringList{"stop", "cancel"}));
}

// What the recogniser is unsure of is shown with its runners-up and waits for a click; a sure
// answer still goes straight in.
TEST_F(VoiceCapture, UnsureAnswersAreOfferedAndNeverTaken)
{
    prepare();
    // Keeps the order of the matches, so comparing the ids checks the ranking as well as the
    // content.
    const auto ids = [](const auto &matches) {
        QList<qint64> found;
        for (const auto &match : matches)
            found.append(*match.value.id);
        return found;
    };
    listen();
    // The recogniser's own answer, id 3, comes first and the runner-up, id 2, after it. Raju Patil
    // appears again among the alternatives but is offered once.
    recognizer.hearUnsure("Raju Patil", 0.4, {"Sharma Traders", "Raju Patil"});
    EXPECT_EQ(state->step(), VoiceCaptureStep::confirmCustomer);
    EXPECT_FALSE(state->draft().customer);
    EXPECT_EQ(ids(state->customerMatches()), (QList<qint64>{3, 2}));
    EXPECT_EQ(state->hint(), "Not sure I heard that right — click the right customer below.");
    listen();
    // The user may speak again instead of clicking. The same name at 0.99 is taken directly from
    // the confirmation step and moves the flow on to the item.
    recognizer.hearUnsure("Raju Patil", 0.99);
    WAIT_EQ(state->step(), VoiceCaptureStep::item, 5000);
    EXPECT_EQ(state->draft().customer->id, 3);

    listen();
    recognizer.hearUnsure("Toor Dal", 0.4, {"Sugar"});
    EXPECT_EQ(state->step(), VoiceCaptureStep::confirmItem);
    EXPECT_EQ(ids(state->itemMatches()), (QList<qint64>{11, 12}));
    EXPECT_FALSE(state->pendingItem());
    awaitTask(state->selectItem(state->itemMatches().first().value));

    // Five or nine: neither goes into the draft until one is clicked.
    listen();
    // An unsure quantity has no confirmation step of its own: the step remains quantity and the
    // candidates are put in quantityChoices, the heard value first.
    recognizer.hearUnsure("5", 0.4, {"9"});
    EXPECT_EQ(state->step(), VoiceCaptureStep::quantity);
    EXPECT_EQ(state->quantityChoices(), (QList<double>{5, 9}));
    EXPECT_TRUE(state->draft().lines.isEmpty());
    state->chooseQuantity(state->quantityChoices().at(0));
    EXPECT_EQ(state->step(), VoiceCaptureStep::item);
    ASSERT_EQ(state->draft().lines.size(), 1);
    EXPECT_DOUBLE_EQ(state->draft().lines[0].quantity, 5);
    EXPECT_TRUE(state->quantityChoices().isEmpty());

    // Finishing or clearing on a doubt waits for a yes.
    std::optional<VoiceInvoiceDraft> closedWith;
    QObject::connect(state.get(), &VoiceCaptureState::closeRequested,
                     [&](const std::optional<VoiceInvoiceDraft> &draft) { closedWith = draft; });
    listen();
    // The command is parked in pendingCommand and nothing is carried out. Dismissing it clears
    // only that, so the line already in the draft survives.
    recognizer.hearUnsure("start over", 0.5);
    EXPECT_EQ(state->pendingCommand(), VoiceCommand::startOver);
    EXPECT_EQ(state->hint(), "Did you say \u201Cstart over\u201D? Click Yes to do it, or No to carry on.");
    state->dismissPendingCommand();
    EXPECT_FALSE(state->pendingCommand());
    EXPECT_EQ(state->draft().lines.size(), 1);
    listen();
    recognizer.hearUnsure("finish", 0.5);
    EXPECT_EQ(state->pendingCommand(), VoiceCommand::done);
    // Closing would be reported by a signal that may come later than the callback. Without letting
    // events settle first, the check below could pass merely because the close had not happened
    // yet.
    settleEvents();
    EXPECT_FALSE(closedWith);
    state->confirmPendingCommand();
    WAIT_UNTIL(closedWith, 5000);
    EXPECT_EQ(closedWith->lines.size(), 1);
}

// Speech the recogniser refused leaves no guess standing as if it had been heard, and the hint
// says what to do; at the item step the item picker opens.
TEST_F(VoiceCapture, NotUnderstoodSaysWhatToDoNext)
{
    prepare();
    listen();
    recognizer.hear("raju patil", false);
    EXPECT_EQ(state->liveTranscript(), "raju patil");
    // Only one language is configured here, so the error cannot be met by switching language and
    // the hint for the current step is shown instead.
    recognizer.callBack("notifyError", "error_no_match");
    EXPECT_EQ(state->liveTranscript(), "");
    EXPECT_FALSE(state->draft().customer);
    EXPECT_EQ(state->step(), VoiceCaptureStep::customer);
    EXPECT_EQ(state->hint(),
              "Did not understand that as a customer name. Click the mic and say it again, or skip the customer.");

    awaitTask(state->skipCustomer());
    listen();
    // The partial word names a product exactly, yet the refusal that follows means it must be
    // neither selected nor carried into the search box.
    recognizer.hear("sugar", false);
    recognizer.callBack("notifyError", "error_no_match");
    EXPECT_EQ(state->liveTranscript(), "");
    EXPECT_TRUE(state->manualPickerOpen());
    EXPECT_EQ(state->searchText(), "");
    // An empty search lists everything up to the limit of eight; with four items that is the whole
    // list.
    EXPECT_EQ(state->manualResults().size(), state->items().size());
    EXPECT_EQ(state->hint(),
              "That is not a product on the list. Search for it below, or click the mic and say its name again.");

    awaitTask(state->selectItem(state->items().first()));
    listen();
    // The chosen item has to survive the error, so that the user repeats only the quantity.
    recognizer.callBack("notifyError", "error_no_match");
    EXPECT_EQ(state->step(), VoiceCaptureStep::quantity);
    EXPECT_TRUE(state->pendingItem());
    EXPECT_EQ(state->hint(),
              "Did not understand the quantity. Click the mic and say it again — like \u201Ctwo\u201D or \u201Cfive kg\u201D.");
}

TEST_F(VoiceCapture, CommandsInEveryStepAndWeakMatchesOffered)
{
    prepare();
    // Commands are recognised at the customer step too. Both of these find an empty draft, so each
    // only explains itself in the hint.
    say("done");
    EXPECT_EQ(state->hint(), "Add at least one item before reviewing the invoice.");
    say("remove last item");
    EXPECT_EQ(state->hint(), "There is no item to remove yet.");

    say("sharma");
    EXPECT_EQ(state->step(), VoiceCaptureStep::confirmCustomer);
    EXPECT_EQ(state->hint(), "I found a few matches — click the right one.");
    EXPECT_EQ(state->customerMatches().size(), 2);
    // A new answer replaces the earlier suggestions, so the two Sharma customers must not remain
    // clickable after words that match nobody.
    say("nobody at all");
    EXPECT_EQ(state->hint(), "No customer matched. Try again or skip to add later.");
    EXPECT_TRUE(state->customerMatches().isEmpty());

    say("skip customer");
    EXPECT_EQ(state->step(), VoiceCaptureStep::item);
    EXPECT_EQ(state->hint(), "Customer skipped. Now say the product name.");
    EXPECT_FALSE(state->draft().customer);

    // The unmatched words become the picker's search text, so the result list starts out empty
    // until the user edits the search.
    say("zzz qqq");
    EXPECT_EQ(state->hint(), "No item matched. Try again or pick manually below.");
    EXPECT_TRUE(state->manualPickerOpen());
    EXPECT_EQ(state->searchText(), "zzz qqq");
    EXPECT_TRUE(state->manualResults().isEmpty());

    // No item is pending here, so the command leads to the picker rather than back from a
    // quantity.
    say("change item");
    WAIT_EQ(state->hint(), QString("Search and select the correct item."), 5000);
    EXPECT_TRUE(state->manualPickerOpen());

    // Starting over also has to undo what the earlier lines left behind: the skipped customer
    // step, the open picker and the last transcript.
    say("start over");
    WAIT_EQ(state->hint(), QString("Click the mic and say the customer name."), 5000);
    EXPECT_EQ(state->step(), VoiceCaptureStep::customer);
    EXPECT_FALSE(state->manualPickerOpen());
    EXPECT_TRUE(state->lastTranscript().isEmpty());
}

TEST_F(VoiceCapture, TwoItemsOfOneNameAreOfferedNotTaken)
{
    // "tea" equals two names completely, so an exact match is not enough to take an item; it must
    // also be the only one. The customer step is skipped because the customer list is empty.
    QList<Item> items{item(20, "Tea"), item(21, "Tea"), item(22, "Coffee")};
    awaitTask(state->prepare({}, items));
    awaitTask(state->skipCustomer());
    say("tea");
    EXPECT_EQ(state->step(), VoiceCaptureStep::confirmItem);
    EXPECT_EQ(state->itemMatches().size(), 2);
    EXPECT_EQ(state->hint(), "Pick the correct item from the suggestions.");
}

TEST_F(VoiceCapture, TheSameWordsTwiceInOneSessionAreTakenOnce)
{
    prepare();
    awaitTask(state->skipCustomer());
    say("sugar");
    WAIT_EQ(state->step(), VoiceCaptureStep::quantity, 5000);
    listen();
    recognizer.hear("2");
    // This repeat arrives in the same session and is ignored, so the quantity stays 2.
    recognizer.hear("2");
    EXPECT_DOUBLE_EQ(state->draft().lines.value(0).quantity, 2);
    say("sugar");
    WAIT_EQ(state->step(), VoiceCaptureStep::quantity, 5000);
    // The same word in a new session counts again, 2 + 2 = 4, so the memory of what was heard must
    // not outlast its session. Reading with value(0) gives a default line if the draft is empty,
    // so the check fails instead of going out of range.
    say("2");
    EXPECT_DOUBLE_EQ(state->draft().lines.value(0).quantity, 4);

    // Partial words show and start nothing; a final result without words ends listening.
    listen();
    recognizer.hear("basm", false);
    EXPECT_EQ(state->liveTranscript(), "basm");
    EXPECT_TRUE(state->listening());
    recognizer.hear("", true);
    EXPECT_FALSE(state->listening());
    EXPECT_EQ(state->step(), VoiceCaptureStep::item);
}

TEST_F(VoiceCapture, ManualSearchTakesTheFirstEightByNameSkuOrCategory)
{
    // Ten items are two more than the limit, so the counts of 8 show the cut. Only the first three
    // are Spices, which gives ids 100 to 102 for that query.
    QList<Item> items;
    for (int i = 0; i < 10; ++i)
        items.append(item(100 + i, QString("Item %1").arg(i), QString("SKU-%1").arg(i), i < 3 ? "Spices" : "Misc"));
    awaitTask(state->prepare({}, items));
    const auto ids = [&](const QString &query) {
        QList<qint64> found;
        for (const Item &one : state->filterManualItems(query))
            found.append(*one.id);
        return found;
    };
    EXPECT_EQ(ids("").size(), 8);
    // The spaces around the query are trimmed and case is ignored; otherwise " item " would not
    // match names such as "Item 0".
    EXPECT_EQ(ids(" item ").size(), 8);
    EXPECT_EQ(ids("sku-9"), QList<qint64>{109});
    EXPECT_EQ(ids("SPICES"), (QList<qint64>{100, 101, 102}));
    EXPECT_TRUE(ids("nothing").isEmpty());
}

TEST_F(VoiceCapture, ListeningStartsCleanAndFallsBackThroughLanguages)
{
    // Must be set before prepare(), which asks for the languages. The candidates become en-IN and
    // then hi-IN, leaving exactly one language to fall back to.
    recognizer.locales = {"hi-IN:Hindi", "en-IN:English (India)"};
    prepare();
    EXPECT_EQ(state->currentLocale(), SpeechRecognizer::Locale("en-IN"));

    const qsizetype before = recognizer.calls.size();
    listen();
    // An older session is cancelled and the grammar is set before listening begins. The last
    // recorded arguments therefore belong to listen, which the next check relies on.
    EXPECT_EQ(recognizer.callsSince(before), (QStringList{"cancel", "setGrammar", "listen"}));
    EXPECT_EQ(recognizer.arguments.last().toMap().value("localeId").toString(), "en-IN");
    EXPECT_TRUE(state->listening());
    EXPECT_TRUE(state->active());
    recognizer.callBack("soundLevelChange", 7.5);
    EXPECT_DOUBLE_EQ(state->soundLevel(), 7.5);

    recognizer.callBack("notifyError", "error_no_match");
    EXPECT_EQ(state->hint(), "Voice not captured clearly. Switched the listening language — try again.");
    EXPECT_EQ(state->currentLocale(), SpeechRecognizer::Locale("hi-IN"));
    EXPECT_FALSE(state->listening());
    EXPECT_DOUBLE_EQ(state->soundLevel(), 0);
    // hi-IN is the last candidate, so a second miss does not wrap round to en-IN; the hint asks
    // the user to speak closer instead.
    recognizer.callBack("notifyError", "error_speech_timeout");
    EXPECT_EQ(state->hint(), "Voice not captured clearly. Click the mic and speak a little closer.");
    EXPECT_EQ(state->currentLocale(), SpeechRecognizer::Locale("hi-IN"));

    // A permission error has nothing to do with the language, so it is shown as an error and
    // causes no switch.
    recognizer.callBack("notifyError", "error_permission");
    EXPECT_EQ(state->errorText(), std::optional<QString>("error_permission"));
    EXPECT_EQ(state->currentLocale(), SpeechRecognizer::Locale("hi-IN"));

    // Status words are compared without regard to surrounding spaces or case, and they alone can
    // turn listening on or off, without a tap.
    recognizer.callBack("notifyStatus", " Listening ");
    EXPECT_TRUE(state->listening() && state->active());
    recognizer.callBack("notifyStatus", "done");
    EXPECT_FALSE(state->listening() || state->active());

    // Here the call itself succeeds but the answer is false, so the state must not treat a reply
    // as proof that listening began.
    recognizer.listens = false;
    listen();
    EXPECT_EQ(state->errorText(), std::optional<QString>("Could not start listening. Please try again."));
    EXPECT_FALSE(state->listening());
}

TEST_F(VoiceCapture, WithoutARecogniserManualChoicesStillBuildADraft)
{
    recognizer.available = false;
    prepare();
    EXPECT_FALSE(state->speechAvailable());
    EXPECT_EQ(state->hint(), "Microphone or speech recognition is unavailable on this device.");
    EXPECT_EQ(state->errorText(), std::optional<QString>("Microphone or speech recognition is not available."));
    const qsizetype before = recognizer.calls.size();
    // The tap is refused inside the state: the error changes, and the empty call list shows that
    // nothing was sent to the recogniser.
    listen();
    EXPECT_EQ(state->errorText(), std::optional<QString>("Speech recognition is not ready on this device."));
    EXPECT_EQ(recognizer.callsSince(before), QStringList());

    awaitTask(state->selectCustomer(state->customers().at(2)));
    // The search text is stored trimmed, and only Sunflower Oil matches it.
    awaitTask(state->openManualItemPicker("  oil "));
    EXPECT_EQ(state->searchText(), "oil");
    ASSERT_EQ(state->manualResults().size(), 1);
    awaitTask(state->selectItem(state->manualResults().first()));
    EXPECT_EQ(state->step(), VoiceCaptureStep::quantity);
    awaitTask(state->changePendingItem());
    EXPECT_EQ(state->step(), VoiceCaptureStep::item);
    EXPECT_EQ(state->hint(), "Say the correct product name.");
}

TEST_F(VoiceCapture, ClosingWhileListeningStopsThenCancelsAndNoCallbackReachesAClosedState)
{
    prepare();
    listen();
    // Counted after listening has started, so that only the calls made by closing are compared.
    const qsizetype before = recognizer.calls.size();
    awaitTask(state->endCapture(std::nullopt));
    EXPECT_EQ(recognizer.callsSince(before), (QStringList{"stop", "cancel"}));
    EXPECT_FALSE(state->listening());

    state.reset();
    EXPECT_TRUE(waitUntil([&] { return recognizer.calls.last() == "cancel"; }, 5000));
    // The handler went with the state: a late callback is not served.
    EXPECT_THROW(recognizer.hear("green valley stores"), std::exception);
}

TEST_F(VoiceCapture, NoRecogniserAtAllAnswersNotAvailable)
{
    // Setting an empty handler under the same channel name removes the fake's handler, so calls
    // find no one to answer. It must happen before prepare(), which then has to end with speech
    // unavailable and a single unnamed language rather than fail.
    MethodChannel(engine.nativeMessenger(), QString::fromLatin1(SpeechRecognizer::channelName))
        .setMethodCallHandler({});
    prepare();
    EXPECT_FALSE(state->speechAvailable());
    EXPECT_EQ(state->localeCandidates(), QList<SpeechRecognizer::Locale>{std::nullopt});
}
