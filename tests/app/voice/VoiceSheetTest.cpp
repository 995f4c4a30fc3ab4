// The voice capture sheet as a person uses it: opened from the dashboard's action, the orb
// tapped before each phrase, speech made at test time and heard by the real recogniser, and
// the draft handed to the invoice editor.
#include "AwaitTask.h"
#include "items/ItemsTestWorld.h"
#include "NativePlugins.h"
#include "SpeechRecognitionPlugin.h"
#include "SpokenWav.h"
#include "WidgetTest.h"
#include "engine/Engine.h"
#include "engine/EngineView.h"
#include "screens/invoices/CreateInvoiceScreen.h"
#include "screens/voice/VoiceInvoiceCaptureSheet.h"
#include "screens/voice/VoiceToInvoice.h"
#include "services/parties/CustomerService.h"
#include "services/voice/VoiceCaptureState.h"
#include "widgets/Navigator.h"
#include "widgets/NavigatorHost.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Members are built in this order and destroyed in reverse, so the view exists before the engine
// receives its address and is still there when the engine goes. The temporary folder with the
// recordings is removed first of these.
struct VoiceWorld : ItemsTestWorld {
    EngineView view;
    Engine engine{EngineProject{}, &view};
    NavigatorHost host;
    QTemporaryDir folder;

    VoiceWorld()
    {
        host.resize(900, 1000);
        host.show();
    }
    // The recordings are set through a static function and would outlive this world, so they are
    // cleared before the next test can hear them.
    ~VoiceWorld() { SpeechRecognitionPlugin::setRecordingsForTesting({}); }

    // Waits until the customer is stored, so a sheet opened afterwards can load it. All customers
    // share one phone number, which leaves the name to tell them apart.
    void addCustomer(const QString &name)
    {
        Customer customer;
        customer.name = name;
        customer.phone = QStringLiteral("98450 12345");
        awaitTask(CustomerService::addCustomer(customer));
    }
    // The phrases the microphone will hear, one per tap of the orb.
    QStringList recordings(const QStringList &phrases)
    {
        // Files are named by position, "0", "1" and so on, and the paths keep the order of the
        // phrases. A path is empty when speech could not be made, which the caller has to check.
        QStringList paths;
        for (const QString &phrase : phrases)
            paths.append(SpokenWav::say(folder.path(), QString::number(paths.size()), phrase));
        return paths;
    }
    // Searches the whole top-level window and returns null while no sheet is open, so it also
    // serves to wait for the sheet to appear or go.
    VoiceInvoiceCaptureSheet *sheet() { return host.window()->findChild<VoiceInvoiceCaptureSheet *>(); }
};

// A failed ASSERT here returns from this helper only, and the calling test carries on. The click
// goes to the centre because the area around the round button does not answer.
void tapOrb(VoiceInvoiceCaptureSheet *sheet)
{
    auto *orb = sheet->findChild<QWidget *>(QStringLiteral("voiceOrb"));
    ASSERT_TRUE(orb && orb->isVisible());
    QTest::mouseClick(orb, Qt::LeftButton, {}, orb->rect().center());
}

} // namespace

