// The frame every editor stands on: its pages follow the load (and "Retry" loads again), the save
// button shows the runner's work and a second press while it runs does nothing, the guard sees
// changed fields only after the form was marked clean, and nothing reaches a closed screen.
#include "WidgetTest.h"
#include "widgets/EditorFrame.h"
#include "widgets/FormFields.h"
#include "widgets/PrimaryButton.h"
#include "widgets/ToggleSwitch.h"
#include "widgets/UnsavedChanges.h"

#include <QComboBox>
#include <QCoroSignal>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

// Something a load or an action waits on until the test lets it go.
class Gate : public QObject {
    Q_OBJECT
public:
    // Waits for the next opened() emission. An open() that comes before anything waits here is not
    // remembered, so each load or action that passes the gate needs its own open() after it has
    // started waiting.
    QCoro::Task<void> pass() { co_await qCoro(this, &Gate::opened); }
    void open() { emit opened(); }
signals:
    void opened();
};

// An editor frame on a shown 600 by 800 screen. The screen is declared before the frame because
// members are built in that order and the frame's constructor is handed screen.get().
struct Editor {
    std::unique_ptr<QWidget> screen = std::make_unique<QWidget>();
    EditorFrame *frame;
    QStringList said;
    explicit Editor(EditorFrame::Bar bar = EditorFrame::Bar::WithBack)
        : frame(new EditorFrame(screen.get(), QStringLiteral("Edit Thing"), bar))
    {
        // The runner's messages land in `said`. The lambda holds `this`, so an Editor has to stay
        // where it was built; moving one would leave the lambda writing through the old address.
        frame->runner()->setSay([this](const QString &text) { said << text; });
        screen->resize(600, 800);
        screen->show();
    }
    // isVisible() is true only when every ancestor is shown as well, so this answer depends on the
    // constructor having called screen->show().
    bool shows(const char *page) const { return child<QWidget>(screen.get(), page)->isVisible(); }
};

} // namespace

TEST(EditorFrameTest, PagesFollowTheLoadAndRetryLoadsAgain)
{
    Editor editor;
    Gate gate;
    int reads = 0;
    QStringList shown;
    editor.frame->load(
        [&]() -> QCoro::Task<QString> {
            // Counted before the wait, so the number tells which read this is once the gate opens:
            // with 1 the load throws, with 2 it returns the name.
            ++reads;
            co_await gate.pass();
            if (reads == 1)
                throw std::runtime_error("Network is down");
            co_return QStringLiteral("Meera Stores");
        },
        [&](const QString &name) { shown << name; });
    // Checked before any event is processed: load() has to switch to the loading state within the
    // call itself.
    EXPECT_TRUE(editor.frame->isLoading());
    EXPECT_TRUE(editor.shows("loadingPage"));

    gate.open();
    WAIT_UNTIL(editor.shows("loadFailurePage"), 2000);
    EXPECT_EQ(child<QLabel>(editor.screen.get(), "loadFailureText")->text(), "Network is down");
    EXPECT_EQ(editor.frame->loadError(), "Network is down");
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(editor.said.isEmpty()) << "a failed load is shown on its page, not said";
    // The button is looked for inside the failure page, so a back button elsewhere on the screen
    // would not satisfy this.
    EXPECT_NE(child<QWidget>(child<QWidget>(editor.screen.get(), "loadFailurePage"), "backButton"), nullptr);

    click(editor.screen.get(), "retryButton");
    // The retried load must be under way before the gate opens again. An open() ahead of it would
    // be lost, the load would stay at the gate, and the form page would never come.
    WAIT_UNTIL(editor.shows("loadingPage"), 2000);
    gate.open();
    WAIT_UNTIL(editor.shows("formPage"), 2000);
    EXPECT_EQ(reads, 2);
    // One entry after two reads: the failed first load never reached the function that shows the
    // result.
    EXPECT_EQ(shown, QStringList{"Meera Stores"});
    EXPECT_EQ(editor.frame->page(), EditorFrame::Page::Form);
    EXPECT_EQ(editor.frame->loadError(), std::nullopt) << "the form page shows no failure";
}

