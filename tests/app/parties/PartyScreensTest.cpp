// The party forms and the directory on Qt's offscreen platform, driven as a person would:
// against the local backend, and against a stand-in backend where the order of replies matters.
#include "AnswerDroppingProxy.h"
#include "AwaitTask.h"
#include "FakePartyBackend.h"
#include "PartyTestWorld.h"
#include "TestBackend.h"
#include "WidgetTest.h"
#include "screens/parties/AddCustomerScreen.h"
#include "screens/parties/AddSupplierScreen.h"
#include "screens/parties/CustomersSuppliersScreen.h"
#include "screens/parties/PartyCard.h"
#include "services/core/RealtimeService.h"
#include "services/parties/PartyService.h"
#include "services/team/TeamService.h"
#include "theme/AppTheme.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/GuardedAsyncButton.h"
#include "widgets/IconButton.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/NavigatorHost.h"
#include "widgets/PrimaryButton.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A child that must be there: its absence fails the case.
template <typename T = QWidget>
T *required(const QWidget *parent, const QString &name)
{
    // The failure prints the object name, so a renamed widget can be recognised from the test
    // output. The type defaults to QWidget for callers that only ask about visibility.
    T *found = child<T>(parent, name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

// The cards on screen now, top to bottom.
QList<PartyCard *> cards(const QWidget *screen)
{
    // A reload may leave old cards behind that wait for deletion, and processEvents() does not
    // reliably carry out such deferred deletes. They are sent explicitly, or findChildren would
    // return old and new cards together.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<PartyCard *> shown;
    for (PartyCard *card : screen->findChildren<PartyCard *>())
        if (card->isVisibleTo(screen))
            shown << card;
    std::sort(shown.begin(), shown.end(), [](auto *a, auto *b) { return a->y() < b->y(); });
    return shown;
}

QStringList cardNames(const QWidget *screen)
{
    QStringList names;
    for (PartyCard *card : cards(screen))
        names << card->findChild<QLabel *>("partyName")->text();
    return names;
}

// Goes through cards(), so each call works on the current cards. The pointer holds only until the
// next reload, which is why the tests look the card up again before each press.
PartyCard *cardNamed(const QWidget *screen, const QString &name)
{
    for (PartyCard *card : cards(screen))
        if (card->findChild<QLabel *>("partyName")->text() == name)
            return card;
    return nullptr;
}

// The object names of the tool buttons a card has, as a way to see which actions it offers: edit
// and delete, restore, or none.
QStringList buttonsOf(const PartyCard *card)
{
    QStringList names;
    for (const QToolButton *button : card->findChildren<QToolButton *>())
        names << button->objectName();
    return names;
}

// Runs up to the push at once and goes on when the screen closes, so the caller need not wait for
// it. Until then the optional stays empty. Afterwards it holds the result, which is an invalid
// QVariant when the screen was left without one. The optional has to outlive the screen, because
// it is written through the pointer at closing.
QCoro::Task<void> openAndRecord(QWidget *screen, std::optional<QVariant> *result)
{
    *result = co_await Navigator::push(screen);
}

void chooseState(QWidget *form, const QString &state)
{
    auto *picker = required<QComboBox>(form, "statePicker");
    const int index = picker->findText(state);
    picker->setCurrentIndex(index);
    // Qt emits activated only when a person picks an entry, not for setCurrentIndex(), so the
    // signal is sent by hand for the form to take the choice as one made by a person.
    emit picker->activated(index);
}

// Presses a button as its click does; the message bar may lie over it on a small window.
void press(QAbstractButton *button)
{
    // An ASSERT in a helper leaves only the helper. The case is marked failed, but the test that
    // called press() goes on with its next line.
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
    button->click();
}

// Scrolls the directory to its end once the list is laid out longer than the view.
void scrollToEnd(CustomersSuppliersScreen *screen)
{
    QScrollBar *bar = required<QScrollArea>(screen, "directoryScroll")->verticalScrollBar();
    // Until the layout has run the maximum is 0, and setting the bar to it would move nothing, so
    // no scroll would be noticed and no page asked for.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }, 5000)) << "the list was never laid out";
    bar->setValue(bar->maximum());
}

// Fixture for the forms and the directory against the local backend. Each case gets its own world
// with an empty business and a shown host window; what the screens save is checked with SQL.
class PartiesScreens : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AppTheme::lightTheme().applyTo(*qApp); }

    void SetUp() override
    {
        ZENTU_REQUIRE_BACKEND();
        world = std::make_unique<PartyTestWorld>();
        host = std::make_unique<NavigatorHost>();
        host->resize(1100, 760);
        host->show();
    }
    void TearDown() override { host.reset(); }

    // Returns after the first load of both lists, so a test has to store its parties before
    // calling this if it wants to see them at once.
    CustomersSuppliersScreen *openDirectory()
    {
        auto *screen = new CustomersSuppliersScreen;
        Navigator::replaceStack(screen);
        EXPECT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
        return screen;
    }
    // Pushes a form and answers where its result will land.
    template <typename Form>
    Form *push(Form *form, std::optional<QVariant> *result)
    {
        openAndRecord(form, result);
        return form;
    }
    // Clicks the button directly and returns without waiting. A refusal by the form's own checks
    // shows at once, while a real save has to be waited for through the result or the message bar.
    void save(QWidget *form) { required<PrimaryButton>(form, "saveButton")->click(); }

    std::unique_ptr<PartyTestWorld> world;
    std::unique_ptr<NavigatorHost> host;
};

} // namespace

