// InvoiceService against the local backend: what the editor computes is what the backend keeps,
// payments and edits follow the money in paise, and nothing crosses a business.
#include "AnswerDroppingProxy.h"
#include "TaskFailure.h"
#include "TestBackend.h"
#include "items/ItemsTestWorld.h"
#include "services/core/BusinessScope.h"
#include "services/core/PagedRead.h"
#include "services/invoices/InvoiceDraft.h"
#include "services/invoices/InvoiceService.h"
#include "services/items/ItemService.h"
#include "utils/IstTime.h"

#include <gtest/gtest.h>

namespace {

// Builds a bill line without choosing a tax rate; a test that needs tax sets taxRate on the line
// afterwards.
BillItem lineOf(const Item &item, double quantity, double price, const QString &mode = "inclusive")
{
    BillItem line;
    line.item = item;
    line.quantity = quantity;
    line.price = price;
    line.pricingMode = mode;
    return line;
}

// The header and lines the editor would send for `draft`.
struct Written {
    Invoice header;
    // In the order of the draft's lines, which lets a test compare a stored line with the one sent
    // at the same index.
    QList<InvoiceLine> lines;
};

// Takes the totals and the line snapshots from the same draft, so header and lines agree. The paid
// and due amounts, status and number are left unset, because they come from the backend.
Written written(const InvoiceDraft &draft, const QString &customer = "Asha",
                std::optional<QString> dueDate = std::nullopt)
{
    const InvoiceTotals totals = draft.totals();
    Written result;
    result.header.customerName = customer;
    result.header.customerState = draft.customerState;
    result.header.paymentMode = draft.paymentMode;
    result.header.dueDate = dueDate;
    result.header.subtotal = totals.subtotal;
    result.header.taxAmount = totals.taxAmount;
    result.header.grandTotal = totals.grandTotal;
    for (const BillItem &line : draft.lines)
        result.lines.append(draft.lineSnapshot(line));
    return result;
}

// A credit invoice of one untaxed line, nothing collected; its id.
qint64 createCredit(const Item &item, double quantity, double price, std::optional<QString> dueDate = std::nullopt)
{
    InvoiceDraft draft;
    draft.paymentMode = "credit";
    draft.lines = {lineOf(item, quantity, price)};
    const Written w = written(draft, "Asha", dueDate);
    // The explicit 0.0 says that nothing was collected. Leaving the argument out, as the taxed
    // test does, stores the invoice as paid.
    const QJsonObject answer = awaitTask(InvoiceService::createInvoice(w.header, w.lines, 0.0));
    // toInteger() gives 0 when the answer holds no whole number under this key.
    return answer.value("invoice_id").toInteger();
}

// Reads the item again, because the Item a test holds is a copy from when it was added and does
// not follow later sales. The item must have an id and be readable in the active business.
double stockOf(const Item &item)
{
    return awaitTask(ItemService::getItemById(*item.id))->stock;
}

// Counts from today's date in India, not the machine's, so -1 is yesterday there. addDays carries
// over month and year ends.
QString istDate(int daysFromToday)
{
    return IstTime::now().date().addDays(daysFromToday).toString(Qt::ISODate);
}

// Keeps the order of the list, so the tests can check sorting as well as content. An invoice
// without an id shows up as -1 instead of being dropped.
QList<qint64> idsOf(const QList<Invoice> &invoices)
{
    QList<qint64> ids;
    for (const Invoice &invoice : invoices)
        ids << invoice.id.value_or(-1);
    return ids;
}
} // namespace

