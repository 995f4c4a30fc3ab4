// The customer and supplier detail screens on Qt's offscreen platform: against the local backend
// (what is shown belongs to that party of that business), and against a stand-in backend where
// the order and failure of replies matter.
#include "AwaitTask.h"
#include "FakePartyBackend.h"
#include "PartyTestWorld.h"
#include "TestBackend.h"
#include "WidgetTest.h"
#include "screens/documents/InvoicePreviewScreen.h"
#include "screens/parties/CustomersSuppliersScreen.h"
#include "screens/parties/PartyCard.h"
#include "screens/parties/PartyDetailScreen.h"
#include "screens/parties/PartyDetailViews.h"
#include "screens/purchases/PurchaseBillDetailScreen.h"
#include "services/core/RealtimeService.h"
#include "services/parties/PartyService.h"
#include "services/team/TeamService.h"
#include "theme/AppTheme.h"
#include "utils/CurrencyFormat.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/NavigatorHost.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QPdfDocument>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using PartyDetailViews::DocumentRow;

namespace {

// What the page shows now, as a person reads it.
struct Shown {
    // The five lists run in parallel: index 0 of each one belongs to the topmost row, so a test
    // can compare a whole column with one expected list.
    QStringList numbers, dates, totals, statuses, colours;
};

// Pending events are settled first so that rows from a reply just received exist and have their
// places. findChildren gives no order a reader would see, so the rows are sorted by y(), which is
// measured from the parent widget and orders them rightly while the rows share one parent.
QList<DocumentRow *> rows(const QWidget *screen)
{
    settleEvents();
    QList<DocumentRow *> shown = screen->findChildren<DocumentRow *>();
    std::sort(shown.begin(), shown.end(), [](auto *a, auto *b) { return a->y() < b->y(); });
    return shown;
}

// Built on rows(), so it too settles events and reads top to bottom. The date and total are read
// from the labels themselves, while status and colour come from the row's own accessors.
Shown shownRows(const QWidget *screen)
{
    Shown out;
    for (DocumentRow *row : rows(screen)) {
        out.numbers << row->number();
        out.dates << row->findChild<QLabel *>("documentDate")->text();
        out.totals << row->findChild<QLabel *>("documentTotal")->text();
        out.statuses << row->statusText();
        out.colours << row->statusColor();
    }
    return out;
}

// A missing label comes back as text, for instance "<no errorText>", so a comparison fails with
// the missing name in its message instead of crashing on a null pointer.
QString label(const QWidget *screen, const QString &name)
{
    settleEvents();
    auto *found = screen->findChild<QLabel *>(name);
    return found ? found->text() : QStringLiteral("<no %1>").arg(name);
}

// The information card's labels, top to bottom.
QStringList infoLabels(const QWidget *screen)
{
    // The card names each value label "info:" plus its caption, and the order of captions is part
    // of what the tests check. Heights are compared in window coordinates, because y() alone would
    // only compare labels that have the same parent.
    QList<QLabel *> values;
    for (QLabel *value : screen->findChildren<QLabel *>())
        if (value->objectName().startsWith("info:"))
            values << value;
    std::sort(values.begin(), values.end(),
              [](auto *a, auto *b) { return a->mapTo(a->window(), QPoint()).y() < b->mapTo(b->window(), QPoint()).y(); });
    QStringList labels;
    for (QLabel *value : values)
        labels << value->objectName().mid(5);
    // Cuts the five characters of "info:", so "info:Phone" becomes "Phone".
    return labels;
}

// A sum in SQL over the party's documents, read in paise and shown as the app shows money.
QString sqlSum(const char *table, const char *partyColumn, const char *column, qint64 partyId, const QString &business)
{
    // The database multiplies by 100 and casts to bigint so the sum travels as a whole number:
    // 550.25 is read as 55025 and divided back below. coalesce turns the NULL that sum gives for
    // no rows into 0. Table and column names cannot be bound as parameters, so they are joined
    // into the text and have to be fixed names from the test; the business and party ids are
    // bound.
    const qint64 paise = PartyTestWorld::count(QByteArray("SELECT coalesce(sum(") + column + " * 100), 0)::bigint FROM public." +
                                                   table + " WHERE business_id = $1 AND " + partyColumn + " = $2",
                                               {business.toUtf8(), QByteArray::number(partyId)});
    return CurrencyFormat::format(double(paise) / 100.0);
}

const QString red = PartyDetailViews::unpaidColor;
const QString orange = PartyDetailViews::partialColor;
const QString green = PartyDetailViews::paidColor;

// Fixture for the cases against the local backend. Each case gets a new world of test data with a
// second business beside the active one, and a shown host window in which Navigator puts the
// screens.
class PartyDetail : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AppTheme::lightTheme().applyTo(*qApp); }

    void SetUp() override
    {
        // Stands first because everything after it needs the backend.
        ZENTU_REQUIRE_BACKEND();
        world = std::make_unique<PartyTestWorld>();
        other = world->addBusiness("Other Business");
        host = std::make_unique<NavigatorHost>();
        host->resize(1000, 900);
        host->show();
    }
    // GoogleTest runs TearDown even when SetUp ended early. The host may then still be null, and
    // reset() on an empty pointer does nothing. Otherwise the window goes here, before the world
    // is destroyed with the fixture.
    void TearDown() override { host.reset(); }

    // Makes the screen the only one on the stack and waits for its first load to end, whether it
    // succeeded or failed; callers look at loadError() themselves. It uses EXPECT because
    // GoogleTest's ASSERT macros cannot be used in a function that returns a value.
    template <typename Screen>
    Screen *open(Screen *screen)
    {
        Navigator::replaceStack(screen);
        EXPECT_TRUE(waitUntil([&] { return !screen->isLoading(); })) << "the page never loaded";
        return screen;
    }
    // The amount due is derived as total minus paid, so 500.5 with 200.25 paid stores 300.25. The
    // status is not derived: it is stored as passed, and the caller has to keep it in step with
    // the amounts when that matters. The creation time is always given, since the page's order and
    // dates depend on it.
    qint64 invoice(qint64 customer, const char *number, const char *createdAt, double total, double paid,
                   const char *status, const QString &business = {})
    {
        return world->document("invoices", {{"customer_id", customer}, {"invoice_number", number}, {"created_at", createdAt},
                                            {"grand_total", total}, {"paid_amount", paid}, {"due_amount", total - paid},
                                            {"payment_status", status}},
                               business);
    }
    // The supplier's counterpart of invoice(), with the same rule for the amount due and the
    // status stored as passed.
    qint64 bill(qint64 supplier, const char *number, const char *createdAt, double total, double paid, const char *status,
                const QString &business = {})
    {
        return world->document("purchase_bills", {{"supplier_id", supplier}, {"bill_number", number}, {"created_at", createdAt},
                                                  {"grand_total", total}, {"paid_amount", paid}, {"due_amount", total - paid},
                                                  {"payment_status", status}},
                               business);
    }
    // Reads the customer through the app's own service, so the screen is given the record a person
    // would have opened from the list. When the name is absent the case is marked failed and an
    // empty customer without an id is returned, because a value has to be returned.
    Customer customerNamed(const QString &name)
    {
        for (const Customer &c : awaitTask(PartyService::active<Customer>()))
            if (c.name == name)
                return c;
        ADD_FAILURE() << "no customer " << name.toStdString();
        return {};
    }
    Supplier supplierNamed(const QString &name)
    {
        for (const Supplier &s : awaitTask(PartyService::active<Supplier>()))
            if (s.name == name)
                return s;
        ADD_FAILURE() << "no supplier " << name.toStdString();
        return {};
    }

    std::unique_ptr<PartyTestWorld> world;
    QString other;
    std::unique_ptr<NavigatorHost> host;
};

} // namespace