TEST_F(PartiesScreens, CustomerFormRefusesWhatItMustAndSavesWhatItMay)
{
    Navigator::replaceStack(new QWidget);
    std::optional<QVariant> result;
    auto *form = push(new AddCustomerScreen, &result);
    EXPECT_EQ(required<QLabel>(form, "appBarTitle")->text(), "Add Customer");
    auto *picker = required<QComboBox>(form, "statePicker");
    EXPECT_EQ(picker->count(), 36);
    EXPECT_EQ(picker->currentIndex(), -1);
    EXPECT_EQ(picker->placeholderText(), "Select state");
    auto *days = required<QLineEdit>(form, "creditDaysField");
    // The letter is refused while typing, so only the digits are left.
    QTest::keyClicks(days, "1a2");
    EXPECT_EQ(days->text(), "12");

    const struct {
        const char *name;
        const char *state;
        const char *days;
        // One form goes through all four entries, so what one entry sets stays for the next. The
        // missing state has to come first, since nothing can take a state back once "Kerala" is
        // chosen. That choice also serves the successful save below. "000" shows that the days are
        // compared as a number and not as the text "0".
        const char *message;
    } refused[] = {{"Asha", nullptr, "", "Customer state is required"},
                   {"   ", "Kerala", "", "Customer name is required"},
                   {"Asha", "Kerala", "0", "Credit due days must be greater than 0"},
                   {"Asha", "Kerala", "000", "Credit due days must be greater than 0"}};
    for (const auto &c : refused) {
        required<QLineEdit>(form, "nameField")->setText(c.name);
        if (c.state)
            chooseState(form, c.state);
        days->setText(c.days);
        save(form);
        EXPECT_EQ(MessageBar::currentText(form), c.message);
    }
    // None of the refusals may have written anything or closed the form.
    EXPECT_EQ(PartyTestWorld::count("SELECT count(*) FROM customers WHERE business_id = $1", {world->businessId.toUtf8()}), 0);
    EXPECT_FALSE(result);

    required<QLineEdit>(form, "nameField")->setText("  Asha Stores ");
    required<QLineEdit>(form, "phoneField")->setText("  +91 98450 12345 ");
    // Leading zeros are allowed as long as the number is above zero: 007 is stored as 7. The name
    // and phone above are padded, and the query below expects them trimmed.
    days->setText("007");
    save(form);
    // From here on the message is read from the host, because the form that was saved is closed
    // and the confirmation outlives it.
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); })) << MessageBar::currentText(host.get()).toStdString();
    EXPECT_EQ(*result, QVariant(true));
    EXPECT_EQ(MessageBar::currentText(host.get()), "Customer added successfully");
    EXPECT_EQ(PartyTestWorld::count("SELECT count(*) FROM customers WHERE business_id = $1 AND name = 'Asha Stores'"
                                    " AND phone = '+91 98450 12345' AND state = 'Kerala' AND credit_due_days = 7",
                                    {world->businessId.toUtf8()}),
              1);
}

TEST_F(PartiesScreens, EditingKeepsAStoredStateOutsideTheListAndClearsEmptiedCreditDays)
{
    world->customer({{"name", "Legacy"}, {"state", "Old Province"}, {"credit_due_days", 15}});
    const Customer stored = awaitTask(PartyService::active<Customer>()).first();
    Navigator::replaceStack(new QWidget);
    std::optional<QVariant> result;
    auto *form = push(new AddCustomerScreen(stored), &result);
    EXPECT_EQ(required<QLabel>(form, "appBarTitle")->text(), "Edit Customer");
    // The stored state is not one of the picker's entries, so nothing is selected. Saving without
    // touching the picker must still write "Old Province" back and must not complain of a missing
    // state.
    EXPECT_EQ(required<QComboBox>(form, "statePicker")->currentIndex(), -1);
    EXPECT_EQ(required<QLineEdit>(form, "creditDaysField")->text(), "15");
    // Emptying the field means no credit days at all. The query below expects NULL in the column,
    // neither the old 15 nor 0.
    required<QLineEdit>(form, "creditDaysField")->clear();
    save(form);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); })) << MessageBar::currentText(host.get()).toStdString();
    EXPECT_EQ(MessageBar::currentText(host.get()), "Customer updated successfully");
    EXPECT_EQ(PartyTestWorld::count("SELECT count(*) FROM customers WHERE id = $1 AND state = 'Old Province'"
                                    " AND credit_due_days IS NULL",
                                    {QByteArray::number(*stored.id)}),
              1);
}