TEST(InvoiceService, ACreditInvoiceIsPaidEditedAndDeletedToTheExactPaisa)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    // Five in stock at a cost of 10 each, sold at 10.10. The stock and cost checks below follow
    // from these numbers.
    const Item tea = world.addItem("Tea", 5, 10, 10.10);

    // 3 × 10.10 is 30.299999999999997 in double precision; the screens show 30.30.
    InvoiceDraft draft;
    draft.paymentMode = "credit";
    draft.lines = {lineOf(tea, 3, 10.10)};
    const Written w = written(draft);
    const QJsonObject answer = awaitTask(InvoiceService::createInvoice(w.header, w.lines, 0.0));
    const qint64 id = answer.value("invoice_id").toInteger();
    const QString number = answer.value("invoice_number").toString();
    EXPECT_FALSE(number.isEmpty());
    EXPECT_EQ(answer.value("payment_status").toString(), "unpaid");
    // EXPECT_DOUBLE_EQ allows a few units in the last place, so 30.299999999999997 and 30.30 both
    // pass. The payment checks further down are the ones that need the paisa to be exact.
    EXPECT_DOUBLE_EQ(answer.value("due_amount").toDouble(), 30.30);
    // Stock leaves when the invoice is created, even though nothing has been paid: 5 less 3 is 2.
    EXPECT_EQ(stockOf(tea), 2);

    const std::optional<InvoiceBundle> bundle = awaitTask(InvoiceService::getInvoiceBundle(id));
    // The bundle is an optional, and the lines below dereference it, so the test must stop here if
    // it is empty.
    ASSERT_TRUE(bundle.has_value());
    EXPECT_EQ(bundle->invoice.invoiceNumber, number);
    EXPECT_EQ(bundle->invoice.customerName, "Asha");
    EXPECT_EQ(bundle->invoice.paymentMode, "credit");
    ASSERT_EQ(bundle->lines.size(), 1);
    EXPECT_EQ(bundle->lines[0].itemId, tea.id);
    EXPECT_EQ(bundle->lines[0].quantity, 3);
    EXPECT_DOUBLE_EQ(bundle->lines[0].costTotal, 30);       // the batch's cost, worked out by the backend
    EXPECT_FALSE(bundle->invoice.createdAt.isEmpty());

    // Payments: nothing, or more than is due, is refused; exactly the displayed due is taken.
    EXPECT_TRUE(failureOf(InvoiceService::receiveInvoicePayment(id, 0, "cash", "")).contains("valid payment amount"));
    // One paisa above the due amount is already too much.
    EXPECT_TRUE(failureOf(InvoiceService::receiveInvoicePayment(id, 30.31, "cash", ""))
                    .contains("Amount cannot be greater than due amount (Rs. 30.30)"));
    EXPECT_EQ(awaitTask(InvoiceService::receiveInvoicePayment(id, 10, "bank", "UPI")).value("payment_status"),
              QJsonValue("partial"));
    // Taking 10 from 30.299999999999997 leaves slightly less than 20.30, so comparing raw doubles
    // could refuse this last payment or leave a crumb due. Counted in paise, 30.30 less 10 less
    // 20.30 is exactly nothing, and the status becomes "paid".
    EXPECT_EQ(awaitTask(InvoiceService::receiveInvoicePayment(id, 20.30, "cash", "")).value("payment_status"),
              QJsonValue("paid"));
    const QList<InvoicePayment> payments = awaitTask(InvoiceService::getInvoicePayments(id));
    ASSERT_EQ(payments.size(), 2);
    EXPECT_DOUBLE_EQ(payments[0].amount, 20.30);             // newest first
    EXPECT_EQ(payments[1].paymentMode, "bank");
    EXPECT_EQ(payments[1].note, "UPI");

    // An edit below what was received is refused; a larger one keeps the number and leaves the rest due.
    InvoiceDraft smaller = draft;
    // Two at 10.10 make 20.20, which is below the 30.30 already received.
    smaller.lines[0].quantity = 2;
    const Written less = written(smaller);
    EXPECT_TRUE(failureOf(InvoiceService::updateInvoice(less.header, id, less.lines))
                    .contains("Edited grand total cannot be less than already received amount (Rs. 30.30)"));
    // The refused edit has not touched the stock: the three sold are still out.
    EXPECT_EQ(stockOf(tea), 2);
    InvoiceDraft larger = draft;
    // Four at 10.10 make 40.40. With 30.30 received, 10.10 is due again, so a paid invoice goes
    // back to "partial".
    larger.lines[0].quantity = 4;
    const Written more = written(larger);
    const QJsonObject updated = awaitTask(InvoiceService::updateInvoice(more.header, id, more.lines));
    EXPECT_EQ(updated.value("invoice_number").toString(), number);
    EXPECT_EQ(updated.value("payment_status").toString(), "partial");
    EXPECT_DOUBLE_EQ(updated.value("due_amount").toDouble(), 10.10);
    // The edit replaces the old quantity rather than adding to it: 2 in stock plus the 3 returned,
    // less the 4 now sold, is 1.
    EXPECT_EQ(stockOf(tea), 1);
    EXPECT_DOUBLE_EQ(awaitTask(InvoiceService::getInvoiceById(id))->grandTotal, 40.40);
    // Editing keeps the payments already recorded.
    EXPECT_EQ(awaitTask(InvoiceService::getInvoicePayments(id)).size(), 2);

    // An invoice with payments can be deleted. Its four units go back, from 1 to 5, and its
    // payments disappear with it.
    awaitTask(InvoiceService::deleteInvoice(id));
    EXPECT_EQ(stockOf(tea), 5);
    EXPECT_FALSE(awaitTask(InvoiceService::getInvoiceBundle(id)).has_value());
    EXPECT_TRUE(awaitTask(InvoiceService::getInvoicePayments(id)).isEmpty());
}