TEST_F(PartyDetail, CustomerPageShowsThatCustomersInvoicesOfThisBusinessOnly)
{
    // Blank, padded and empty fields are stored on purpose. The information card further down has
    // to show a dash for the blank phone and the empty tax number, trim the email, and use a
    // sentence of its own for the missing address.
    const qint64 asha = world->customer({{"name", "Asha Traders"}, {"phone", "   "}, {"email", " asha@example.test "},
                                         {"state", "Kerala"}, {"gst_number", ""}, {"address", ""}});
    invoice(asha, "INV-1", "2026-01-05T12:00:00Z", 1000, 1000, "paid");
    invoice(asha, "INV-2", "2026-02-10T12:00:00Z", 500.5, 200.25, "partial");
    invoice(asha, "INV-3", "2026-02-28T19:00:00Z", 250, 0, "unpaid"); // 00:30 on 1 March in India
    // Another customer of this business, and a customer of the same name in another business.
    const qint64 ravi = world->customer({{"name", "Ravi Stores"}});
    invoice(ravi, "INV-4", "2026-03-02T12:00:00Z", 7777, 0, "unpaid");
    const qint64 twin = world->customer({{"name", "Asha Traders"}}, other);
    invoice(twin, "INV-1", "2026-03-03T12:00:00Z", 99999, 0, "unpaid", other);
    invoice(twin, "INV-9", "2026-03-04T12:00:00Z", 5, 0, "partial", other);

    // The name exists in both businesses by now. The lookup has to find the one in the active
    // business, or the figures below would be those of the twin.
    auto *screen = open(new PartyDetailScreen(customerNamed("Asha Traders")));
    ASSERT_FALSE(screen->loadError()) << screen->loadError()->toStdString();
    EXPECT_EQ(label(screen, "appBarTitle"), "Customer Details");
    EXPECT_EQ(label(screen, "partyNameTitle"), "Asha Traders");

    const Shown shown = shownRows(screen);
    // Newest first, although the invoices were stored oldest first.
    EXPECT_EQ(shown.numbers, QStringList({"INV-3", "INV-2", "INV-1"}));
    EXPECT_EQ(shown.dates, QStringList({"2026-03-01", "2026-02-10", "2026-01-05"}));
    EXPECT_EQ(shown.totals,
              QStringList({CurrencyFormat::format(250), CurrencyFormat::format(500.5), CurrencyFormat::format(1000)}));
    EXPECT_EQ(shown.statuses, QStringList({"UNPAID", "PARTIAL", "PAID"}));
    // On the customer page a partial invoice is red like an unpaid one. The supplier page has a
    // third colour for it, so the two expectations differ on purpose.
    EXPECT_EQ(shown.colours, QStringList({red, red, green}));

    EXPECT_EQ(label(screen, "statValue:Total Invoices"), "3");
    // Unpaid and partial both count as pending: INV-3 and INV-2.
    EXPECT_EQ(label(screen, "statValue:Pending Invoices"), "2");
    // The summary is checked against sums taken straight from the tables, limited to this customer
    // and this business.
    EXPECT_EQ(label(screen, "summaryValue:Total Sales"), sqlSum("invoices", "customer_id", "grand_total", asha, world->businessId));
    EXPECT_EQ(label(screen, "summaryValue:Received"), sqlSum("invoices", "customer_id", "paid_amount", asha, world->businessId));
    EXPECT_EQ(label(screen, "summaryValue:Outstanding Due"), sqlSum("invoices", "customer_id", "due_amount", asha, world->businessId));
    // A fixed figure beside the SQL sum, so that the page and the helper cannot agree on a wrong
    // one: 0 + 300.25 + 250 = 550.25.
    EXPECT_EQ(label(screen, "summaryValue:Outstanding Due"), CurrencyFormat::format(550.25));

    EXPECT_EQ(infoLabels(screen), QStringList({"Phone", "Email", "State", "GST / Tax ID", "Address"}));
    EXPECT_EQ(label(screen, "info:Phone"), "—");
    EXPECT_EQ(label(screen, "info:Email"), "asha@example.test");
    EXPECT_EQ(label(screen, "info:State"), "Kerala");
    EXPECT_EQ(label(screen, "info:GST / Tax ID"), "—");
    EXPECT_EQ(label(screen, "info:Address"), "No address added");

    // The same-named customer of the other business, opened while this business is active: the
    // server keeps every one of its documents out.
    Customer stranger = customerNamed("Asha Traders");
    stranger.id = twin;
    auto *foreign = open(new PartyDetailScreen(stranger));
    // The twin has two invoices in its own business, for 99999 and 5. Under this business its id
    // gives the ordinary empty page with zero figures.
    EXPECT_TRUE(shownRows(foreign).numbers.isEmpty());
    EXPECT_EQ(label(foreign, "summaryValue:Total Sales"), CurrencyFormat::format(0));
    EXPECT_EQ(label(foreign, "emptyDocumentsText"), "No invoices found");
}