TEST_F(PartiesScreens, SupplierFormChecksSavesAndGoingBackWritesNothing)
{
    Navigator::replaceStack(new QWidget);
    std::optional<QVariant> left;
    auto *abandoned = push(new AddSupplierScreen, &left);
    required<QLineEdit>(abandoned, "nameField")->setText("Never saved");
    press(required<QToolButton>(abandoned, "backButton"));
    // A typed form asks first; "Discard" leaves without a result.
    ConfirmDialog *question = nullptr;
    // The question is a window of its own and not a child of the form, so it is looked for among
    // the application's top-level widgets.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<ConfirmDialog *>(top); dialog && dialog->isVisible())
                question = dialog;
        return question != nullptr;
    }));
    QTest::mouseClick(question->findChild<QWidget *>("confirmButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return left.has_value(); }));
    // The optional is filled because the form has closed, but the value in it is invalid, which is
    // how a form left without saving differs from one that saved.
    EXPECT_FALSE(left->isValid());

    std::optional<QVariant> result;
    auto *form = push(new AddSupplierScreen, &result);
    EXPECT_EQ(required<QComboBox>(form, "statePicker")->placeholderText(), "Select supplier state");
    // The form is empty in every field, so this also fixes the order of the checks: the name is
    // asked for before the state.
    save(form);
    EXPECT_EQ(MessageBar::currentText(form), "Supplier name is required");
    required<QLineEdit>(form, "nameField")->setText("Mill");
    save(form);
    EXPECT_EQ(MessageBar::currentText(form), "Supplier state is required");
    chooseState(form, "Puducherry");
    required<QPlainTextEdit>(form, "notesField")->setPlainText("  Calls after five  ");
    save(form);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); })) << MessageBar::currentText(host.get()).toStdString();
    EXPECT_EQ(*result, QVariant(true));
    EXPECT_EQ(PartyTestWorld::count("SELECT count(*) FROM suppliers WHERE business_id = $1 AND name = 'Mill'"
                                    " AND notes = 'Calls after five' AND state = 'Puducherry'",
                                    {world->businessId.toUtf8()}),
              1);
    // Searches all businesses, so the abandoned supplier would be found wherever it had been
    // written.
    EXPECT_EQ(PartyTestWorld::count("SELECT count(*) FROM suppliers WHERE name = 'Never saved'"), 0);
}

TEST_F(PartiesScreens, AFailedSaveKeepsTheFormOpenAndSaysWhyInItsKindsWords)
{
    // Each party is deleted elsewhere while its form is open: the update reaches no row.
    const qint64 customerId = world->customer({{"name", "Gone Customer"}, {"state", "Goa"}});
    const qint64 supplierId = world->supplier({{"name", "Gone Supplier"}, {"state", "Goa"}});
    // Both records are read before the rows are deleted, so each form starts from a party that was
    // valid when it was opened.
    const std::optional<Customer> customer = awaitTask(PartyService::byId<Customer>(customerId));
    const std::optional<Supplier> supplier = awaitTask(PartyService::byId<Supplier>(supplierId));
    ASSERT_TRUE(customer && supplier);
    TestBackend::admin()->exec("DELETE FROM public.customers WHERE id = $1", {QByteArray::number(customerId)});
    TestBackend::admin()->exec("DELETE FROM public.suppliers WHERE id = $1", {QByteArray::number(supplierId)});

    const struct {
        const char *name;
        std::function<QWidget *()> make;
        // The customer's form shows the bare message, while the supplier's keeps the "Exception: "
        // prefix. The two texts therefore differ by more than the kind of party.
        QString said; // a supplier's form says the failure's whole text
    } cases[] = {
        {"customer", [&] { return new AddCustomerScreen(customer); },
         "This customer was not saved: it no longer exists or you may not change it."},
        {"supplier", [&] { return new AddSupplierScreen(supplier); },
         "Exception: This supplier was not saved: it no longer exists or you may not change it."},
    };
    // What each form closed with; kept past its case, since the next case's new stack closes it.
    std::optional<QVariant> results[std::size(cases)];
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        std::optional<QVariant> &result = results[i];
        SCOPED_TRACE(c.name);
        Navigator::replaceStack(new QWidget);
        MessageBar::clear(host.get());
        QWidget *form = push(c.make(), &result);
        save(form);
        // The form is asked for its message here, not the host as after a successful save, because
        // it has to be still open.
        ASSERT_TRUE(waitUntil([&] { return !MessageBar::currentText(form).isEmpty(); }));
        EXPECT_EQ(MessageBar::currentText(form), c.said);
        EXPECT_FALSE(result.has_value()) << "the form stays open";
        // The save button works again: a second press says the same.
        MessageBar::clear(form);
        save(form);
        ASSERT_TRUE(waitUntil([&] { return MessageBar::currentText(form) == c.said; }));
    }
}