TEST(InvoiceService, ATaxedInvoiceIsStoredAsTheEditorComputedIt)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const Item tea = world.addItem("Tea", 10, 50, 100);
    const Item rice = world.addItem("Rice", 10, 30, 45.5);

    // GST treats a sale within one state differently from a sale to another, so the same bill is
    // stored once for a customer in the business's own state and once for one outside it.
    for (const char *customerState : {"Karnataka", "Kerala"}) {
        SCOPED_TRACE(customerState);
        InvoiceDraft draft;
        draft.taxEnabled = true;
        draft.businessState = "Karnataka";
        draft.customerState = customerState;
        // One line adds tax to its price and the other contains it, and 1.5 is a fractional
        // quantity, so both ways of pricing are compared with what is stored.
        draft.lines = {lineOf(tea, 2, 100, "exclusive"), lineOf(rice, 1.5, 45.5, "inclusive")};
        draft.lines[0].taxRate = TaxRate{std::nullopt, "GST 18%", "gst", 18, 9, 9, 18, 0};
        draft.lines[1].taxRate = TaxRate{std::nullopt, "GST 5%", "gst", 5, 0, 0, 0, 0};
        const InvoiceTotals totals = draft.totals();
        const Written w = written(draft);
        // No collected amount is passed, so the backend records the invoice as paid in full.
        const qint64 id = awaitTask(InvoiceService::createInvoice(w.header, w.lines)).value("invoice_id").toInteger();

        const InvoiceBundle stored = *awaitTask(InvoiceService::getInvoiceBundle(id));
        EXPECT_EQ(stored.invoice.paymentStatus, "paid");
        // These are exact comparisons of doubles: the backend must keep the editor's figures
        // without rounding or recomputing them differently.
        EXPECT_EQ(stored.invoice.paidAmount, totals.grandTotal);
        EXPECT_EQ(stored.invoice.grandTotal, totals.grandTotal);
        EXPECT_EQ(stored.invoice.subtotal, totals.subtotal);
        EXPECT_EQ(stored.invoice.taxAmount, totals.taxAmount);
        ASSERT_EQ(stored.lines.size(), 2);
        for (int i = 0; i < 2; ++i) {
            // The backend fills in the costs, which the sent lines do not have. With these
            // cleared, the rest must equal what was sent.
            InvoiceLine withoutCosts = stored.lines[i];
            withoutCosts.costTotal = withoutCosts.profitAmount = 0;
            EXPECT_EQ(withoutCosts, w.lines[i]) << i;
        }
        // Two units at the batch cost of 50.
        EXPECT_DOUBLE_EQ(stored.lines[0].costTotal, 100);
        EXPECT_NEAR(stored.lines[0].profitAmount, 100, 1e-9);   // 200 taxable less 100 cost
        // The tax groups rebuilt from the saved lines and the two states must equal those the
        // editor showed, so a reopened invoice displays the same tax.
        EXPECT_EQ(TaxGrouping::ofSavedLines("Karnataka", stored.invoice.customerState, stored.lines),
                  totals.taxBreakdowns);
    }

    // More than the open batches hold: refused by name, nothing written.
    InvoiceDraft tooMuch;
    // Each of the two invoices above took 1.5 of the rice, so 7 are left and 8 is too many. The
    // tea line comes first and could be filled on its own, which makes it the test for a partly
    // written invoice.
    tooMuch.lines = {lineOf(tea, 1, 100), lineOf(rice, 8, 45.5)};
    const Written w = written(tooMuch);
    const int before = awaitTask(InvoiceService::searchInvoices(200)).size();
    EXPECT_TRUE(failureOf(InvoiceService::createInvoice(w.header, w.lines)).contains("Insufficient stock for Rice"));
    EXPECT_EQ(awaitTask(InvoiceService::searchInvoices(200)).size(), before);
    // Two invoices of 2 leave 6 of the 10. A 5 here would mean that the tea was taken although the
    // invoice was refused.
    EXPECT_EQ(stockOf(tea), 6);
}