TEST_F(PartyDetail, SupplierPageShowsThatSuppliersBillsOfThisBusinessOnly)
{
    // The email is left out altogether, the address is padded and the notes hold a single space,
    // so the card has to treat absent and blank values alike and trim the rest.
    const qint64 lakshmi = world->supplier({{"name", "Lakshmi Agencies"}, {"phone", "98450 12345"}, {"state", "Karnataka"},
                                            {"gst_number", "29ABCDE1234F1Z5"}, {"address", "  12 MG Road  "}, {"notes", " "}});
    bill(lakshmi, "PB-1", "2026-01-07T12:00:00Z", 1200, 1200, "paid");
    bill(lakshmi, "PB-2", "2026-02-11T12:00:00Z", 800, 300, "partial");
    bill(lakshmi, "PB-3", "2026-02-19T18:30:00Z", 99.99, 0, "unpaid"); // India midnight of 20 February
    const qint64 neighbour = world->supplier({{"name", "Gupta Wholesale"}});
    bill(neighbour, "PB-4", "2026-02-21T12:00:00Z", 4321, 0, "unpaid");
    const qint64 twin = world->supplier({{"name", "Lakshmi Agencies"}}, other);
    bill(twin, "PB-1", "2026-03-01T12:00:00Z", 55555, 0, "unpaid", other);

    auto *screen = open(new PartyDetailScreen(supplierNamed("Lakshmi Agencies")));
    ASSERT_FALSE(screen->loadError()) << screen->loadError()->toStdString();
    EXPECT_EQ(label(screen, "appBarTitle"), "Supplier Details");
    const Shown shown = shownRows(screen);
    EXPECT_EQ(shown.numbers, QStringList({"PB-3", "PB-2", "PB-1"}));
    EXPECT_EQ(shown.dates, QStringList({"2026-02-20", "2026-02-11", "2026-01-07"}));
    EXPECT_EQ(shown.statuses, QStringList({"UNPAID", "PARTIAL", "PAID"}));
    // Here the partial bill is orange, where the customer page shows red.
    EXPECT_EQ(shown.colours, QStringList({red, orange, green}));
    EXPECT_EQ(label(screen, "statValue:Total Bills"), "3");
    EXPECT_EQ(label(screen, "statValue:Pending Bills"), "2");
    // Each caption is paired with the column it has to add up. The caption is streamed into the
    // failure, which would otherwise not say which of the three was wrong.
    for (const auto &[shownAs, column] : {std::pair{"Total Purchase", "grand_total"}, std::pair{"Paid", "paid_amount"},
                                          std::pair{"Outstanding Due", "due_amount"}})
        EXPECT_EQ(label(screen, QString("summaryValue:") + shownAs),
                  sqlSum("purchase_bills", "supplier_id", column, lakshmi, world->businessId))
            << shownAs;
    // 0 + 500 + 99.99 = 599.99, a fixed figure beside the SQL sums.
    EXPECT_EQ(label(screen, "summaryValue:Outstanding Due"), CurrencyFormat::format(599.99));

    // The tax number comes before the state on this page.
    EXPECT_EQ(infoLabels(screen), QStringList({"Phone", "Email", "GST / Tax ID", "State", "Address", "Notes"}));
    EXPECT_EQ(label(screen, "info:Email"), "—");
    EXPECT_EQ(label(screen, "info:GST / Tax ID"), "29ABCDE1234F1Z5");
    EXPECT_EQ(label(screen, "info:Address"), "12 MG Road");
    EXPECT_EQ(label(screen, "info:Notes"), "No notes added");
}