// A new party whose answer was lost on the way back is added once: when the network layer sends
// it again by itself, and when the person presses Save again on the unchanged form. A form changed
// before pressing again is a party of its own.
TEST_F(PartiesScreens, ANewPartyWhoseAnswerWasLostIsAddedOnce)
{
    // Each proxy stands between the app and the local backend and deals with the one request it is
    // marked with, the insert into its table. Other traffic, such as the sign-in, is not what it
    // counts or cuts.
    AnswerDroppingProxy customers(QUrl(TestBackend::url()), "POST /rest/v1/customers");
    AnswerDroppingProxy suppliers(QUrl(TestBackend::url()), "POST /rest/v1/suppliers");
    using Cut = AnswerDroppingProxy::Cut;
    const struct {
        const char *name;
        bool customer;
        // Where the connection breaks decides who tries again. Cut before the answer, the network
        // layer repeats the request by itself and the form never learns of it. Cut inside the
        // answer, the save fails in the form and the person has to press again.
        Cut cut;
        bool changedBeforeRetry;
    } cases[] = {
        {"customer, sent again by the network layer", true, Cut::BeforeTheAnswer, false},
        {"customer, pressed again unchanged", true, Cut::InsideTheAnswer, false},
        {"customer, changed before pressing again", true, Cut::InsideTheAnswer, true},
        {"supplier, sent again by the network layer", false, Cut::BeforeTheAnswer, false},
        {"supplier, pressed again unchanged", false, Cut::InsideTheAnswer, false},
    };
    // What each form closed with; kept past its case, since a form left open closes later.
    std::optional<QVariant> results[std::size(cases)];
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        std::optional<QVariant> &result = results[i];
        SCOPED_TRACE(c.name);
        AnswerDroppingProxy &network = c.customer ? customers : suppliers;
        // Signs in through the proxy's address, so the requests the form makes pass through it.
        world->signInThrough(network.url());
        const QByteArray table = c.customer ? "customers" : "suppliers";
        // Each entry's text doubles as the party's name. The names differ, so counting by name
        // separates the cases, though they all store into the same business.
        const QByteArray name = QByteArray(c.name).replace(',', "");
        // Counts parties in the table itself. Both the business and the name are bound, so every
        // condition passed in has to use $2.
        auto stored = [&](const QByteArray &condition) {
            return PartyTestWorld::count("SELECT count(*) FROM " + table + " WHERE business_id = $1 AND " + condition,
                                         {world->businessId.toUtf8(), name});
        };

        Navigator::replaceStack(new QWidget);
        MessageBar::clear(host.get());
        QWidget *form = push(c.customer ? static_cast<QWidget *>(new AddCustomerScreen)
                                        : static_cast<QWidget *>(new AddSupplierScreen),
                             &result);
        required<QLineEdit>(form, "nameField")->setText(QString::fromUtf8(name));
        chooseState(form, "Kerala");
        const bool onlyOnce = c.cut == Cut::BeforeTheAnswer;
        // One lost answer is enough for the first kind, as the repeat has to get through. For the
        // other kind the number is far above what one save needs, so automatic repeats fail as
        // well until the cutting is switched off below.
        network.dropNextAnswers(onlyOnce ? 1 : 100, c.cut);
        // The proxies live through several cases and keep counting, so the requests of this save
        // are measured from here.
        const int sent = network.markedRequests();
        save(form);
        if (onlyOnce) {
            ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 20000)) << "the form closed as saved";
            EXPECT_EQ(*result, QVariant(true));
            // The first request and its one repeat make two, and the count at the end still has to
            // find a single row.
            EXPECT_EQ(network.markedRequests(), sent + 2) << "sent again by the network layer";
        } else {
            ASSERT_TRUE(waitUntil([&] { return !MessageBar::currentText(form).isEmpty(); }, 20000));
            EXPECT_FALSE(result.has_value()) << "the save failed as far as the form knows";
            // Stops the cutting before the second press, so that its answer arrives.
            network.dropNextAnswers(0, c.cut);
            // The server did store the party although the form reported a failure. This is what
            // makes the second press risky and the test worth having.
            ASSERT_EQ(stored("name = $2"), 1) << "the party was stored";
            // A different phone number makes this a new party in the person's eyes, so the second
            // save must not be taken for a repeat of the first.
            if (c.changedBeforeRetry)
                required<QLineEdit>(form, "phoneField")->setText("98450 12345");
            MessageBar::clear(form);
            save(form);
            ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 20000)) << MessageBar::currentText(form).toStdString();
            EXPECT_EQ(*result, QVariant(true));
        }
        // An unchanged form leaves one row after both presses. The changed one leaves two, the
        // first without the phone number and the second with it.
        EXPECT_EQ(stored("name = $2"), c.changedBeforeRetry ? 2 : 1);
        if (c.changedBeforeRetry) {
            EXPECT_EQ(stored("name = $2 AND phone = '98450 12345'"), 1) << "the changed form is a party of its own";
        }
    }
}