TEST(InvoiceService, SearchMatchesNumbersAnywhereAndDatesInclusively)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const Item tea = world.addItem("Tea", 10, 1, 2);
    const qint64 first = createCredit(tea, 1, 2);
    const qint64 second = createCredit(tea, 1, 2);
    const Invoice newest = *awaitTask(InvoiceService::getInvoiceById(second));

    // Newest first; a limit of 1 therefore keeps the later invoice.
    EXPECT_EQ(idsOf(awaitTask(InvoiceService::searchInvoices(200))), (QList<qint64>{second, first}));
    EXPECT_EQ(idsOf(awaitTask(InvoiceService::searchInvoices(1))), (QList<qint64>{second}));
    // A query of blanks counts as no filter, and both invoices come back.
    EXPECT_EQ(awaitTask(InvoiceService::searchInvoices(200, {.invoiceNumberQuery = "   "})).size(), 2);
    // Any part of the number, in any case.
    const QString part = newest.invoiceNumber.right(4).toLower();
    // The leading blank must be trimmed, or the text would not be found in the number.
    EXPECT_TRUE(idsOf(awaitTask(InvoiceService::searchInvoices(200, {.invoiceNumberQuery = " " + part})))
                    .contains(second));
    EXPECT_TRUE(awaitTask(InvoiceService::searchInvoices(200, {.invoiceNumberQuery = "no-such-number"})).isEmpty());
    // Typed text is matched literally: pattern characters match only themselves.
    for (const char *typed : {"%", "_", "\\", "INV_", "%0"})
        EXPECT_TRUE(awaitTask(InvoiceService::searchInvoices(200, {.invoiceNumberQuery = typed})).isEmpty()) << typed;
    // And they find a number that holds them: "%" a literal percent, "_" a literal underscore.
    TestBackend::admin()->exec("UPDATE invoices SET invoice_number = 'DISC-10%_OFF' WHERE id = $1",
                               {QByteArray::number(first)});
    // "%_o" checks two things at once: both pattern characters are literal, and the letter matches
    // the capital O of "OFF".
    for (const char *typed : {"%", "_", "10%", "%_o"})
        EXPECT_EQ(idsOf(awaitTask(InvoiceService::searchInvoices(200, {.invoiceNumberQuery = typed}))),
                  QList<qint64>{first})
            << typed;
    // As a wildcard, "_" would match the percent sign after "10" and find the renamed invoice.
    EXPECT_TRUE(awaitTask(InvoiceService::searchInvoices(200, {.invoiceNumberQuery = "10_"})).isEmpty())
        << "\"_\" is no wildcard";

    // The bounds below are built from the creation time the backend stored, not the test machine's
    // clock, so a difference between the two cannot spoil the check.
    const QDateTime created = QDateTime::fromString(newest.createdAt, Qt::ISODateWithMs);
    ASSERT_TRUE(created.isValid()) << newest.createdAt.toStdString();
    // QDateTime holds milliseconds, so any finer part of the stored time is lost in reading. One
    // millisecond on each side keeps the invoice inside the range anyway.
    const QDateTime from = created.addMSecs(-1);
    const QDateTime to = created.addMSecs(1);
    EXPECT_TRUE(idsOf(awaitTask(InvoiceService::searchInvoices(200, {.startDate = from, .endDate = to})))
                    .contains(second));
    // Each bound is tried alone and must empty the list: a start after the newer invoice, then an
    // end an hour before it, when neither invoice existed.
    EXPECT_TRUE(awaitTask(InvoiceService::searchInvoices(200, {.startDate = created.addSecs(60)})).isEmpty());
    EXPECT_TRUE(awaitTask(InvoiceService::searchInvoices(200, {.endDate = created.addSecs(-3600)})).isEmpty());
}

