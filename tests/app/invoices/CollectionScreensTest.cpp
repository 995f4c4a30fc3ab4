// The receive-payment section, its review sheet and the billing list on Qt's offscreen platform,
// against the local backend, driven as a person would.
#include "AwaitTask.h"
#include "TestBackend.h"
#include "WidgetTest.h"
#include "items/ItemsTestWorld.h"
#include "models/PaymentMode.h"
#include "models/PaymentStatus.h"
#include "screens/invoices/BillingScreen.h"
#include "screens/invoices/CollectionReviewSheet.h"
#include "screens/invoices/DueInvoicesScreen.h"
#include "screens/invoices/ScopedReceivePaymentScreen.h"
#include "services/core/RealtimeService.h"
#include "services/invoices/InvoiceService.h"
#include "theme/AppTheme.h"
#include "utils/IstTime.h"
#include "widgets/ActionRunner.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/NavigatorHost.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QCoroSignal>
#include <gtest/gtest.h>

namespace {

// Creates the invoice through the service as whoever is signed in, so a test that wants the
// owner's invoice calls this before switching to a member. The id comes back as 0 when the answer
// has no "invoice_id", so a failed creation shows up later as an id that matches nothing.
qint64 unpaidInvoice(double total, const QString &customer, const QString &type = "gst_invoice")
{
    Invoice header;
    header.customerName = customer;
    header.paymentMode = "credit";
    header.invoiceType = type;
    header.subtotal = total;
    header.grandTotal = total;
    // One line of quantity 1 carries the full total, so line total, subtotal and grand total
    // agree: for 250, each of them is 250.
    InvoiceLine line;
    line.itemNameSnapshot = "Service";
    line.quantity = 1;
    line.sellPriceSnapshot = total;
    line.lineTotal = total;
    const QList<InvoiceLine> lines{line};
    return awaitTask(InvoiceService::createInvoice(header, lines, 0.0)).value("invoice_id").toInteger();
}

// A missing label gives a placeholder naming it, so a failed comparison says which label was
// absent instead of crashing on a null pointer.
QString textOf(const QWidget *root, const QString &name)
{
    const auto *label = child<QLabel>(root, name);
    return label ? label->text() : QStringLiteral("(no %1)").arg(name);
}

// The money text of a figure box.
QString metricValue(const QWidget *root, const QString &name)
{
    // The box is found first and the search then stays inside it, because the figure boxes share
    // the label name "metricValue" and a search from the sheet could not tell them apart.
    const auto *box = child<QWidget>(root, name);
    return box ? textOf(box, "metricValue") : QStringLiteral("(no %1)").arg(name);
}

// The top-level dialog named `name` once it shows.
template <typename T = QDialog>
T *dialogNamed(const QString &name)
{
    // Sheets and dialogs are opened by coroutines that may show them only after some event loop
    // turns, so this polls for up to ten seconds. A widget of the right name but another type
    // leaves the result null and the polling goes on. Callers check for null before using the
    // result.
    T *found = nullptr;
    waitUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible())
                found = qobject_cast<T *>(w);
        return found != nullptr;
    }, 10000);
    return found;
}

// Looks once and does not wait, so it is meaningful only after the flow that closes the dialog has
// finished.
bool anyDialogNamed(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            return true;
    return false;
}