// Walks one directory through its states in order, each step starting from what the one before
// left, so steps cannot be moved without adapting the expected counts.
TEST_F(PartiesScreens, DirectoryTabsSearchPauseAndClear)
{
    for (const char *name : {"Asha", "Bala", "Chitra"})
        world->customer({{"name", name}, {"phone", "98"}, {"state", "Goa"}});
    world->supplier({{"name", "Mill"}, {"email", "m@x.in"}, {"state", "Goa"}, {"address", "Dock 4"}});
    auto *screen = openDirectory();

    EXPECT_EQ(required<QLabel>(screen, "customerTotal")->text(), "3");
    EXPECT_EQ(required<QLabel>(screen, "supplierTotal")->text(), "1");
    EXPECT_EQ(required<QLabel>(screen, "listTitle")->text(), "Customers");
    EXPECT_EQ(required<QLabel>(screen, "listCount")->text(), "3 of 3");
    EXPECT_EQ(cardNames(screen), (QStringList{"Asha", "Bala", "Chitra"}));
    // Active cards offer both actions, and the customer's line joins phone and state with two
    // spaces on each side of the dot. The supplier's details further down use one space.
    EXPECT_EQ(cards(screen).first()->tagsText(), "Phone 98  •  Goa");
    EXPECT_EQ(buttonsOf(cards(screen).first()), (QStringList{"editButton", "deleteButton"}));

    auto *search = required<QLineEdit>(screen, "searchField");
    QTest::keyClicks(search, "bal");
    EXPECT_TRUE(required<QToolButton>(screen, "clearSearch")->isVisibleTo(screen));
    // Typed text is applied only after a pause, so both are awaited: the query taking the text and
    // the load it starts. Waiting for the load alone could succeed before the search had begun.
    ASSERT_TRUE(waitUntil([&] { return screen->query() == "bal" && !screen->isLoading(); }));
    EXPECT_EQ(cardNames(screen), QStringList{"Bala"});
    // The count follows the search: one match of one, not one of the three stored customers.
    EXPECT_EQ(required<QLabel>(screen, "listCount")->text(), "1 of 1");

    // Cleared while the pause still runs: the typed text is never applied.
    QTest::keyClicks(search, "zzz");
    press(required<QToolButton>(screen, "clearSearch"));
    // Waits for the pause to run out as well as for loading, because a late timer is what could
    // still bring "zzz" back.
    ASSERT_TRUE(waitUntil([&] { return !screen->isSearchPending() && !screen->isLoading(); }));
    EXPECT_EQ(screen->query(), "");
    EXPECT_EQ(cardNames(screen).size(), 3);

    // A search on one tab does not follow to the other.
    QTest::keyClicks(search, "asha");
    ASSERT_TRUE(waitUntil([&] { return screen->query() == "asha" && !screen->isLoading(); }));
    press(required<QPushButton>(screen, "suppliersTab"));
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_EQ(search->text(), "");
    EXPECT_EQ(required<QLabel>(screen, "listTitle")->text(), "Suppliers");
    EXPECT_EQ(search->placeholderText(), "Search suppliers by name, phone, email, GST");
    // The total is again that of all customers and not the single match of the search, so the
    // switch also reloaded the side that is no longer shown.
    EXPECT_EQ(required<QLabel>(screen, "customerTotal")->text(), "3");
    EXPECT_EQ(cardNames(screen), QStringList{"Mill"});
    EXPECT_EQ(cards(screen).first()->detailsText(), "m@x.in • Goa • Dock 4");
    EXPECT_TRUE(required<GuardedAsyncButton>(screen, "addSupplierButton")->isVisibleTo(screen));
    EXPECT_FALSE(required<GuardedAsyncButton>(screen, "addCustomerButton")->isVisibleTo(screen));

    // Pictures are taken only when this environment variable is set, for looking at the screens by
    // eye. They are written to /tmp and no check compares them.
    if (qEnvironmentVariableIsSet("ZENTU_PARTIES_SHOTS")) {
        press(required<QPushButton>(screen, "customersTab"));
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
        settleEvents();
        host->grab().save("/tmp/parties-directory.png");
        std::optional<QVariant> ignored;
        push(new AddCustomerScreen, &ignored);
        settleEvents();
        host->grab().save("/tmp/parties-customer-form.png");
    }
}