TEST(InvoiceService, DueListsAndCountsFollowTheIndiaDate)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const Item tea = world.addItem("Tea", 50, 1, 2);
    // The due dates are counted from today in India, so the expected lists hold on whatever day
    // the test runs.
    const qint64 longAgo = createCredit(tea, 1, 2, istDate(-3));
    const qint64 yesterday = createCredit(tea, 1, 2, istDate(-1));
    const qint64 alsoYesterday = createCredit(tea, 1, 2, istDate(-1));
    const qint64 today = createCredit(tea, 1, 2, istDate(0));
    createCredit(tea, 1, 2, istDate(1));                       // not yet due
    createCredit(tea, 1, 2);                                   // no due date
    const qint64 settled = createCredit(tea, 1, 2, istDate(-2));
    // The full 2 is paid, so this invoice must stay off the overdue list although its date has
    // passed.
    awaitTask(InvoiceService::receiveInvoicePayment(settled, 2, "cash", ""));
    const qint64 partial = createCredit(tea, 1, 2, istDate(0));
    // Only 1 of 2 is paid, so the rest is still due and the invoice must stay on today's list.
    awaitTask(InvoiceService::receiveInvoicePayment(partial, 1, "cash", ""));

    EXPECT_EQ(idsOf(awaitTask(InvoiceService::getOverdueInvoices())),
              (QList<qint64>{longAgo, alsoYesterday, yesterday}));   // by due date, then newest first
    // Both are due on the same day, so the newer one comes first.
    EXPECT_EQ(idsOf(awaitTask(InvoiceService::getDueTodayInvoices())), (QList<qint64>{partial, today}));
    // Two due today and three overdue, matching the lengths of the lists above.
    EXPECT_EQ(awaitTask(InvoiceService::getDueDateMetrics()), (DueDateMetrics{2, 3}));
}

TEST(InvoiceService, DueDatesAreReadAsIndiaCalendarDays)
{
    // 00:10 in India is still the previous day in UTC; the India day decides.
    const QDateTime todayStart =
        IstTime::startOfIstDayContaining(QDateTime(QDate(2025, 1, 14), QTime(18, 40), Qt::UTC));
    // Every case below is measured against this day, so nothing after it would mean much if it
    // were wrong.
    ASSERT_EQ(todayStart, IstTime::startOfIstDay(2025, 1, 15));
    using Kind = InvoiceService::DueKind;
    // A text with a zone counts by its date in UTC: 23:30Z stays on the 15th, although it is 05:00
    // on the 16th in India. A time without a zone counts by its written date. Later is also the
    // answer for missing and unreadable dates, which keeps them out of both due lists.
    const std::pair<std::optional<QString>, Kind> cases[] = {
        {"2025-01-15", Kind::Today},
        {"2025-01-14", Kind::Overdue},
        {"2024-12-31", Kind::Overdue},
        {"2025-01-16", Kind::Later},
        {"2025-01-15T23:30:00Z", Kind::Today},
        {"2025-01-16T02:00:00+05:30", Kind::Today},   // 20:30 UTC on the 15th
        {"2025-01-14T10:00:00", Kind::Overdue},
        {"15/01/2025", Kind::Later},                  // not ISO-8601: left out
        {" 2025-01-15", Kind::Later},                 // blanks around it: left out
        {"2025-01-15 ", Kind::Later},
        {"2025-02-30", Kind::Later},
        {"", Kind::Later},
        {"   ", Kind::Later},
        {std::nullopt, Kind::Later},
    };
    for (const auto &[dueDate, kind] : cases)
        EXPECT_EQ(InvoiceService::_dueKind(dueDate, todayStart), kind) << dueDate.value_or("(none)").toStdString();
}