// Each test gets its own world and its own visible navigator host. Screens are put on that host's
// stack through the static Navigator, so the host has to exist before a screen is opened.
class CollectionScreens : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AppTheme::lightTheme().applyTo(*qApp); }

    void SetUp() override
    {
        // Stands first so that nothing needing the backend is built ahead of this check.
        ZENTU_REQUIRE_BACKEND();
        world = std::make_unique<ItemsTestWorld>();
        host = std::make_unique<NavigatorHost>();
        host->resize(1200, 800);
        host->show();
    }
    // The host goes here, ahead of the world, which lives until the fixture is destroyed.
    // GoogleTest also calls this when SetUp ended early, and resetting an empty pointer does
    // nothing.
    void TearDown() override { host.reset(); }

    // Replaces the whole stack with a new screen and waits for its first load. Pointers to a
    // screen opened earlier must not be used afterwards. The wait is an EXPECT because fatal
    // assertions need a function returning void, so the screen is returned even if loading timed
    // out.
    template <typename Screen>
    Screen *open()
    {
        auto *screen = new Screen;
        Navigator::replaceStack(screen);
        EXPECT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
        return screen;
    }

    // A member who may collect, who has collected 100 on an invoice to Meena Stores assigned to
    // them, and the owner's screen on its "Collected" tab with the review of it open and loaded.
    struct OpenReview {
        ItemsTestWorld::Person agent;
        qint64 invoiceId = 0;
        ScopedReceivePaymentScreen *screen = nullptr;
        // Becomes null by itself once the sheet is destroyed, which happens while a test still
        // holds this struct.
        QPointer<CollectionReviewSheet> sheet;
        // The running coroutine behind the sheet, empty until the sheet is opened. It finishes
        // only when the sheet is done, so a test presses a button first and then awaits it.
        std::optional<QCoro::Task<void>> reviewing;
    };
    // Fills a caller's struct instead of returning one, since ASSERT_NE works only in a void
    // function. A failed assertion leaves just this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void openReviewOfACollection(OpenReview &review)
    {
        review.agent = ItemsTestWorld::newPerson();
        ItemsTestWorld::join(world->owner, world->businessId, review.agent, {"receive_payment", "view_assigned_collections"}, true);
        review.invoiceId = unpaidInvoice(1000, "Meena Stores");
        awaitTask(InvoiceService::assignInvoiceCollection(review.invoiceId, review.agent.id, ""));
        // The payment is made while the member is signed in so that it counts as collected by
        // them; the owner must be signed in again before the screen opens, because it loads for
        // the current session.
        world->signIn(review.agent, world->businessId);
        awaitTask(InvoiceService::receiveInvoicePayment(review.invoiceId, 100, "cash", ""));
        world->signIn(world->owner, world->businessId);

        review.screen = open<ScopedReceivePaymentScreen>();
        click(review.screen, "tabCollected");
        WAIT_UNTIL(!review.screen->isLoading() && review.screen->summaries().size() == 1, 10000);
        // Started but not awaited: the coroutine lasts as long as the sheet does, and nothing has
        // pressed a button on it yet.
        review.reviewing.emplace(review.screen->_openCollectionReview(review.screen->summaries().first()));
        review.sheet = dialogNamed<CollectionReviewSheet>("collectionReviewSheet");
        ASSERT_NE(review.sheet, nullptr);
        WAIT_UNTIL(review.sheet->state() == CollectionReviewSheet::State::Loaded, 10000);
    }

    // Declared before the host, so even without TearDown the host would be destroyed first, as
    // members go in reverse order.
    std::unique_ptr<ItemsTestWorld> world;
    std::unique_ptr<NavigatorHost> host;
};

} // namespace