TEST_F(PartiesScreens, ArchiveRestoreAndARefusedDelete)
{
    const qint64 asha = world->customer({{"name", "Asha"}});
    const qint64 kept = world->customer({{"name", "Kept"}});
    // The invoice is what makes this customer impossible to delete; the other one has none.
    world->invoice(kept, 10, 0, 10);
    auto *screen = openDirectory();

    // Waits for the dialog a card's delete button opens and presses one of its buttons by object
    // name. The lookup is repeated until it succeeds, because the dialog does not exist at once.
    // If it never comes, the failure is recorded and the lambda returns without touching the null
    // pointer.
    auto answerManage = [&](const QString &button) {
        QDialog *dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (dialog = screen->findChild<QDialog *>("manageDialog")) && dialog->isVisible(); }));
        if (!dialog)
            return;
        EXPECT_EQ(required<QLabel>(dialog, "manageTitle")->text(), "Manage Customer");
        press(required<QPushButton>(dialog, button));
    };

    press(cardNamed(screen, "Kept")->findChild<QToolButton *>("deleteButton"));
    answerManage("manageDelete");
    // Compared with the text the app itself keeps for this kind of party, so the wording can
    // change without touching the test.
    ASSERT_TRUE(waitUntil([&] { return MessageBar::currentText(screen) == PartyKind::customers().deleteRefusal; }))
        << MessageBar::currentText(screen).toStdString();
    // The refused customer keeps its card.
    EXPECT_EQ(cardNames(screen), (QStringList{"Asha", "Kept"}));

    press(cardNamed(screen, "Asha")->findChild<QToolButton *>("deleteButton"));
    // Cancelling changes nothing: the same card is still there to be pressed again on the next
    // line.
    answerManage("manageCancel");
    press(cardNamed(screen, "Asha")->findChild<QToolButton *>("deleteButton"));
    answerManage("manageArchive");
    ASSERT_TRUE(waitUntil([&] { return MessageBar::currentText(screen) == "Customer archived"; }));
    // Archiving takes the customer out of the active list without deleting it. The archived view
    // below has to show it.
    EXPECT_EQ(cardNames(screen), QStringList{"Kept"});

    auto *menu = IconButton::menuOf(required<QToolButton>(screen, "viewModeButton"));
    menu->actions().at(1)->trigger(); // "Show Archived"
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_EQ(required<QLabel>(screen, "listTitle")->text(), "Archived Customers");
    // Nothing can be added while looking at archived parties, so the bar is hidden.
    EXPECT_FALSE(required<QWidget>(screen, "bottomBar")->isVisibleTo(screen));
    ASSERT_EQ(cardNames(screen), QStringList{"Asha"});
    EXPECT_EQ(buttonsOf(cards(screen).first()), QStringList{"restoreButton"});

    press(cards(screen).first()->findChild<QToolButton *>("restoreButton"));
    ASSERT_TRUE(waitUntil([&] { return MessageBar::currentText(screen) == "Customer restored"; }));
    EXPECT_TRUE(cards(screen).isEmpty());
    EXPECT_EQ(required<QLabel>(screen, "emptyTitle")->text(), "No archived customers");
    EXPECT_EQ(required<QLabel>(screen, "emptyText")->text(), "Archived customers will appear here.");
    // Checks the row itself, since an empty archived list alone would also fit a customer that had
    // been deleted.
    EXPECT_EQ(PartyTestWorld::count("SELECT count(*) FROM customers WHERE id = $1 AND NOT is_archived",
                                    {QByteArray::number(asha)}),
              1);

    menu->actions().at(0)->trigger(); // "Show Active"
    // Waits for the mode as well, because before the switch takes effect the screen is not loading
    // either and the wait would end at once.
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->viewMode() == CustomersSuppliersScreen::ViewMode::Active; }));
    EXPECT_EQ(cardNames(screen), (QStringList{"Asha", "Kept"}));
}

// Nobody touches the screen after it opens. The supplier is stored by the test world, and only the
// live channel can tell the screen to load again.
TEST_F(PartiesScreens, ChangesElsewhereReloadTheListAfterAQuietSecond)
{
    auto *screen = openDirectory();
    EXPECT_TRUE(cards(screen).isEmpty());
    EXPECT_EQ(required<QLabel>(screen, "emptyTitle")->text(), "No customers found");
    // A change is delivered once the server has joined the screen's channels.
    ASSERT_TRUE(waitUntil([] {
        const QList<QString> open = RealtimeService::openChannelKeys();
        // Two open channels are required in addition to equal counts, since no channels at all
        // would make the counts equal too.
        return open.size() == 2 && RealtimeService::joinedChannelKeys().size() == open.size();
    })) << "the customers and suppliers channels were never joined";
    world->supplier({{"name", "Arrived live"}});
    // The Customers tab stays in front, so this also shows that a change to suppliers updates the
    // total of the tab that is not visible.
    ASSERT_TRUE(waitUntil([&] { return screen->supplierTotal() == 1; }, 20000));
    EXPECT_EQ(screen->suppliers().first().name, "Arrived live");
}

// ---- pages, against a stand-in backend ---------------------------------------------------------

namespace {

// Fixture with 120 made-up customers served in pages of 50, so a test can hold a page back, rename
// the customers or make the total uncertain. Each case starts with the directory open and the
// first page loaded.
class PartiesPaging : public ::testing::Test {
protected:
    static constexpr const char *customerSearch = "/rest/v1/rpc/search_customers_paginated";