TEST(InvoiceService, ListsWithoutALimitAreReadWhole)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    // A server that answers at most two rows at a time.
    struct PageSize {
        // The initializer runs before the constructor body, so this holds the old page size and
        // not the 2.
        int saved = PagedRead::pageSize;
        PageSize() { PagedRead::pageSize = 2; }
        // Runs on an early return from a failed ASSERT too, so the small page size does not leak
        // into later tests.
        ~PageSize() { PagedRead::pageSize = saved; }
    } pageSize;

    QList<Item> items;
    InvoiceDraft draft;
    draft.paymentMode = "credit";
    // Five lines at two per page need three reads, the last one holding a single row. Each line
    // has its own item and quantity, so a repeated or skipped row shows up.
    for (int i = 0; i < 5; ++i) {
        items << world.addItem(QStringLiteral("Item %1").arg(i), 10, 1, 2);
        draft.lines << lineOf(items.last(), i + 1, 2);
    }
    const Written w = written(draft);
    const qint64 id = awaitTask(InvoiceService::createInvoice(w.header, w.lines, 0.0)).value("invoice_id").toInteger();
    // The lines add up to 2 × 15 = 30, so all three payments fit within the due amount. Three rows
    // again go past one page, and the different amounts show their order.
    for (double amount : {1.0, 2.0, 3.0})
        awaitTask(InvoiceService::receiveInvoicePayment(id, amount, "cash", ""));

    const QList<InvoiceLine> lines = awaitTask(InvoiceService::getInvoiceLines(id));
    ASSERT_EQ(lines.size(), 5);
    // Checks the order across the page borders as well as the count.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(lines[i].itemId, items[i].id) << i;
    const QList<InvoicePayment> payments = awaitTask(InvoiceService::getInvoicePayments(id));
    ASSERT_EQ(payments.size(), 3);
    // Newest first over both pages: the last payment leads, and the first one comes from the
    // second page.
    EXPECT_EQ(payments[0].amount, 3.0);
    EXPECT_EQ(payments[2].amount, 1.0);
}