TEST(VoiceSheet, DictatedFromCustomerToReviewTheDraftReachesTheInvoiceEditor)
{
    VoiceWorld world;
    world.addCustomer(QStringLiteral("Green Valley Stores"));
    world.addCustomer(QStringLiteral("Sharma Traders"));
    world.addItem(QStringLiteral("Basmati Rice"), 50, 60, 80);
    world.addItem(QStringLiteral("Toor Dal"), 50, 90, 120);
    world.addItem(QStringLiteral("Sugar"), 50, 40, 45);

    // The first five phrases fill the draft in the loop below. The sixth is a spoken command and
    // is heard by the last tap.
    const QStringList phrases{"green valley stores", "basmati rice", "five kilo", "toor dal", "two", "review invoice"};
    const QStringList wavs = world.recordings(phrases);
    for (const QString &wav : wavs)
        ASSERT_FALSE(wav.isEmpty()) << "flite and sox make the test's speech";
    SpeechRecognitionPlugin::setRecordingsForTesting(wavs);
    // The recordings, the engine and the plugins are all in place before the sheet opens, since
    // whether speech is available is already settled when the sheet has finished loading.
    ASSERT_TRUE(world.engine.runEntryRoutine([](EngineContext *) { return 0; }));
    NativePlugins::registerAll(&world.engine);

    // Held and not awaited: the flow cannot finish until the sheet is answered, so waiting for it
    // here would keep the taps below from ever happening.
    QCoro::Task<bool> flow = VoiceToInvoice::start(&world.host);
    WAIT_UNTIL(world.sheet(), 5000);
    VoiceInvoiceCaptureSheet *sheet = world.sheet();
    VoiceCaptureState *state = sheet->state();
    WAIT_UNTIL(!state->loading(), 15000);
    ASSERT_TRUE(state->speechAvailable()) << state->errorText().value_or("").toStdString();
    auto *review = sheet->findChild<QAbstractButton *>(QStringLiteral("voiceReviewInvoice"));
    ASSERT_TRUE(review);
    // With an empty draft there is nothing to review. The same button is checked again once the
    // lines are in.
    EXPECT_FALSE(review->isEnabled());

    // A quantity the recogniser is not sure of is offered, never taken: the user clicks the one
    // they said, as they would on screen.
    const struct {
        // Row i is the state after phrase i. After "five kilo", for example, the sheet is back at
        // the item step with one line of quantity 5. The quantity is 0 where the phrase is not a
        // quantity, and is read only when choices are offered.
        VoiceCaptureStep after;
        int lines;
        double quantity;
    } expected[] = {
        {VoiceCaptureStep::item, 0, 0},     {VoiceCaptureStep::quantity, 0, 0}, {VoiceCaptureStep::item, 1, 5},
        {VoiceCaptureStep::quantity, 1, 0}, {VoiceCaptureStep::item, 2, 2},
    };
    for (int i = 0; i < 5; ++i) {
        tapOrb(sheet);
        // Waiting for listening to start tells a microphone that never opened from a phrase that
        // was misheard, which the longer wait below covers.
        WAIT_UNTIL(state->listening(), 5000);
        // Reads the state when called, so a failure reports what the sheet holds at that moment
        // and not what it held before the phrase.
        const auto heard = [&] {
            return phrases[i].toStdString() + ": heard \"" + state->liveTranscript().toStdString() + "\", hint \""
                   + state->hint().toStdString() + "\", error \"" + state->errorText().value_or("").toStdString() + "\"";
        };
        ASSERT_TRUE(waitUntil([&] {
            // Two outcomes end the wait: the step moved on by itself, or the recogniser was unsure
            // and offers quantities to choose from.
            return !state->listening() && (state->step() == expected[i].after || !state->quantityChoices().isEmpty());
        }, 20000)) << heard();
        if (state->step() != expected[i].after) {
            // The position among the choices is also the number in the row's name. It is -1 when
            // the quantity said was not offered, and the check below stops the test then.
            const qsizetype said = state->quantityChoices().indexOf(expected[i].quantity);
            ASSERT_GE(said, 0) << heard() << ": the quantity said is not among those offered";
            auto *choices = sheet->findChild<QWidget *>(QStringLiteral("quantityChoices"));
            ASSERT_TRUE(choices);
            // Looked up inside the quantity choices, because the other match lists name their rows
            // "matchRow" too.
            auto *row = choices->findChild<QWidget *>(QStringLiteral("matchRow%1").arg(said));
            ASSERT_TRUE(row);
            QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
            ASSERT_TRUE(waitUntil([&] { return state->step() == expected[i].after; }, 5000)) << heard();
        }
        EXPECT_EQ(state->draft().lines.size(), expected[i].lines) << phrases[i].toStdString();
    }
    EXPECT_TRUE(review->isEnabled());

    // Review is asked for by voice here, not with the button. This closes the sheet, so sheet,
    // state and review must not be used after this tap.
    tapOrb(sheet);
    auto editorShown = [&] { return world.host.findChild<CreateInvoiceScreen *>() != nullptr; };
    WAIT_UNTIL(editorShown(), 20000);
    const InvoiceEditorState &editor = world.host.findChild<CreateInvoiceScreen *>()->state();
    // The editor loads the business's setup first, then takes the draft.
    WAIT_EQ(editor.billItems.size(), 2, 15000);
    EXPECT_EQ(editor.customerName, "Green Valley Stores");
    ASSERT_EQ(editor.billItems.size(), 2);
    EXPECT_EQ(editor.billItems[0].item.name, "Basmati Rice");
    EXPECT_DOUBLE_EQ(editor.billItems[0].quantity, 5);
    EXPECT_EQ(editor.billItems[1].item.name, "Toor Dal");
    EXPECT_DOUBLE_EQ(editor.billItems[1].quantity, 2);
    EXPECT_FALSE(world.sheet());
}