    void SetUp() override
    {
        client = std::make_unique<SignedInClient>(backend.url(), "key", FakePartyBackend::userId, "fake@example.test",
                                                  "token");
        awaitTask(TeamService::loadContext());
        // The handlers are set before the screen is created, since it asks for both lists as soon
        // as it opens. From 1 to 0 is an empty range, so there are no suppliers and their total is
        // 0.
        backend.on("/rest/v1/rpc/search_suppliers_paginated", [](const auto &) {
            return std::optional(FakePartyBackend::Reply{200, searchPage("Supplier", 1, 0, 0)});
        });
        backend.on(customerSearch, [this](const FakePartyBackend::Request &r) -> std::optional<FakePartyBackend::Reply> {
            const int offset = r.body.value("p_offset").toInt();
            // No reply means the request is held until the test releases it.
            if (offset == 50 && holdSecondPage)
                return std::nullopt;
            // Offset 0 gives customers 1 to 50, offset 50 gives 51 to 100, and offset 100 is cut
            // at 120 and gives the last 20.
            QJsonObject page = searchPage(prefix, offset + 1, qMin(offset + 50, 120), 120);
            // A broad search stops counting: "more than" the rows up to this page's end.
            if (broad && offset + 50 < 120) {
                // Offset 0 reports "more than 50" and offset 50 "more than 100". At offset 100 the
                // page would reach 150, past the end, so the exact total of 120 stays.
                page.insert("total_count", offset + 50);
                page.insert("more_than_total", true);
            }
            return FakePartyBackend::Reply{200, page};
        });
        host = std::make_unique<NavigatorHost>();
        host->resize(900, 700);
        host->show();
        screen = new CustomersSuppliersScreen;
        Navigator::replaceStack(screen);
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    }
    void TearDown() override
    {
        host.reset();
        RealtimeService::unsubscribeAll();
        TeamService::clearPersistedState();
    }
    // The offsets of all customer searches so far, in the order received, including the one made
    // during SetUp.
    QList<int> offsetsAsked() const
    {
        QList<int> offsets;
        for (const auto &r : backend.received(customerSearch))
            offsets << r.body.value("p_offset").toInt();
        return offsets;
    }

    FakePartyBackend backend;
    std::unique_ptr<SignedInClient> client;
    std::unique_ptr<NavigatorHost> host;
    CustomersSuppliersScreen *screen = nullptr;
    // This and the two switches below are read at each request, so a test can change what the
    // server holds while the screen is open. Pages already delivered keep their old content.
    QString prefix = "Customer";
    bool holdSecondPage = false;
    bool broad = false;
};

} // namespace

TEST_F(PartiesPaging, ScrollingLoadsFiftyThenTwentyAndThenNothing)
{
    EXPECT_EQ(required<QLabel>(screen, "listCount")->text(), "50 of 120");
    scrollToEnd(screen);
    // Both conditions are needed: the size shows that the page arrived, and the flag that the
    // screen is ready to ask for another.
    ASSERT_TRUE(waitUntil([&] { return screen->customers().size() == 100 && !screen->isLoadingMore(); }));
    scrollToEnd(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->customers().size() == 120 && !screen->isLoadingMore(); }));
    EXPECT_EQ(required<QLabel>(screen, "listCount")->text(), "120 of 120");
    // A further page would be asked for at once (the scroll starts it): none is.
    scrollToEnd(screen);
    settleEvents();
    EXPECT_FALSE(screen->isLoadingMore());
    // One request for each page and no repeats. The 0 is the load from SetUp.
    EXPECT_EQ(offsetsAsked(), (QList<int>{0, 50, 100}));
    EXPECT_EQ(screen->customers().last().name, "Customer 120");
}

TEST_F(PartiesPaging, ABroadSearchSaysMoreThanUntilItsLastPage)
{
    broad = true;
    // The first page was loaded in SetUp, before the switch was set. Pressing the tab that is
    // already open loads the lists again from the start.
    press(required<QPushButton>(screen, "customersTab"));
    ASSERT_TRUE(waitUntil([&] { return required<QLabel>(screen, "listCount")->text() == "50 of more than 50"; }));
    EXPECT_EQ(required<QLabel>(screen, "customerTotal")->text(), "more than 50");
    scrollToEnd(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->customers().size() == 100 && !screen->isLoadingMore(); }));
    EXPECT_EQ(required<QLabel>(screen, "listCount")->text(), "100 of more than 100");
    scrollToEnd(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->customers().size() == 120 && !screen->isLoadingMore(); }));
    EXPECT_EQ(required<QLabel>(screen, "listCount")->text(), "120 of 120");
    // The last page brings an exact total, and the words "more than" disappear from the list count
    // and the tab alike.
    EXPECT_EQ(required<QLabel>(screen, "customerTotal")->text(), "120");
    // The total is known now: no further page is asked for.
    scrollToEnd(screen);
    settleEvents();
    EXPECT_FALSE(screen->isLoadingMore());
    // Only the last three are compared, because the load in SetUp has already asked for offset 0
    // once: the whole list is 0, 0, 50, 100.
    EXPECT_EQ(offsetsAsked().mid(offsetsAsked().size() - 3), (QList<int>{0, 50, 100}));
    EXPECT_EQ(screen->customers().last().name, "Customer 120");
}