TEST(InvoiceService, NoBusinessSeesOrChangesAnotherBusinesssInvoices)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const Item tea = world.addItem("Tea", 10, 1, 2);
    const qint64 id = createCredit(tea, 2, 2);
    const ItemsTestWorld::Person clerk = ItemsTestWorld::newPerson();
    ItemsTestWorld::join(world.owner, world.businessId, clerk, {"receive_payment"}, false);
    const ItemsTestWorld::Person stranger = ItemsTestWorld::newPerson();
    const QString otherBusiness = ItemsTestWorld::createBusiness(stranger, "Other Stores");

    InvoiceDraft draft;
    // A bill that the stock allows, since 8 of the 10 are left. The refusals below are then about
    // access and not about the goods.
    draft.lines = {lineOf(tea, 1, 2)};
    const Written w = written(draft);

    // Another business's owner, with their own business active, reaches nothing of it.
    world.signIn(stranger, otherBusiness);
    // Reads of another business's invoice come back empty instead of failing, while writes are
    // refused as if the invoice were not there.
    EXPECT_FALSE(awaitTask(InvoiceService::getInvoiceBundle(id)).has_value());
    EXPECT_TRUE(awaitTask(InvoiceService::getInvoiceLines(id)).isEmpty());
    EXPECT_TRUE(awaitTask(InvoiceService::searchInvoices(200)).isEmpty());
    EXPECT_TRUE(failureOf(InvoiceService::deleteInvoice(id)).contains("Invoice not found"));
    EXPECT_TRUE(failureOf(InvoiceService::receiveInvoicePayment(id, 1, "cash", "")).contains("Invoice not found"));
    EXPECT_TRUE(failureOf(InvoiceService::updateInvoice(w.header, id, w.lines)).contains("Invoice not found"));
    // ... nor with the business named as if it were active.
    {
        // Only the scope on the client names the owner's business; the sign-in is still the
        // stranger's. This shows that the backend decides by who is signed in, not by the business
        // the client claims.
        FixedBusinessScope claimed(world.businessId, stranger.id);
        // Declared after the scope it uses, so it is destroyed first and the override ends with
        // the block.
        BusinessScope::Override asIfActive(claimed);
        EXPECT_TRUE(awaitTask(InvoiceService::searchInvoices(200)).isEmpty());
        // With the owner's business named, the refusal is about the business itself, so even
        // deleting no longer answers "Invoice not found".
        EXPECT_TRUE(failureOf(InvoiceService::createInvoice(w.header, w.lines)).contains("do not have access"));
        EXPECT_TRUE(failureOf(InvoiceService::deleteInvoice(id)).contains("do not have access"));
    }

    // A member who may take payments but not write invoices.
    world.signIn(clerk, world.businessId);
    EXPECT_TRUE(failureOf(InvoiceService::createInvoice(w.header, w.lines)).contains("permission to create invoices"));
    // "(no failure)" is what failureOf gives for a task that succeeds. These checks only require
    // some refusal and do not fix its wording.
    EXPECT_NE(failureOf(InvoiceService::deleteInvoice(id)), "(no failure)");
    EXPECT_NE(failureOf(InvoiceService::updateInvoice(w.header, id, w.lines)), "(no failure)");

    // Without an active business reads answer nothing and writes are refused.
    {
        FixedBusinessScope none(QString(), world.owner.id);
        // The owner is signed in with full rights before the override takes the business away, so
        // the missing business is the only reason left for the empty answers and refusals.
        world.signIn(world.owner, world.businessId);
        BusinessScope::Override withoutBusiness(none);
        EXPECT_TRUE(awaitTask(InvoiceService::searchInvoices(200)).isEmpty());
        EXPECT_FALSE(awaitTask(InvoiceService::getInvoiceById(id)).has_value());
        // The counts come back as zeros rather than as an error.
        EXPECT_EQ(awaitTask(InvoiceService::getDueDateMetrics()), (DueDateMetrics{}));
        EXPECT_TRUE(failureOf(InvoiceService::createInvoice(w.header, w.lines)).contains("No active business selected"));
        EXPECT_TRUE(failureOf(InvoiceService::receiveInvoicePayment(id, 1, "cash", "")).contains("No active business"));
    }
    // The owner still finds it whole.
    world.signIn(world.owner, world.businessId);
    // Still one line and "unpaid": none of the deletes, edits and payments refused above has left
    // a trace.
    const InvoiceBundle kept = *awaitTask(InvoiceService::getInvoiceBundle(id));
    EXPECT_EQ(kept.lines.size(), 1);
    EXPECT_EQ(kept.invoice.paymentStatus, "unpaid");
}

// A payment whose answer was lost as the connection broke is sent again by the network layer
// itself; the money is still taken once.
TEST(InvoiceService, APaymentSentAgainByTheNetworkLayerIsTakenOnce)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const Item rice = world.addItem("Rice", 10, 40, 60);
    // Five at 60, so 300 is due before the payment.
    const qint64 invoiceId = createCredit(rice, 5, 60);
    AnswerDroppingProxy network(QUrl(TestBackend::url()), "/rest/v1/rpc/pay_invoice");
    // Signing in again with the proxy's address sends the traffic through it from here on. The
    // invoice was created before that, directly on the backend.
    world.signIn(world.owner, world.businessId, network.url());
    // Only the first answer is lost, so the repeated request can get through and report its
    // result.
    network.dropNextAnswers(1, AnswerDroppingProxy::Cut::BeforeTheAnswer);

    const QJsonObject answer = awaitTask(InvoiceService::receiveInvoicePayment(invoiceId, 120, "cash", ""));
    // Proves that the repeat really happened; with a single request, the checks below would pass
    // without testing anything.
    EXPECT_EQ(network.markedRequests(), 2) << "the request went twice";
    // 300 less 120 is 180. Had the payment been taken twice, 60 would be left.
    EXPECT_DOUBLE_EQ(answer.value("due_amount").toDouble(), 180);
    const QList<InvoicePayment> payments = awaitTask(InvoiceService::getInvoicePayments(invoiceId));
    // One row only: the repeated request has not recorded a second payment.
    ASSERT_EQ(payments.size(), 1);
    EXPECT_DOUBLE_EQ(payments[0].amount, 120);
    // Read again from the backend, so the stored amount is checked as well as the one in the
    // answer.
    EXPECT_DOUBLE_EQ(awaitTask(InvoiceService::getInvoiceById(invoiceId))->dueAmount, 180);
}