TEST_F(PartyDetail, PartiesWithoutDocumentsOrWithoutAnId)
{
    const qint64 quiet = world->customer({{"name", "Quiet Customer"}});
    world->supplier({{"name", "Quiet Supplier"}});
    world->quotation(quiet); // a quotation is no invoice: it counts for nothing here
    // Has no id, so there is nothing to ask the server about; the page still has to finish loading
    // and show the same empty state as a party without documents.
    Customer unsaved;
    unsaved.name = "Never Saved";
    const struct {
        // Each page is built only when its turn comes, because open() replaces the stack, and with
        // it the page of the case before.
        std::function<PartyDetailScreen *()> make;
        const char *count, *pending, *empty;
    } cases[] = {
        {[&] { return new PartyDetailScreen(customerNamed("Quiet Customer")); }, "Total Invoices", "Pending Invoices",
         "No invoices found"},
        {[&] { return new PartyDetailScreen(supplierNamed("Quiet Supplier")); }, "Total Bills", "Pending Bills",
         "No purchase bills found"},
        {[&] { return new PartyDetailScreen(unsaved); }, "Total Invoices", "Pending Invoices", "No invoices found"},
    };
    // Taller than any of these pages needs.
    host->resize(1000, 1600);
    for (const auto &c : cases) {
        PartyDetailScreen *screen = open(c.make());
        SCOPED_TRACE(label(screen, "partyNameTitle").toStdString());
        EXPECT_FALSE(screen->loadError());
        EXPECT_EQ(label(screen, QString("statValue:") + c.count), "0");
        EXPECT_EQ(label(screen, QString("statValue:") + c.pending), "0");
        EXPECT_EQ(label(screen, "summaryValue:Outstanding Due"), CurrencyFormat::format(0));
        EXPECT_EQ(label(screen, "emptyDocumentsText"), c.empty);
        EXPECT_TRUE(rows(screen).isEmpty());
        // The page is taller than what it shows: the spare height stays below, not in the card.
        const QLabel *address = screen->findChild<QLabel *>("info:Address");
        ASSERT_TRUE(address);
        // The text is a single line. Two line spacings leave room for margins but not for a label
        // stretched over the spare height.
        EXPECT_LE(address->height(), 2 * address->fontMetrics().lineSpacing());
    }
}