TEST_F(PartiesPaging, APageThatArrivesAfterAFullReloadIsNotAppended)
{
    holdSecondPage = true;
    scrollToEnd(screen);
    // Once the request is held, page two is under way and stays so for as long as the test needs.
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    EXPECT_TRUE(screen->isLoadingMore());

    // Meanwhile the lists are reloaded in full, and now hold other parties.
    prefix = "Renamed";
    press(required<QPushButton>(screen, "customersTab"));
    // The new name is awaited and not just the end of loading, which shows that the first page now
    // comes from the second state of the server.
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->customers().first().name == "Renamed 001"; }));

    // The late answer carries customers 51 to 100 of the old lists. Appended, they would follow
    // the renamed ones and give 100 entries from two different states.
    backend.releaseOldest({200, searchPage("Customer", 51, 100, 120)});
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoadingMore(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->customers().size(), 50);
    for (const Customer &c : screen->customers())
        EXPECT_TRUE(c.name.startsWith("Renamed")) << c.name.toStdString();

    // The next page continues the new lists.
    holdSecondPage = false;
    // The screen may have asked for the next page by itself after the reload, while pages were
    // still being held. If so, that request is answered here; if not, scrolling starts one, which
    // the handler now answers directly.
    if (backend.heldCount() > 0)
        backend.releaseOldest({200, searchPage("Renamed", 51, 100, 120)});
    else
        scrollToEnd(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->customers().size() == 100 && !screen->isLoadingMore(); }));
    // The entry after the first 50 is number 51 of the new lists, so paging went on from the right
    // offset and nothing was skipped.
    EXPECT_EQ(screen->customers().at(50).name, "Renamed 051");
}

TEST_F(PartiesPaging, ArchivedViewNeverPagesAndAPartyWithoutAnIdOffersLess)
{
    // Customers of the archived view: 60 of them, one without an id; no supplier is archived.
    QJsonArray archived;
    // Sixty is more than one page of 50, so a view that worked in pages would show fewer than all
    // of them.
    for (int n = 1; n <= 60; ++n) {
        QJsonObject row = partyRow(1000 + n, QStringLiteral("Old %1").arg(n, 3, 10, QLatin1Char('0')), true);
        if (n == 1)
            row.remove("id");
        archived << row;
    }
    // The archived view reads the tables themselves and not the search functions, so it needs
    // handlers of its own.
    backend.on("/rest/v1/customers", [archived](const auto &) { return std::optional(FakePartyBackend::Reply{200, archived}); });
    backend.on("/rest/v1/suppliers", [](const auto &) { return std::optional(FakePartyBackend::Reply{200, QJsonArray()}); });

    IconButton::menuOf(required<QToolButton>(screen, "viewModeButton"))->actions().at(1)->trigger();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->customers().size() == 60; }));
    EXPECT_EQ(required<QLabel>(screen, "listCount")->text(), "60 of 60");
    EXPECT_EQ(required<QLabel>(screen, "supplierTotal")->text(), "0");
    EXPECT_FALSE(required<QWidget>(screen, "bottomBar")->isVisibleTo(screen));
    const QList<PartyCard *> shown = cards(screen);
    ASSERT_EQ(shown.size(), 60);
    // Without an id the first party cannot be restored, so its card has no button at all. The
    // second, which has one, offers the restore.
    EXPECT_TRUE(buttonsOf(shown.first()).isEmpty());
    EXPECT_EQ(buttonsOf(shown.at(1)), QStringList{"restoreButton"});

    // Taken after the switch to the archived view, so that only searches caused by the scroll
    // would raise the number.
    const int searchesBefore = int(backend.received(customerSearch).size());
    scrollToEnd(screen);
    settleEvents();
    EXPECT_FALSE(screen->isLoadingMore());   // a page would be asked for at once: none is
    EXPECT_EQ(backend.received(customerSearch).size(), searchesBefore);

    // Back in the active view, the party without an id can be edited but not managed.
    QJsonObject page = searchPage("Customer", 1, 2, 2);
    // Qt's JSON values are copies, so the row without its id has to be put back into the array,
    // and the array back into the page, for the change to take effect.
    QJsonArray rows = page.value("data").toArray();
    QJsonObject first = rows.at(0).toObject();
    first.remove("id");
    rows[0] = first;
    page.insert("data", rows);
    backend.on(customerSearch, [page](const auto &) { return std::optional(FakePartyBackend::Reply{200, page}); });
    IconButton::menuOf(required<QToolButton>(screen, "viewModeButton"))->actions().at(0)->trigger();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->customers().size() == 2; }));
    EXPECT_EQ(buttonsOf(cards(screen).at(0)), QStringList{"editButton"});
    EXPECT_EQ(buttonsOf(cards(screen).at(1)), (QStringList{"editButton", "deleteButton"}));
}