TEST_F(CollectionScreens, AnOwnerAssignsSeesTheHandOverAndTakesItOver)
{
    auto *screen = open<ScopedReceivePaymentScreen>();
    EXPECT_EQ(textOf(screen, "messageTitle"), "All caught up!");
    EXPECT_EQ(textOf(screen, "statAmount"), "Rs. 0.00");
    EXPECT_EQ(textOf(screen, "statAmountLabel"), "Total Receivable");
    EXPECT_EQ(child<QPushButton>(screen, "tabAll")->text(), "All");

    const ItemsTestWorld::Person agent = ItemsTestWorld::newPerson();
    ItemsTestWorld::join(world->owner, world->businessId, agent, {"receive_payment", "view_assigned_collections"}, true);
    const qint64 first = unpaidInvoice(1000, "Meena Stores");
    unpaidInvoice(250, "Gopal Dairy");
    // The invoices were made after the screen's first load, so the test reloads explicitly rather
    // than depending on a realtime change to arrive.
    awaitTask(screen->_loadData(true));
    WAIT_EQ(screen->tabCount(ScopedReceivePaymentScreen::OwnerTab::All), 2, 10000);
    EXPECT_EQ(child<QPushButton>(screen, "tabAll")->text(), "All (2)");
    // Both unpaid invoices count in full: 1000 + 250 = 1250.
    EXPECT_EQ(textOf(screen, "statAmount"), "Rs. 1,250.00");

    // Assign the first through its card's button and the dialog.
    Invoice firstInvoice;
    // The invoice id is an optional. If no visible invoice matches, firstInvoice keeps its empty
    // id and the assertion after the loop stops the test.
    for (const Invoice &i : screen->visibleInvoices())
        if (i.id == first)
            firstInvoice = i;
    ASSERT_EQ(firstInvoice.id, first);
    // A QCoro task runs at once up to its first suspension, so the action is already marked as
    // running when this call returns, before the dialog has been answered.
    QCoro::Task<void> assigning = screen->_assignInvoice(firstInvoice);
    // While it runs the invoice's buttons wait; a second press does nothing.
    EXPECT_TRUE(screen->isActionRunning(first));
    auto *dialog = dialogNamed("assignInvoiceDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(child<QComboBox>(dialog, "assignMember")->currentText(), "Farah");
    // The spaces around the note are deliberate: the stored note is compared below with "Market
    // road", so they must be trimmed on the way.
    type(dialog, "assignNote", "  Market road  ");
    click(dialog, "assignButton");
    awaitTask(std::move(assigning));
    EXPECT_FALSE(screen->isActionRunning(first));
    EXPECT_EQ(MessageBar::currentText(screen), "Assigned to Farah");
    WAIT_UNTIL(screen->isAssigned(first), 10000);
    // Asks the service directly, so the assignment is proved to be stored and not merely
    // displayed.
    const QList<AssignedInvoiceCollection> assigned = awaitTask(InvoiceService::searchOwnerAssignedUnpaidInvoices());
    ASSERT_EQ(assigned.size(), 1);
    EXPECT_EQ(assigned[0].assignedNote, "Market road");

    // The member collects part of it in cash.
    world->signIn(agent, world->businessId);
    awaitTask(InvoiceService::receiveInvoicePayment(first, 400, "cash", ""));
    world->signIn(world->owner, world->businessId);

    // A fresh screen is opened because the session changed twice since the first one loaded, and
    // the pointer is reassigned because the old screen has left the stack.
    screen = open<ScopedReceivePaymentScreen>();
    click(screen, "tabCollected");
    WAIT_UNTIL(!screen->isLoading() && screen->summaries().size() == 1, 10000);
    EXPECT_EQ(textOf(screen, "statAmountLabel"), "Pending Handover");
    EXPECT_EQ(textOf(screen, "statAmount"), "Rs. 400.00");
    EXPECT_EQ(textOf(screen, "statFirstLabel"), "Collectors");

    // The review shows the invoice; "Mark Received" takes exactly that over.
    QCoro::Task<void> reviewing = screen->_openCollectionReview(screen->summaries().first());
    auto *sheet = dialogNamed<CollectionReviewSheet>("collectionReviewSheet");
    ASSERT_NE(sheet, nullptr);
    WAIT_UNTIL(sheet->state() == CollectionReviewSheet::State::Loaded, 10000);
    ASSERT_EQ(sheet->details().size(), 1);
    // The three figures belong together: 1000 expected less 400 collected leaves a balance of 600.
    EXPECT_EQ(metricValue(sheet, "totalExpected"), "Rs. 1,000.00");
    EXPECT_EQ(metricValue(sheet, "totalCollected"), "Rs. 400.00");
    EXPECT_EQ(metricValue(sheet, "totalBalance"), "Rs. 600.00");
    EXPECT_DOUBLE_EQ(sheet->expectedTotal(), 1000);
    EXPECT_DOUBLE_EQ(sheet->balanceTotal(), 600);
    EXPECT_EQ(textOf(sheet, "tileReceipts"), "1 receipt");
    click(sheet, "markReceivedButton");
    // Awaiting the task covers the hand-over and the closing of the sheet, so the checks after it
    // need no waiting of their own.
    awaitTask(std::move(reviewing));
    EXPECT_FALSE(anyDialogNamed("collectionReviewSheet"));
    EXPECT_EQ(MessageBar::currentText(screen), "Received Rs. 400.00 from Farah");
    EXPECT_TRUE(screen->summaries().isEmpty());
    EXPECT_EQ(textOf(screen, "messageTitle"), "No pending collections");
}

TEST_F(CollectionScreens, AStaleReviewIsRefusedAndNothingIsTakenOver)
{
    OpenReview review;
    ASSERT_NO_FATAL_FAILURE(openReviewOfACollection(review));

    // More money arrives while the owner reads the review.
    world->signIn(review.agent, world->businessId);
    // The open sheet was loaded with the 100 receipt only, so this second receipt makes what it
    // shows out of date.
    awaitTask(InvoiceService::receiveInvoicePayment(review.invoiceId, 50, "bank", ""));
    world->signIn(world->owner, world->businessId);

    click(review.sheet, "markReceivedButton");
    awaitTask(std::move(*review.reviewing));
    EXPECT_TRUE(MessageBar::currentText(review.screen).contains("Review it again"))
        << MessageBar::currentText(review.screen).toStdString();
    const QList<CollectionHandoverSummary> pending = awaitTask(InvoiceService::getPendingCollectionSummaries());
    ASSERT_EQ(pending.size(), 1);
    // 100 + 50 = 150 is still pending: the refusal covers the receipt the owner did see as well as
    // the new one, with no partial take-over.
    EXPECT_DOUBLE_EQ(pending[0].totalAmount, 150);
}

// "Mark Received" pressed while the screen is still busy with another action (a reload): the
// sheet stays open and says so, instead of closing as if the collection had been taken over.
TEST_F(CollectionScreens, AHandOverConfirmedWhileTheScreenIsBusyKeepsTheSheetOpen)
{
    OpenReview review;
    ASSERT_NO_FATAL_FAILURE(openReviewOfACollection(review));
    ScopedReceivePaymentScreen *screen = review.screen;
    QPointer<CollectionReviewSheet> sheet = review.sheet;

    ActionRunner *runner = nullptr;
    // findChildren searches the whole widget tree, so runners belonging to nested widgets can turn
    // up too. Only the one parented directly to the screen is the screen's own.
    for (ActionRunner *candidate : screen->findChildren<ActionRunner *>())
        if (candidate->parent() == screen)
            runner = candidate;
    ASSERT_NE(runner, nullptr);
    // Not started yet, so the action below waits on its timeout for as long as the test wants the
    // screen to be busy.
    QTimer gate;
    gate.setSingleShot(true);
    QCoro::Task<bool> holding = runner->run([&gate]() -> QCoro::Task<QString> {
        co_await qCoro(&gate, &QTimer::timeout);
        co_return QString();
    });
    // Without this the press below could go through normally and the test would not exercise the
    // busy case at all.
    ASSERT_TRUE(runner->isBusy());

    click(sheet, "markReceivedButton");
    WAIT_UNTIL(MessageBar::currentText(sheet).contains("still updating"), 10000);
    EXPECT_TRUE(sheet->isVisible());
    // The summary is still pending in the backend, so the refused press took nothing over.
    EXPECT_EQ(awaitTask(InvoiceService::getPendingCollectionSummaries()).size(), 1);

    // A zero timeout fires on the next turn of the event loop, which lets the held action finish.
    gate.start(0);
    awaitTask(std::move(holding));
    // Both sides must be idle before the second press: the screen's runner has to be free, and the
    // sheet must have finished handling the first press. The pointer is tested before it is used
    // because the sheet could have been destroyed meanwhile.
    WAIT_UNTIL(!runner->isBusy() && sheet && !sheet->isBusy(), 10000);
    // The same sheet is pressed again, which shows that the refusal left it usable.
    click(sheet, "markReceivedButton");
    awaitTask(std::move(*review.reviewing));
    EXPECT_TRUE(awaitTask(InvoiceService::getPendingCollectionSummaries()).isEmpty());
}

TEST_F(CollectionScreens, AMemberWhoCollectsSeesOnlyTheirAssignments)
{
    const ItemsTestWorld::Person agent = ItemsTestWorld::newPerson();
    ItemsTestWorld::join(world->owner, world->businessId, agent, {"receive_payment", "view_assigned_collections"}, true);
    const qint64 mine = unpaidInvoice(700, "Meena Stores");
    // Left unassigned on purpose. If it leaked into the member's view, the amount due would read
    // 1,000 instead of 700 and the list would hold two invoices.
    unpaidInvoice(300, "Not mine");
    awaitTask(InvoiceService::assignInvoiceCollection(mine, agent.id, "Collect before noon"));
    world->signIn(agent, world->businessId);

    auto *screen = open<ScopedReceivePaymentScreen>();
    EXPECT_TRUE(ScopedReceivePaymentScreen::_usesAssignedCollections());
    // isVisibleTo asks whether the widget would show if the screen did, so the answer depends on
    // the tab being hidden and not on the state of the window.
    EXPECT_FALSE(child<QWidget>(screen, "tabAll")->isVisibleTo(screen));
    EXPECT_FALSE(child<QWidget>(screen, "sortOption")->isVisibleTo(screen));
    ASSERT_EQ(screen->memberAssigned().size(), 1);
    EXPECT_EQ(screen->memberAssigned()[0].invoice.id, mine);
    EXPECT_EQ(textOf(screen, "statAmountLabel"), "Assigned Due");
    EXPECT_EQ(textOf(screen, "statAmount"), "Rs. 700.00");
    EXPECT_EQ(textOf(screen, "statFirstLabel"), "Unpaid");
    EXPECT_EQ(textOf(screen, "statSecondLabel"), "Partial");
    // The button is expected not to exist at all, which is stricter than being hidden.
    EXPECT_EQ(child<QPushButton>(screen, "deassignButton"), nullptr);
}

TEST_F(CollectionScreens, AnOlderAnswerNeverReplacesANewerOne)
{
    unpaidInvoice(100, "Meena Stores");
    auto *screen = open<ScopedReceivePaymentScreen>();
    // There must be an invoice to show, otherwise a late "All" answer that wrongly replaced the
    // list would look the same as one that was dropped.
    ASSERT_EQ(screen->visibleInvoices().size(), 1);

    // The invoices table is held, so a load of "All" waits on it while a load of "Collected"
    // (which reads receipts only) answers first.
    auto db = TestBackend::admin();
    // PostgreSQL keeps a table lock until its transaction ends, so the explicit transaction is
    // what holds the lock across the steps below.
    db->exec("BEGIN");
    // This is the one lock mode that blocks plain reads too; a weaker one would let the "All"
    // query through.
    db->exec("LOCK TABLE public.invoices IN ACCESS EXCLUSIVE MODE");
    // Kept as a running task, since awaiting it here would wait on a lock that only this test
    // releases.
    QCoro::Task<void> older = screen->_loadData(false);
    screen->_selectTab(ScopedReceivePaymentScreen::OwnerTab::Collected);
    // Loading must end while the older load is still blocked, so the flag has to follow the newest
    // request and not count every one outstanding.
    WAIT_UNTIL(!screen->isLoading(), 10000);
    EXPECT_TRUE(screen->visibleInvoices().isEmpty());
    EXPECT_EQ(textOf(screen, "statAmountLabel"), "Pending Handover");
    // Releases the lock, and only now can the older load get its answer.
    db->exec("COMMIT");
    awaitTask(std::move(older));
    // The older "All" answer arrived last and changed nothing.
    EXPECT_TRUE(screen->visibleInvoices().isEmpty());
    EXPECT_EQ(textOf(screen, "messageTitle"), "No pending collections");
}

TEST_F(CollectionScreens, TheBillingCustomRangeTakesTheLastDayToItsLastInstant)
{
    const qint64 inside = unpaidInvoice(100, "Last moment");
    const qint64 outside = unpaidInvoice(100, "Next day");
    const qint64 before = unpaidInvoice(100, "Day before");
    // Three days back keeps the whole range, and the midnight after it, in the past. If today is
    // the 10th, the range runs from the 6th to the 7th and ends at the midnight that starts the
    // 8th.
    const QDate last = IstTime::now().date().addDays(-3);
    const QDate first = last.addDays(-1);
    // 23:59:59.5 India time on the last day, India midnight after it, and just before the first.
    const QDateTime lastMidnight = IstTime::startOfIstDay(last.year(), last.month(), last.day());
    const QDateTime firstMidnight = IstTime::startOfIstDay(first.year(), first.month(), first.day());
    auto db = TestBackend::admin();
    // Backdates an invoice directly in the database. The time is sent in UTC with milliseconds,
    // because a format with whole seconds would lose the half second that the boundary cases rely
    // on.
    const auto setCreated = [&](qint64 id, const QDateTime &at) {
        db->exec("UPDATE invoices SET created_at = $1::timestamptz WHERE id = $2",
                 {at.toUTC().toString(Qt::ISODateWithMs).toUtf8(), QByteArray::number(id)});
    };
    // 86,399,500 ms is 23:59:59.5 after midnight, still inside the last day. The next case adds
    // 86,400 s, a full day, and lands on the first instant that must be left out.
    setCreated(inside, lastMidnight.addMSecs(86399500));
    setCreated(outside, lastMidnight.addSecs(86400));
    setCreated(before, firstMidnight.addMSecs(-500));

    auto *screen = open<BillingScreen>();
    screen->_applyCustomRange(first, last);
    WAIT_UNTIL(!screen->isLoading(), 10000);
    QList<qint64> ids;
    for (const Invoice &invoice : screen->invoices())
        ids << *invoice.id;
    // Comparing the whole list proves both edges at once: the invoice half a second before the
    // range and the one exactly at its end are both missing.
    EXPECT_EQ(ids, QList<qint64>{inside});
    EXPECT_TRUE(child<QWidget>(screen, "customDateChip")->isVisibleTo(screen));
}

TEST_F(CollectionScreens, BulkDeleteTakesOnlyWhatTheTypeFilterShows)
{
    const qint64 gst = unpaidInvoice(100, "GST buyer", "gst_invoice");
    const qint64 plain = unpaidInvoice(100, "Plain buyer", "non_gst_invoice");
    auto *screen = open<BillingScreen>();
    ASSERT_EQ(screen->invoices().size(), 2);
    screen->_startSelectionForInvoice(gst);
    screen->_toggleInvoiceSelection(plain);
    EXPECT_EQ(screen->selectedCount(), 2);
    EXPECT_EQ(textOf(screen, "selectionCount"), "2 selected");

    // Hiding the bill of supply drops it from the selection: nothing hidden is deleted.
    screen->_setTypeFilter(BillingScreen::TypeFilter::gstOnly);
    EXPECT_EQ(screen->selectedInvoiceIds(), QList<qint64>{gst});
    // Runs until the confirmation dialog is answered, so it is awaited only after the button has
    // been pressed.
    QCoro::Task<void> deleting = screen->_deleteSelectedItems();
    auto *confirm = dialogNamed("confirmDialog");
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(textOf(confirm, "dialogText").contains("delete 1 invoice(s)"));
    click(confirm, "confirmButton");
    awaitTask(std::move(deleting));
    EXPECT_EQ(MessageBar::currentText(screen), "1 item(s) deleted successfully");
    EXPECT_FALSE(screen->selectionMode());
    WAIT_UNTIL(!screen->isLoading(), 10000);
    // The GST filter is still set, yet the bill of supply is in this list: invoices() holds what
    // was loaded, before the type filter is applied.
    ASSERT_EQ(screen->invoices().size(), 1);
    EXPECT_EQ(screen->invoices()[0].id, plain);
}

TEST_F(CollectionScreens, DueListsSplitByTheIndiaDate)
{
    const QDate today = IstTime::now().date();
    // Writes the due date straight to the database, as unpaidInvoice creates invoices without one.
    const auto dueOn = [](qint64 id, const QDate &day) {
        auto db = TestBackend::admin();
        db->exec("UPDATE invoices SET due_date = $1::date WHERE id = $2",
                 {day.toString(Qt::ISODate).toUtf8(), QByteArray::number(id)});
    };
    const qint64 dueToday = unpaidInvoice(100, "");
    const qint64 overdue = unpaidInvoice(200, "Late payer");
    const qint64 later = unpaidInvoice(300, "Early");
    dueOn(dueToday, today);
    dueOn(overdue, today.addDays(-1));
    // Due tomorrow, so it must appear in neither list; each case below expects exactly one
    // invoice.
    dueOn(later, today.addDays(1));

    struct Case {
        DueInvoicesFilter filter;
        qint64 id;
        QString badge, customer;
    };
    // The invoice due today was made with an empty customer name, which the card replaces with
    // "Walk-in Customer".
    for (const Case &c : {Case{DueInvoicesFilter::dueToday, dueToday, "Due Today", "Walk-in Customer"},
                          Case{DueInvoicesFilter::overdue, overdue, "Overdue", "Late payer"}}) {
        auto *screen = new DueInvoicesScreen(c.filter);
        Navigator::replaceStack(screen);
        WAIT_UNTIL(!screen->isLoading(), 10000);
        ASSERT_EQ(screen->invoices().size(), 1);
        EXPECT_EQ(screen->invoices()[0].id, c.id);
        EXPECT_EQ(textOf(screen, "dueCount"), "1");
        EXPECT_EQ(textOf(screen, "cardBadge"), c.badge);
        EXPECT_EQ(textOf(screen, "cardCustomer"), c.customer);
    }
    // Paid in full: gone from the list, which then says so.
    awaitTask(InvoiceService::receiveInvoicePayment(overdue, 200, "cash", ""));
    // A new screen is opened so the list is loaded after the payment, which covers the full 200
    // due.
    auto *screen = new DueInvoicesScreen(DueInvoicesFilter::overdue);
    Navigator::replaceStack(screen);
    WAIT_UNTIL(!screen->isLoading(), 10000);
    EXPECT_EQ(textOf(screen, "dueCount"), "0");
    EXPECT_EQ(textOf(screen, "messageTitle"), "No overdue invoices");
    EXPECT_EQ(DueInvoicesScreen::_formatDueDate("2025-03-05"), "05/03/2025");
    // Text that cannot be read as a date is shown unchanged.
    EXPECT_EQ(DueInvoicesScreen::_formatDueDate("someday"), "someday");
}

TEST(BillingRules, WindowsAreRollingAndACustomRangeEndsBeforeTheNextIndiaMidnight)
{
    using namespace BillingRules;
    const QDateTime now = QDateTime::fromString("2025-03-05T12:00:00Z", Qt::ISODate);
    struct Case {
        DateFilter filter;
        qint64 seconds;
    };
    // The lengths are whole days in seconds, for instance 7 x 86,400 = 604,800.
    for (const Case &c : {Case{DateFilter::last24Hours, 86400}, Case{DateFilter::last7Days, 604800},
                          Case{DateFilter::last30Days, 2592000}, Case{DateFilter::last90Days, 7776000}}) {
        SCOPED_TRACE(dateFilterLabel(c.filter).toStdString());
        const std::optional<Window> window = resolvedWindow(c.filter, now, std::nullopt);
        ASSERT_TRUE(window.has_value());
        EXPECT_EQ(window->end, now);
        EXPECT_EQ(window->start.secsTo(now), c.seconds);
        // A rolling window is closed by `end` and leaves `endBefore` empty; a custom range does
        // the opposite, as the checks at the end of this test show.
        EXPECT_FALSE(window->endBefore.has_value());
    }
    // The custom filter without chosen dates gives no window at all.
    EXPECT_FALSE(resolvedWindow(DateFilter::custom, now, std::nullopt).has_value());
    const std::optional<Window> custom =
        resolvedWindow(DateFilter::custom, now, std::make_pair(QDate(2025, 2, 28), QDate(2025, 3, 1)));
    ASSERT_TRUE(custom.has_value());
    // India is five and a half hours ahead of UTC, so 28 February starts there at 18:30 UTC on the
    // 27th. The last day is 1 March, so the range stops before 2 March begins, at 18:30 UTC on 1
    // March. Adding the day also has to cross the end of February correctly.
    EXPECT_EQ(custom->start, QDateTime::fromString("2025-02-27T18:30:00Z", Qt::ISODate));
    EXPECT_EQ(custom->endBefore, QDateTime::fromString("2025-03-01T18:30:00Z", Qt::ISODate));
    EXPECT_FALSE(custom->end.has_value());
}

TEST(BillingRules, ATypeFilterKeepsTheStoredTypesOfItsKindForInvoicesAndBills)
{
    using namespace BillingRules;
    struct Case {
        TypeFilter filter;
        QString type;
        bool invoiceKept;
        bool billKept;
    };
    // Each stored type is tried on an invoice and on a bill. A sales type is not kept for a bill,
    // nor a purchase type for an invoice, and an empty type passes only the "all" filter: it does
    // not count as non-GST.
    const Case cases[] = {
        {TypeFilter::all, "gst_invoice", true, true},
        {TypeFilter::all, "", true, true},
        {TypeFilter::gstOnly, "gst_invoice", true, false},
        {TypeFilter::gstOnly, "gst_purchase", false, true},
        {TypeFilter::gstOnly, "non_gst_invoice", false, false},
        {TypeFilter::nonGstOnly, "non_gst_invoice", true, false},
        {TypeFilter::nonGstOnly, "non_gst_purchase", false, true},
        {TypeFilter::nonGstOnly, "gst_purchase", false, false},
        {TypeFilter::nonGstOnly, "", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(typeFilterLabel(c.filter).toStdString() + " / " + c.type.toStdString());
        Invoice invoice;
        invoice.invoiceType = c.type;
        PurchaseBill bill;
        bill.purchaseBillType = c.type;
        EXPECT_EQ(keeps(c.filter, invoice), c.invoiceKept);
        EXPECT_EQ(keeps(c.filter, bill), c.billKept);
    }
}

TEST(BillingRules, CardTexts)
{
    using namespace BillingRules;
    const QDate today(2025, 3, 5);
    Invoice pending;
    pending.paymentStatus = "partial";
    pending.dueAmount = 10;
    struct Case {
        std::optional<QString> due;
        QString status;
        double amount;
        QString expected;
    };
    // With 5 March 2025 as today, the badge depends on the due date only while money is owed: a
    // paid status, a zero due amount or a missing date each give no badge. An unreadable date is
    // shown as it stands after "Due".
    const QList<Case> cases{
        {"2025-03-05", "partial", 10, "Due Today"},
        {"2025-03-04", "unpaid", 10, "Overdue"},
        {"2025-03-31", "unpaid", 10, "Due 31/03/2025"},
        {"soon", "unpaid", 10, "Due soon"},
        {"2025-03-04", "paid", 10, ""},
        {"2025-03-04", "partial", 0, ""},
        {std::nullopt, "unpaid", 10, ""},
    };
    for (const Case &c : cases) {
        Invoice invoice = pending;
        invoice.dueDate = c.due;
        invoice.paymentStatus = c.status;
        invoice.dueAmount = c.amount;
        EXPECT_EQ(dueDateBadge(invoice, today).value_or(QString()), c.expected) << c.due.value_or("-").toStdString();
    }
    // The stored time is UTC and the card shows India time: 08:37 + 5:30 = 14:07.
    EXPECT_EQ(formatDateTime("2025-01-05T08:37:00Z"), "05/01/2025  14:07");
    EXPECT_EQ(formatDateTime("later"), "later");
    EXPECT_EQ(PaymentMode::label("upi"), "Cash");
    EXPECT_EQ(PaymentStatus::label("refunded"), "Paid");
    // Parts that are empty or only spaces are dropped along with their separator, so no doubled or
    // trailing bullet appears.
    EXPECT_EQ(metaLine({"Tax Invoice", " ", "Credit", "Unpaid", ""}), "Tax Invoice  \u2022  Credit  \u2022  Unpaid");
}

namespace {
// The summary is taken by value so that the coroutine owns a copy while it is suspended. The two
// flags are pointers to the caller's variables, which must outlive the task. `confirmed` is set
// only by the sheet's callback, `closed` once the sheet has ended either way.
QCoro::Task<void> reviewFrom(QWidget *screen, CollectionHandoverSummary summary, bool *confirmed, bool *closed)
{
    co_await CollectionReviewSheet::open(screen, summary, [confirmed](QList<qint64>) -> QCoro::Task<void> {
        *confirmed = true;
        co_return;
    });
    *closed = true;
}
} // namespace

TEST_F(CollectionScreens, AReviewSheetClosesWithTheScreenThatOpenedIt)
{
    // The screen goes while the sheet is open (the stack replaced, as a sign-out does): the
    // sheet closes too, so its "Mark Received" can never reach a screen that is gone.
    auto *screen = new QWidget;
    Navigator::replaceStack(screen);
    CollectionHandoverSummary summary;
    summary.memberId = world->owner.id;
    summary.memberName = QStringLiteral("Farah");
    bool confirmed = false, closed = false;
    QCoro::Task<void> reviewing = reviewFrom(screen, summary, &confirmed, &closed);
    auto *sheet = dialogNamed<CollectionReviewSheet>("collectionReviewSheet");
    ASSERT_NE(sheet, nullptr);
    // Tracks destruction, which the visibility check cannot show: the sheet must be deleted in the
    // end and not just hidden.
    QPointer<CollectionReviewSheet> sheetAlive(sheet);
    Navigator::replaceStack(new QWidget);
    WAIT_UNTIL(closed, 10000);
    EXPECT_FALSE(anyDialogNamed("collectionReviewSheet"));
    EXPECT_FALSE(confirmed);
    WAIT_UNTIL(!sheetAlive, 5000);
    // The task has already set `closed`; awaiting it finishes it before the flags it points to go
    // out of scope.
    awaitTask(std::move(reviewing));
}

TEST_F(CollectionScreens, TheListsFollowChangesMadeElsewhere)
{
    // A change reaches a list once the server has joined all of its channels.
    const auto joined = [](qsizetype channels) {
        return waitUntil([channels] {
            const QList<QString> open = RealtimeService::openChannelKeys();
            return open.size() == channels && RealtimeService::joinedChannelKeys().size() == channels;
        }, 15000);
    };
    const ItemsTestWorld::Person agent = ItemsTestWorld::newPerson();
    ItemsTestWorld::join(world->owner, world->businessId, agent, {"receive_payment", "view_assigned_collections"}, true);

    // The billing list follows invoices and purchase bills.
    auto *billing = open<BillingScreen>();
    EXPECT_TRUE(billing->invoices().isEmpty());
    ASSERT_TRUE(joined(2)) << "the invoices and purchase bills channels were never joined";
    // No reload is requested after this, so the list can change only through the realtime channel.
    // Creating the invoice before the channels were joined could lose the event.
    const qint64 made = unpaidInvoice(300, "Made Elsewhere");
    WAIT_UNTIL(!billing->isLoading() && billing->invoices().size() == 1, 20000);
    EXPECT_EQ(billing->invoices()[0].id, made);

    // The receive-payment list follows invoices, assignments and collections.
    auto *receive = open<ScopedReceivePaymentScreen>();
    ASSERT_TRUE(joined(3)) << "the invoices, assignments and receipts channels were never joined";
    EXPECT_FALSE(receive->isAssigned(made));
    awaitTask(InvoiceService::assignInvoiceCollection(made, agent.id, ""));
    WAIT_UNTIL(receive->isAssigned(made), 20000);
    world->signIn(agent, world->businessId);
    awaitTask(InvoiceService::receiveInvoicePayment(made, 100, "cash", ""));
    world->signIn(world->owner, world->businessId);
    receive = open<ScopedReceivePaymentScreen>();
    click(receive, "tabCollected");
    WAIT_UNTIL(!receive->isLoading() && receive->summaries().size() == 1, 10000);
    // The channels of the newly opened screen must be joined before the hand-over below, or its
    // change might be missed and the last wait would time out.
    ASSERT_TRUE(joined(3));
    // The hand-over is made through the service, not the screen, so the screen has to learn of it
    // by itself. Only one invoice was collected on, so the first breakdown entry holds all the
    // pending receipts.
    awaitTask(InvoiceService::markCollectionReceived(receive->summaries()[0].memberId,
                                                     awaitTask(InvoiceService::getPendingCollectionBreakdown(
                                                                   receive->summaries()[0].memberId))[0]
                                                         .receiptIds));
    WAIT_UNTIL(!receive->isLoading() && receive->summaries().isEmpty(), 20000);
}