TEST_F(PartyDetail, AnInvoiceOpensAsItsPreviewAndOnlyAPaymentThereReloads)
{
    const qint64 asha = world->customer({{"name", "Asha Traders"}});
    invoice(asha, "INV-1", "2026-01-05T12:00:00Z", 1000, 400, "partial");
    const qint64 gone = invoice(asha, "INV-2", "2026-02-05T12:00:00Z", 300, 0, "unpaid");
    auto *screen = open(new PartyDetailScreen(customerNamed("Asha Traders")));
    ASSERT_EQ(shownRows(screen).numbers, QStringList({"INV-2", "INV-1"}));

    // The list is newest first, so index 1 is INV-1, the partly paid invoice.
    QTest::mouseClick(rows(screen).at(1), Qt::LeftButton);
    // The preview is not on top right after the click, as the invoice is fetched first, so the
    // test waits for it to appear.
    WAIT_UNTIL(qobject_cast<InvoicePreviewScreen *>(Navigator::top()), 30000);
    auto *preview = qobject_cast<InvoicePreviewScreen *>(Navigator::top());
    EXPECT_EQ(preview->title(), "Invoice Preview");
    EXPECT_TRUE(preview->offersPayment()) << "a partly paid invoice takes a payment there";
    EXPECT_GT(preview->document()->pageCount(), 0);

    // Closed without a payment: nothing is read again, though the books moved meanwhile.
    TestBackend::admin()->exec("UPDATE public.invoices SET paid_amount = 1000, due_amount = 0, payment_status = 'paid'"
                               " WHERE business_id = $1 AND invoice_number = 'INV-1'",
                               {world->businessId.toUtf8()});
    Navigator::pop(preview);
    WAIT_UNTIL(!screen->isOpeningDocument(), 5000);
    // Checked as soon as the opening has ended: no reload is under way that could change the rows
    // later.
    EXPECT_EQ(screen->loadsRunning(), 0);
    EXPECT_EQ(shownRows(screen).statuses, QStringList({"UNPAID", "PARTIAL"}));

    // Closed after a payment: figures and list follow.
    QTest::mouseClick(rows(screen).at(1), Qt::LeftButton);
    WAIT_UNTIL(qobject_cast<InvoicePreviewScreen *>(Navigator::top()), 30000);
    // No payment is made here. The preview is closed with the result that reports one, and the
    // page then reads the values written by the UPDATE above. This shows that the result alone
    // decides whether the page reloads.
    Navigator::pop(Navigator::top(), InvoicePreviewScreen::paidResult);
    WAIT_EQ(shownRows(screen).statuses, QStringList({"UNPAID", "PAID"}), 15000);
    // INV-1 is now paid in full and INV-2 has nothing paid, so 1000 + 0 is received and one
    // invoice is still pending.
    EXPECT_EQ(label(screen, "summaryValue:Received"), CurrencyFormat::format(1000));
    EXPECT_EQ(label(screen, "statValue:Pending Invoices"), "1");

    // An invoice deleted elsewhere opens nothing and says nothing.
    TestBackend::admin()->exec("DELETE FROM public.invoices WHERE id = $1", {QByteArray::number(gone)});
    // Clears whatever the bar said before, so that the empty text at the end can only mean the
    // failed opening stayed silent.
    MessageBar::clear(screen);
    QTest::mouseClick(rows(screen).at(0), Qt::LeftButton);
    WAIT_UNTIL(!screen->isOpeningDocument(), 15000);
    settleEvents();
    EXPECT_EQ(Navigator::top(), screen);
    EXPECT_EQ(MessageBar::currentText(screen), "");
}