// On a 1280×720 window the whole mic and both bottom buttons show without scrolling, however
// much the draft holds.
TEST(VoiceSheet, FitsASmallWindowWithTheMicAndButtonsInView)
{
    VoiceWorld world;
    // Replaces the taller size set by VoiceWorld. It has to happen before the sheet opens, so that
    // the sheet is laid out in the small window from the start.
    world.host.resize(1280, 720);
    world.addCustomer(QStringLiteral("Green Valley Stores"));
    for (const char *name : {"Basmati Rice 1kg", "Toor Dal", "Sugar", "Tea Powder"})
        world.addItem(QString::fromLatin1(name), 50, 60, 80);
    ASSERT_TRUE(world.engine.runEntryRoutine([](EngineContext *) { return 0; }));
    NativePlugins::registerAll(&world.engine);

    QCoro::Task<std::optional<VoiceInvoiceDraft>> sheetClosed = VoiceInvoiceCaptureSheet::open(&world.host);
    WAIT_UNTIL(world.sheet(), 5000);
    VoiceInvoiceCaptureSheet *sheet = world.sheet();
    VoiceCaptureState *state = sheet->state();
    WAIT_UNTIL(!state->loading(), 15000);
    // The choices are made on the state directly, without speech, since only the layout is under
    // test.
    awaitTask(state->selectCustomer(state->customers().first()));
    for (const Item &item : state->items()) {
        // Each pass adds one line of quantity 2, so the four items make four lines.
        awaitTask(state->selectItem(item));
        state->chooseQuantity(2);
    }
    // Makes the sheet as full as it gets here: the summary is toggled open over four lines and one
    // more item is left waiting for its quantity.
    state->toggleSummary();
    awaitTask(state->selectItem(state->items().first()));
    settleEvents();

    // visibleRegion() leaves out what parent widgets clip, so it equals the widget's own rectangle
    // only when no edge is cut off.
    const auto wholeInView = [](QWidget *widget) {
        return widget && widget->isVisible() && widget->visibleRegion().boundingRect() == widget->rect();
    };
    for (const char *name : {"voiceOrb", "voiceStartOver", "voiceReviewInvoice"})
        EXPECT_TRUE(wholeInView(sheet->findChild<QWidget *>(QString::fromLatin1(name)))) << name;
    auto *outer = world.host.window()->findChild<QScrollArea *>(QStringLiteral("bottomSheetScroll"));
    ASSERT_TRUE(outer);
    // A scroll bar whose maximum is 0 has nowhere to go, which means the content fits the height.
    EXPECT_EQ(outer->verticalScrollBar()->maximum(), 0);
    // Saves a picture only when the variable names a folder. The result of the test does not
    // depend on it.
    if (const QString shots = qEnvironmentVariable("ZENTU_TEST_SCREENSHOTS"); !shots.isEmpty())
        world.host.window()->grab().save(shots + QStringLiteral("/voice-sheet-1280x720.png"));
    // Closes the capture without a draft, so the flow started by open() is not left waiting when
    // the world is destroyed.
    awaitTask(state->endCapture(std::nullopt));
}

// The editor opens the same sheet, and what was dictated joins the lines it has.
TEST(VoiceSheet, DictatedFromTheInvoiceEditorFillsIt)
{
    VoiceWorld world;
    world.addCustomer(QStringLiteral("Green Valley Stores"));
    world.addItem(QStringLiteral("Basmati Rice"), 50, 60, 80);
    world.addItem(QStringLiteral("Toor Dal"), 50, 90, 120);
    ASSERT_TRUE(world.engine.runEntryRoutine([](EngineContext *) { return 0; }));
    NativePlugins::registerAll(&world.engine);

    // The task of a pushed screen ends when the screen is closed, so it is held here and not
    // awaited.
    QCoro::Task<QVariant> editing = Navigator::push(new CreateInvoiceScreen(CreateInvoiceArgs{}));
    WAIT_UNTIL(world.host.findChild<CreateInvoiceScreen *>(), 5000);
    auto *editor = world.host.findChild<CreateInvoiceScreen *>();
    auto *voice = editor->findChild<QAbstractButton *>(QStringLiteral("voiceButton"));
    ASSERT_TRUE(voice);
    // click() does nothing on a disabled button, so the test has to wait until the editor has made
    // the button ready.
    WAIT_UNTIL(voice->isVisible() && voice->isEnabled(), 15000);
    voice->click();
    WAIT_UNTIL(world.sheet(), 5000);
    VoiceCaptureState *state = world.sheet()->state();
    WAIT_UNTIL(!state->loading(), 15000);
    // Both items are chosen through the state with quantity 3, which gives the editor two lines to
    // receive without any speech.
    awaitTask(state->selectCustomer(state->customers().first()));
    for (const Item &item : state->items()) {
        awaitTask(state->selectItem(item));
        state->chooseQuantity(3);
    }
    auto *review = world.sheet()->findChild<QAbstractButton *>(QStringLiteral("voiceReviewInvoice"));
    ASSERT_TRUE(review && review->isEnabled());
    // Here the button ends the capture, where the first test uses the spoken command. The sheet
    // goes first and the lines may reach the editor a little later, hence the two waits.
    review->click();
    WAIT_UNTIL(!world.sheet(), 5000);
    WAIT_EQ(editor->state().billItems.size(), 2, 5000);
    EXPECT_EQ(editor->state().customerName, "Green Valley Stores");
    for (const auto &line : editor->state().billItems)
        EXPECT_DOUBLE_EQ(line.quantity, 3) << line.item.name.toStdString();
}