TEST(EditorFrameTest, TheTitleBarShowsTheWayBackAsTheEditorAsks)
{
    const struct {
        const char *name;
        EditorFrame::Bar bar;
        bool barShown;
        bool backShown;
    } cases[] = {
        {"with the back arrow", EditorFrame::Bar::WithBack, true, true},
        {"a step that may not be left", EditorFrame::Bar::WithoutBack, true, false},
        {"inside another screen's frame", EditorFrame::Bar::Hidden, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The bar kind is fixed in the constructor, so each row needs an editor of its own.
        Editor editor(c.bar);
        // The order matters: a new frame stands on its loading page without any load() call, and
        // showForm() then moves it to the form. The bar must look the same on both.
        for (const char *page : {"loadingPage", "formPage"}) {
            // Wrapped in a QByteArray to compare the characters; == on two char pointers would
            // compare addresses.
            if (QByteArray(page) == "formPage")
                editor.frame->showForm();
            WAIT_UNTIL(editor.shows(page), 2000);
            EXPECT_EQ(editor.shows("appBar"), c.barShown) << page;
            // A missing button and a hidden one both count as no way back, hence the null check
            // before isVisible().
            auto *back = editor.screen->findChild<QWidget *>(QStringLiteral("backButton"));
            EXPECT_EQ(back && back->isVisible(), c.backShown) << page;
        }
    }

    // An editor that answers its opener itself takes the back arrow over; the screen stays open.
    Editor editor;
    int backs = 0;
    editor.frame->setOnBack([&] { ++backs; });
    editor.frame->showForm();
    click(editor.screen.get(), "backButton");
    EXPECT_EQ(backs, 1);
    EXPECT_TRUE(editor.screen->isVisible());
}

TEST(EditorFrameTest, AShowThatFindsNothingToEditOffersOnlyTheWayBack)
{
    Editor editor;
    // This load succeeds and answers false. The failure page comes from the function that receives
    // the answer, not from an exception, and the second argument of showFailure() decides that no
    // retry is offered.
    editor.frame->load([]() -> QCoro::Task<bool> { co_return false; },
                       [&](bool found) {
                           if (!found)
                               editor.frame->showFailure(QStringLiteral("This thing was deleted."), false);
                       });
    WAIT_UNTIL(editor.shows("loadFailurePage"), 2000);
    EXPECT_EQ(child<QLabel>(editor.screen.get(), "loadFailureText")->text(), "This thing was deleted.");
    EXPECT_FALSE(child<QWidget>(editor.screen.get(), "retryButton")->isVisible());
    EXPECT_FALSE(editor.frame->isLoading());
}

TEST(EditorFrameTest, TheSaveButtonShowsTheWorkAndASecondPressDoesNothing)
{
    Editor editor;
    editor.frame->addSection(QStringLiteral("Details"));
    Gate gate;
    // Two counters, because a press can be stopped in two places: `presses` counts calls of the
    // button's handler, `runs` counts work the runner really started.
    int presses = 0, runs = 0;
    bool fail = false;
    QList<bool> busy;
    editor.frame->setBusyChanged([&](bool on) { busy << on; });
    PrimaryButton *save = editor.frame->addSaveButton(QStringLiteral("Save"), {}, [&] {
        ++presses;
        editor.frame->runner()->run([&]() -> QCoro::Task<QString> {
            ++runs;
            co_await gate.pass();
            // Read only after the gate opens, through a reference, so the test picks the outcome
            // of a run by setting `fail` before letting it go.
            if (fail)
                throw std::runtime_error("Name is taken");
            co_return QStringLiteral("Saved");
        });
    });
    editor.frame->showForm();
    click(editor.screen.get(), "saveButton");
    EXPECT_TRUE(save->isLoading());
    EXPECT_TRUE(editor.frame->isBusy());
    // Both ways to press are tried, a mouse event and a call to click(); neither may reach the
    // handler, so `presses` stays at 1.
    QTest::mouseClick(save, Qt::LeftButton); // while it runs
    save->click();
    EXPECT_EQ(presses, 1);
    gate.open();
    WAIT_UNTIL(!editor.frame->isBusy(), 2000);
    EXPECT_FALSE(save->isLoading());
    EXPECT_EQ(runs, 1);
    // One run gives exactly one change to busy and one back. This is checked before the second
    // save, which uses the same list.
    EXPECT_EQ(busy, (QList<bool>{true, false}));
    EXPECT_EQ(editor.said, QStringList{"Saved"});

    // A failure is said, and the button is free again.
    fail = true;
    click(editor.screen.get(), "saveButton");
    EXPECT_TRUE(save->isLoading());
    gate.open();
    WAIT_UNTIL(!editor.frame->isBusy(), 2000);
    EXPECT_EQ(editor.said.last(), "Name is taken");
    EXPECT_TRUE(save->isEnabled());
}

TEST(EditorFrameTest, TheGuardSeesChangedFieldsOnlyAfterTheFormWasMarkedClean)
{
    Editor editor;
    QVBoxLayout *section = editor.frame->addSection(QStringLiteral("Details"));
    QLineEdit *name = FormFields::addLine(section, QStringLiteral("nameField"), QStringLiteral("Name"), {});
    ToggleSwitch *active = FormFields::addToggle(section, QStringLiteral("activeSwitch"), QStringLiteral("Active"));
    FormFields::addStatePicker(section, QStringLiteral("statePicker"), QStringLiteral("State"), {}, QStringLiteral("Goa"));
    editor.frame->guardFields();
    editor.frame->showForm();

    name->setText(QStringLiteral("Loaded name")); // the load writing the form
    EXPECT_FALSE(UnsavedChanges::hasChanges(editor.screen.get())) << "nothing counts before the form is clean";
    // Sets the state that later changes are measured against: "Loaded name", the switch off and
    // Goa picked. Each undo below returns to exactly these values.
    editor.frame->markClean();
    EXPECT_FALSE(UnsavedChanges::hasChanges(editor.screen.get()));

    const struct {
        const char *name;
        std::function<void()> change;
        std::function<void()> undo;
    } changes[] = {
        {"a typed line", [&] { name->setText(QStringLiteral("Meera")); }, [&] { name->setText(QStringLiteral("Loaded name")); }},
        {"a switch", [&] { active->setChecked(true); }, [&] { active->setChecked(false); }},
        {"a picked state",
         [&] { child<QComboBox>(editor.screen.get(), "statePicker")->setCurrentText(QStringLiteral("Kerala")); },
         [&] { child<QComboBox>(editor.screen.get(), "statePicker")->setCurrentText(QStringLiteral("Goa")); }},
    };
    // Every row changes one field and puts it back, so the next row starts without changes and a
    // field the guard misses cannot hide behind another.
    for (const auto &c : changes) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_TRUE(UnsavedChanges::hasChanges(editor.screen.get()));
        c.undo();
        EXPECT_FALSE(UnsavedChanges::hasChanges(editor.screen.get())) << "back as it was";
    }

    name->setText(QStringLiteral("Saved name"));
    // Moves the baseline: "Saved name" differs from the first clean state, yet it no longer counts
    // as a change.
    editor.frame->markClean(); // as after a save
    EXPECT_FALSE(UnsavedChanges::hasChanges(editor.screen.get()));
}

TEST(EditorFrameTest, NothingReachesAScreenClosedWhileItsWorkRan)
{
    // Held by pointer so the test can destroy the screen in the middle of the load, while the gate
    // and the counters live on to see what still arrives.
    auto editor = std::make_unique<Editor>();
    Gate gate;
    int shown = 0, handed = 0;
    editor->frame->load(
        [&]() -> QCoro::Task<int> {
            co_await gate.pass();
            co_return 1;
        },
        [&](int) { ++shown; });
    // The wrapped function passes its argument on while the screen is open and drops it
    // afterwards: hand(2) makes the total 2, and hand(3) after closing leaves it at 2 instead of
    // 5.
    auto hand = editor->frame->whileOpen([&](int amount) { handed += amount; });
    hand(2);
    EXPECT_EQ(handed, 2);
    editor.reset(); // the user closed the editor
    gate.open();
    // Gives the load released by the gate its chance to run on. Without this, `shown` would be 0
    // merely because nothing had happened yet.
    settleEvents();
    hand(3);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(handed, 2);
}

#include "EditorFrameTest.moc"