TEST_F(PartyDetail, ABillOpensItsDetailAndEveryReturnReloads)
{
    const qint64 lakshmi = world->supplier({{"name", "Lakshmi Agencies"}});
    const qint64 kept = bill(lakshmi, "PB-1", "2026-01-07T12:00:00Z", 1200, 0, "unpaid");
    const qint64 deleted = bill(lakshmi, "PB-2", "2026-02-11T12:00:00Z", 800, 0, "unpaid");
    auto *screen = open(new PartyDetailScreen(supplierNamed("Lakshmi Agencies")));
    ASSERT_EQ(shownRows(screen).numbers, QStringList({"PB-2", "PB-1"}));

    // Deleted while its screen is open (as its delete button does): the return reloads.
    QTest::mouseClick(rows(screen).at(0), Qt::LeftButton);
    auto *detail = qobject_cast<PurchaseBillDetailScreen *>(Navigator::top());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->billId(), deleted);
    // The bill has to be read before it is deleted, or the detail screen would be loading a row
    // that no longer exists.
    WAIT_UNTIL(!detail->isLoading(), 15000);
    TestBackend::admin()->exec("DELETE FROM public.purchase_bills WHERE id = $1", {QByteArray::number(deleted)});
    Navigator::pop(detail, true);
    WAIT_EQ(shownRows(screen).numbers, QStringList({"PB-1"}), 15000);
    EXPECT_EQ(label(screen, "summaryValue:Outstanding Due"), CurrencyFormat::format(1200));

    // Closed with no result at all: still read again.
    QTest::keyClick(rows(screen).at(0), Qt::Key_Return);
    detail = qobject_cast<PurchaseBillDetailScreen *>(Navigator::top());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->billId(), kept);
    // Written while the detail is open and unknown to it. Only a new read of the list after the
    // pop can show PAID.
    TestBackend::admin()->exec("UPDATE public.purchase_bills SET paid_amount = 1200, due_amount = 0, payment_status = 'paid'"
                               " WHERE id = $1",
                               {QByteArray::number(kept)});
    Navigator::pop(detail);
    WAIT_EQ(shownRows(screen).statuses, QStringList({"PAID"}), 15000);
    EXPECT_EQ(label(screen, "statValue:Pending Bills"), "0");
}

TEST_F(PartyDetail, TappingADirectoryCardOpensThatPartyAndTheDirectoryReloadsAfter)
{
    world->customer({{"name", "Asha Traders"}});
    world->customer({{"name", "Ravi Stores"}});
    world->supplier({{"name", "Lakshmi Agencies"}});
    auto *directory = new CustomersSuppliersScreen;
    Navigator::replaceStack(directory);
    WAIT_UNTIL(!directory->isLoading(), 15000);
    // Without its live channel the directory shows a party added later only by reloading.
    RealtimeService::unsubscribeAll();
    // Finds a card by the name it shows. A reload replaces cards, and those waiting for deletion
    // would still be found as children, so their deferred deletes are carried out first. Cards of
    // the hidden tab are passed over. Null means not there yet, which lets the lambda serve as the
    // condition of a wait.
    const auto cardNamed = [&](const QString &name) -> PartyCard * {
        settleEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (PartyCard *card : directory->findChildren<PartyCard *>())
            if (card->isVisibleTo(directory) && card->findChild<QLabel *>("partyName")->text() == name)
                return card;
        return nullptr;
    };
    const struct {
        const char *tab, *name, *screen;
    } cases[] = {{"customersTab", "Ravi Stores", "customerDetailScreen"},
                 {"suppliersTab", "Lakshmi Agencies", "supplierDetailScreen"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        click(directory, c.tab);
        WAIT_UNTIL(cardNamed(c.name), 15000);
        // The card is looked up anew instead of keeping the pointer from the wait, because a
        // reload in between would have replaced it. The point is given because a click without one
        // lands in the centre of the widget.
        QTest::mouseClick(cardNamed(c.name), Qt::LeftButton, {}, QPoint(60, 20));
        auto *detail = qobject_cast<PartyDetailScreen *>(Navigator::top());
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(detail->objectName(), c.screen);
        WAIT_UNTIL(!detail->isLoading(), 15000);
        EXPECT_EQ(label(detail, "partyNameTitle"), c.name);

        // A party added meanwhile shows once the detail page closes.
        const QString added = QString("Added while away ") + c.tab;
        world->customer({{"name", added}});
        world->supplier({{"name", added}});
        click(detail, "backButton");
        WAIT_UNTIL(Navigator::top() == directory, 5000);
        WAIT_UNTIL(cardNamed(added), 15000);
    }
}

// ---- against a stand-in backend ----------------------------------------------------------------

namespace {

// Fixture for cases where the test decides what the server answers and when. The client is signed
// in against the fake backend, and the team context is loaded before a screen is made, as screens
// work for the business it names.
class PartyDetailReplies : public ::testing::Test {
protected:
    static constexpr const char *summaryPath = "/rest/v1/rpc/get_customer_summary";
    static constexpr const char *invoicesPath = "/rest/v1/invoices";

    void SetUp() override
    {
        client = std::make_unique<SignedInClient>(backend.url(), "key", FakePartyBackend::userId, "fake@example.test",
                                                  "token");
        awaitTask(TeamService::loadContext());
        host = std::make_unique<NavigatorHost>();
        host->resize(900, 800);
        host->show();
    }
    void TearDown() override
    {
        // The window goes first, so no screen is left when the channels are closed and the
        // persisted team state is cleared for the next case.
        host.reset();
        RealtimeService::unsubscribeAll();
        TeamService::clearPersistedState();
    }
    static Customer customer()
    {
        Customer c;
        c.id = 7;
        c.name = "Asha Traders";
        return c;
    }
    // Nothing is received, so the amount due equals the sales and one number is enough to
    // recognise a summary on the page.
    static QJsonObject summary(double sales)
    {
        return {{"total_sales", sales}, {"total_received", 0}, {"total_due", sales}};
    }
    // The rows share one creation time, so the page shows them in the order of the reply and the
    // expected lists can follow it.
    static QJsonObject row(qint64 id, const QString &number, const QString &status)
    {
        return {{"id", id}, {"invoice_number", number}, {"payment_status", status}, {"grand_total", 10},
                {"created_at", "2026-01-02T10:00:00+00:00"}};
    }

    FakePartyBackend backend;
    std::unique_ptr<SignedInClient> client;
    std::unique_ptr<NavigatorHost> host;
};

} // namespace

TEST_F(PartyDetailReplies, StatusesCountAndColourAsStored)
{
    // Stored texts the server's own rules would refuse still reach the page from older data.
    const QJsonArray stored{row(1, "A", "paid"), row(2, "B", "Partial"), row(3, "C", "partial"), row(4, "D", "UNPAID"),
                            row(5, "E", "")};
    backend.on(invoicesPath, [stored](const auto &) { return std::optional(FakePartyBackend::Reply{200, stored}); });
    // Serves the same rows as bills by moving the value of invoice_number to bill_number. take()
    // removes the old key, so the page cannot find the number under the invoice's name.
    backend.on("/rest/v1/purchase_bills", [stored](const auto &) {
        QJsonArray bills;
        for (const QJsonValue &r : stored) {
            QJsonObject b = r.toObject();
            b.insert("bill_number", b.take("invoice_number"));
            bills << b;
        }
        return std::optional(FakePartyBackend::Reply{200, bills});
    });
    backend.on(summaryPath, [](const auto &) { return std::optional(FakePartyBackend::Reply{200, summary(50)}); });
    backend.on("/rest/v1/rpc/get_supplier_summary", [](const auto &) {
        // Only the purchase total is sent. The paid figure is absent here, and the supplier page
        // has to show it as zero.
        return std::optional(FakePartyBackend::Reply{200, QJsonObject{{"total_purchase", 50}}});
    });

    auto *customerPage = new PartyDetailScreen(customer());
    Navigator::replaceStack(customerPage);
    WAIT_UNTIL(!customerPage->isLoading(), 15000);
    const Shown customerRows = shownRows(customerPage);
    EXPECT_EQ(customerRows.statuses, QStringList({"PAID", "PARTIAL", "PARTIAL", "UNPAID", ""}));
    // Only "paid" is green on the customer page. The empty status falls to red with the rest, yet
    // it is not among the pending ones counted below.
    EXPECT_EQ(customerRows.colours, QStringList({green, red, red, red, red}));
    // Counted in lower case: "Partial", "partial" and "UNPAID".
    EXPECT_EQ(label(customerPage, "statValue:Pending Invoices"), "3");
    EXPECT_EQ(label(customerPage, "summaryValue:Received"), CurrencyFormat::format(0));

    Supplier s;
    s.id = 8;
    s.name = "Lakshmi Agencies";
    auto *supplierPage = new PartyDetailScreen(s);
    Navigator::replaceStack(supplierPage);
    WAIT_UNTIL(!supplierPage->isLoading(), 15000);
    // Only the exact "partial" is orange.
    EXPECT_EQ(shownRows(supplierPage).colours, QStringList({green, red, orange, red, red}));
    EXPECT_EQ(label(supplierPage, "statValue:Pending Bills"), "3");
    EXPECT_EQ(label(supplierPage, "summaryValue:Paid"), CurrencyFormat::format(0)) << "a missing key counts as 0";
}

TEST_F(PartyDetailReplies, AFailedFirstLoadOffersRetryAndGoBackAndAFailedReloadKeepsThePage)
{
    // Read by the handler at every request, so changing it switches the server between failing and
    // answering while the page stays open.
    bool failing = true;
    backend.on(summaryPath, [](const auto &) { return std::optional(FakePartyBackend::Reply{200, summary(120)}); });
    backend.on(invoicesPath, [&](const auto &) {
        if (failing)
            return std::optional(FakePartyBackend::Reply{500, QJsonObject{{"code", "XX000"}, {"message", "database is down"}}});
        return std::optional(FakePartyBackend::Reply{200, QJsonArray{row(1, "INV-1", "unpaid")}});
    });
    // A plain widget at the bottom of the stack, so the detail screen is pushed on top of
    // something, as in the app.
    Navigator::replaceStack(new QWidget);
    auto *screen = new PartyDetailScreen(customer());
    Navigator::push(screen);
    WAIT_UNTIL(!screen->isLoading(), 15000);
    ASSERT_TRUE(screen->loadError());
    EXPECT_EQ(label(screen, "errorText"), "database is down");
    // The summary request succeeded with 120 and only the invoices failed. The page still has to
    // show the error alone and not half of its content.
    EXPECT_EQ(screen->findChild<QLabel *>("summaryValue:Outstanding Due"), nullptr) << "no zero figures on a failure";

    failing = false;
    click(screen, "retryButton");
    WAIT_EQ(shownRows(screen).numbers, QStringList({"INV-1"}), 15000);
    EXPECT_FALSE(screen->loadError());
    EXPECT_EQ(label(screen, "summaryValue:Outstanding Due"), CurrencyFormat::format(120));

    failing = true;
    // Stands for any later reload. Since the page already has content, the failure goes to the
    // message bar, and the figures and rows stay as they were.
    awaitTask(screen->_loadSummary());
    EXPECT_EQ(MessageBar::currentText(screen), "database is down");
    EXPECT_EQ(shownRows(screen).numbers, QStringList({"INV-1"}));
    EXPECT_EQ(label(screen, "summaryValue:Outstanding Due"), CurrencyFormat::format(120));

    // A first failure's way back.
    auto *again = new PartyDetailScreen(customer());
    Navigator::push(again);
    // The server is still failing, so this page's first load ends in the error view, which holds
    // the button pressed next.
    WAIT_UNTIL(again->loadError().has_value(), 15000);
    click(again, "goBackButton");
    WAIT_UNTIL(Navigator::top() == screen, 5000);
}

TEST_F(PartyDetailReplies, OnlyTheLatestLoadIsApplied)
{
    backend.on(summaryPath, [](const auto &) { return std::optional<FakePartyBackend::Reply>(); }); // held
    backend.on(invoicesPath, [&](const FakePartyBackend::Request &) {
        // The request being answered is already in the list, so the first one is "reply 1" and the
        // second "reply 2". The number tells which request's rows ended up on the page.
        const int asked = int(backend.received(invoicesPath).size());
        return std::optional(FakePartyBackend::Reply{200, QJsonArray{row(asked, QString("reply %1").arg(asked), "paid")}});
    });
    auto *screen = new PartyDetailScreen(customer());
    Navigator::replaceStack(screen);
    WAIT_EQ(backend.heldCount(), 1, 15000);
    // Started without waiting for its end: its summary request is held too, so awaiting it here
    // would never finish.
    screen->_loadSummary();
    WAIT_EQ(backend.heldCount(), 2, 15000);

    // The newer load answers first and shows; the older one answers later and changes nothing.
    backend.releaseNewest({200, summary(222)});
    WAIT_UNTIL(!screen->isLoading(), 15000);
    EXPECT_EQ(label(screen, "summaryValue:Total Sales"), CurrencyFormat::format(222));
    backend.releaseOldest({200, summary(111)});
    // Waits until the older load has run out. Checking sooner would prove nothing, since its
    // answer might not have been handled yet.
    WAIT_EQ(screen->loadsRunning(), 0, 15000);
    EXPECT_EQ(backend.received(invoicesPath).size(), 2) << "both loads ran to their end";
    EXPECT_EQ(label(screen, "summaryValue:Total Sales"), CurrencyFormat::format(222));
    // A load asks for invoices only after its summary has come. The newer load was answered first,
    // so it sent the first invoice request and got "reply 1"; the older one got "reply 2", which
    // must not appear.
    EXPECT_EQ(shownRows(screen).numbers, QStringList({"reply 1"}));
}

// Needs neither backend nor window, as documentDate() is static and works on the row alone. India
// is five and a half hours ahead of UTC, so 18:30 UTC is the instant where the date changes. Text
// that is no date comes back unchanged.
TEST(PartyDetailDates, DocumentsAreDatedInIndia)
{
    const struct {
        const char *stored, *shown;
    } cases[] = {
        {"2026-02-28T19:00:00Z", "2026-03-01"},         // 00:30 in India
        {"2026-02-28T18:29:59.999+00:00", "2026-02-28"}, // 23:59:59.999 in India
        {"2026-02-28 18:30:00+00", "2026-03-01"},        // as the database writes it
        {"2026-03-01T00:10:00+05:30", "2026-03-01"},
        {"2026-03-01", "2026-03-01"},                    // a date alone stays that date
        {"soon", "soon"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PartyDetailScreen::documentDate({{"created_at", c.stored}}), c.shown) << c.stored;
}
