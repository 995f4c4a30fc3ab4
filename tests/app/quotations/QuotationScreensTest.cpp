// The quotation screens on the offscreen platform against the local backend: the actions a
// stored status offers and what they do, the list's tabs, counters and failures, and the
// editor's lines, "No Tax" and saving.
#include "AwaitTask.h"
#include "TestBackend.h"
#include "WidgetTest.h"
#include "documents/DocumentFiles.h"
#include "items/ItemsTestWorld.h"
#include "screens/documents/InvoicePreviewScreen.h"
#include "screens/invoices/CreateInvoiceScreen.h"
#include "screens/quotations/CreateQuotationScreen.h"
#include "widgets/PressableCard.h"
#include "screens/quotations/QuotationDetailScreen.h"
#include "screens/quotations/QuotationsScreen.h"
#include "services/core/BusinessScope.h"
#include "services/invoices/InvoiceService.h"
#include "services/quotations/QuotationService.h"
#include "models/SupportedCountries.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/NavigatorHost.h"
#include "widgets/PrimaryButton.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Navigator::push() is handed just the screen, so a test creates this window first to give the
// pages a place to appear.
struct Window {
    NavigatorHost host;
    Window()
    {
        host.resize(1100, 900);
        host.show();
    }
};

// The total is worked out here and no tax field is set. There is no item id either, so the line
// stands on its snapshots without a catalogue item.
QuotationLine untaxedLine(const QString &name, double quantity, double price)
{
    QuotationLine line;
    line.itemNameSnapshot = name;
    line.quantity = quantity;
    line.sellPriceSnapshot = price;
    line.lineTotal = quantity * price;
    return line;
}

// A stored quotation of one line in `status`, valid until `validity`; its id.
qint64 storeQuotation(const QString &customer, double amount, const QString &status,
                      std::optional<QString> validity = std::nullopt)
{
    // The header's amounts equal the total of its single line, so header and line agree.
    Quotation q;
    q.customerName = customer;
    q.subtotal = q.grandTotal = amount;
    q.validityDate = validity;
    const qint64 id = awaitTask(QuotationService::createQuotation(q, {untaxedLine("Tea", 1, amount)}))
                          .value("quotation_id").toInteger();
    // A quotation is stored as a draft and moved on one step at a time: "accepted" and "rejected"
    // are reached through "sent". A status not named here, such as "converted", yields no steps
    // and would leave a draft.
    const QStringList path = status == "accepted" || status == "rejected" ? QStringList{"sent", status}
                             : status == "sent"                            ? QStringList{"sent"}
                                                                           : QStringList{};
    for (const QString &step : path)
        awaitTask(QuotationService::updateStatus(id, step));
    return id;
}

// Gives button texts in the order the children are found. Visibility is judged relative to the
// screen, so a button hidden by the page is left out even though it exists.
QStringList visibleActions(QWidget *screen)
{
    // Widgets a redraw added are shown, and those it removed deleted, by posted events.
    settleEvents();
    // Widgets removed with deleteLater() stay children until this event is handled, so
    // findChildren() would still return the old buttons beside the new ones.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList names;
    for (QPushButton *button : screen->findChildren<QPushButton *>())
        if (button->objectName().startsWith("action_") && button->isVisibleTo(screen))
            names << button->text();
    return names;
}

// An absent menu and an empty one both give an empty list.
QStringList menuItems(QWidget *screen)
{
    // Widgets a redraw added are shown, and those it removed deleted, by posted events.
    settleEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList items;
    if (auto *menu = child<QMenu>(screen, "quotationMenu"))
        for (QAction *action : menu->actions())
            items << action->text();
    return items;
}

// Widgets a redraw removed go at the next deferred delete; a person no longer sees them.
void flushDeletes()
{
    // Widgets a redraw added are shown, and those it removed deleted, by posted events.
    settleEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The dialog is looked for among the application's top-level windows because it need not be a
// child of the screen. Null means no question is showing, which suits polling with WAIT_UNTIL.
ConfirmDialog *shownQuestion()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<ConfirmDialog *>(top); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Pending redraws are handled first so that a replaced label is not read. A missing label gives
// "(none)", so a polling comparison fails readably and does not follow a null pointer.
QString labelText(QWidget *root, const QString &name)
{
    flushDeletes();
    auto *label = child<QLabel>(root, name);
    return label ? label->text() : QStringLiteral("(none)");
}

TEST(QuotationDetail, EachStoredStatusOffersItsActions)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const QString yesterday = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
    struct Case {
        const char *status;
        std::optional<QString> validity;
        const char *shown;
        QStringList buttons;
        bool convert;
        QStringList menu;
    };
    // Expiry changes the label, not what can be done: an expired draft can still be sent and
    // edited, and an expired accepted quotation can still be converted. Rejected wins over
    // expired. Delete is offered for drafts and rejected quotations, not for sent or accepted
    // ones.
    const Case cases[] = {
        {"draft", std::nullopt, "Draft", {"Mark Sent", "Edit"}, true, {"Edit", "Duplicate", "Delete"}},
        {"draft", yesterday, "Expired", {"Mark Sent", "Edit"}, true, {"Edit", "Duplicate", "Delete"}},
        {"sent", std::nullopt, "Sent", {"Mark Accepted", "Mark Rejected"}, true, {"Duplicate"}},
        {"accepted", yesterday, "Expired", {}, true, {"Duplicate"}},
        {"rejected", yesterday, "Rejected", {}, true, {"Duplicate", "Delete"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.status) + (c.validity ? " expired" : ""));
        // A new window for each case keeps one case's widgets apart from the next.
        Window window;
        const qint64 id = storeQuotation("Asha", 100, c.status, c.validity);
        auto *screen = new QuotationDetailScreen(id);
        Navigator::push(screen);
        // The status label appears once the quotation has loaded, so the checks below wait for it.
        WAIT_UNTIL(child<QLabel>(screen, "statusText") != nullptr, 15000);
        EXPECT_EQ(labelText(screen, "statusText"), c.shown);
        EXPECT_EQ(visibleActions(screen), c.buttons);
        EXPECT_EQ(child<QWidget>(screen, "convertButton") != nullptr, c.convert);
        EXPECT_EQ(menuItems(screen), c.menu);
        // The only validity date in the table is yesterday, so having one means being expired,
        // except for the rejected quotation, which shows no badge.
        EXPECT_EQ(child<QWidget>(screen, "expiredBadge") != nullptr, c.validity.has_value() && QString(c.status) != "rejected");
        if (auto *convert = child<QWidget>(screen, "convertButton"))
            EXPECT_TRUE(convert->isEnabled());
        // The PDF buttons are there for every status.
        EXPECT_TRUE(child<QWidget>(screen, "previewPdfButton")->isEnabled());
        EXPECT_TRUE(child<QWidget>(screen, "sharePdfButton")->isEnabled());
    }
}

TEST(QuotationDetail, StatusButtonsMoveTheQuotationAlong)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    Window window;
    const qint64 id = storeQuotation("", 250, "draft");
    auto *screen = new QuotationDetailScreen(id);
    Navigator::push(screen);
    WAIT_UNTIL(child<QLabel>(screen, "statusText") != nullptr, 15000);
    EXPECT_EQ(labelText(screen, "titleCustomer"), "Walk-in Customer");
    EXPECT_EQ(labelText(screen, "infoCreatedBy"), "Owner");
    EXPECT_EQ(labelText(screen, "grandTotal"), "Rs. 250.00");
    // The button's object name is "action_" followed by its text in lower case without spaces.
    click(screen, "action_marksent");
    // The click only starts the change; the label is polled until the backend has answered and the
    // page is redrawn.
    WAIT_EQ(labelText(screen, "statusText"), QString("Sent"), 15000);
    click(screen, "action_markaccepted");
    WAIT_EQ(labelText(screen, "statusText"), QString("Accepted"), 15000);
    // Read from the backend, so a page that merely changed its own label would not pass.
    EXPECT_EQ(awaitTask(QuotationService::getQuotationBundle(id))->quotation.status, "accepted");
    EXPECT_TRUE(visibleActions(screen).isEmpty());

    // Duplicate closes the screen, leaving a fresh draft behind.
    auto *menu = child<QMenu>(screen, "quotationMenu");
    ASSERT_NE(menu, nullptr);
    // The pointer turns null if the screen is deleted, so the wait below works whether the screen
    // is destroyed or just taken off the navigator.
    QPointer<QWidget> alive(screen);
    // For an accepted quotation Duplicate is the menu's sole entry. On a draft the first entry
    // would be Edit.
    menu->actions().first()->trigger();
    WAIT_UNTIL(alive.isNull() || !Navigator::isMounted(alive), 15000);
    // The original is accepted by now, so the draft filter leaves just the copy, which took the
    // next number in the series.
    const QList<Quotation> drafts = awaitTask(QuotationService::searchQuotations("", "draft"));
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_EQ(drafts[0].quotationNumber, "QT-0002");
}

TEST(QuotationDetail, MarkSentOnADraftAcceptedElsewhereIsRefusedAndShowsTheStoredStatus)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    Window window;
    const qint64 id = storeQuotation("Asha", 250, "draft");
    auto *screen = new QuotationDetailScreen(id);
    Navigator::push(screen);
    WAIT_UNTIL(child<QLabel>(screen, "statusText") != nullptr, 15000);
    EXPECT_EQ(visibleActions(screen), QStringList({"Mark Sent", "Edit"}));
    // Another session moves it along while this page still shows the draft.
    awaitTask(QuotationService::updateStatus(id, "sent"));
    // Two calls are needed, as acceptance goes through "sent". The page is not told of either.
    awaitTask(QuotationService::updateStatus(id, "accepted"));

    // The button is still there from the stale draft, so the request does go out and the refusal
    // has to come from the stored status.
    click(screen, "action_marksent");
    WAIT_EQ(MessageBar::currentText(screen),
            QString("Only a draft quotation can be marked sent: this one is already accepted"), 15000);
    // After the refusal the page reads the quotation again, so it stops offering actions meant for
    // a draft.
    WAIT_EQ(labelText(screen, "statusText"), QString("Accepted"), 15000);
    EXPECT_TRUE(visibleActions(screen).isEmpty());
    EXPECT_EQ(awaitTask(QuotationService::getQuotationBundle(id))->quotation.status, "accepted");
}

TEST(QuotationDetail, AMissingQuotationAndAFailedLoadAreTold)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    {
        Window window;
        auto *screen = new QuotationDetailScreen(987654321);
        Navigator::push(screen);
        WAIT_UNTIL(child<QLabel>(screen, "quotationNotFound") != nullptr, 15000);
    }
    Window window;
    // With no business active the load fails, which is a different outcome from an id that finds
    // nothing: the page shows an error with Retry in place of "not found".
    const FixedBusinessScope none(QString(), world.owner.id);
    const BusinessScope::Override noBusiness(none);
    auto *screen = new QuotationDetailScreen(1);
    Navigator::push(screen);
    WAIT_UNTIL(child<QWidget>(screen, "quotationLoadError") != nullptr, 15000);
    EXPECT_NE(child<QWidget>(screen, "retryButton"), nullptr);
}

TEST(QuotationsList, TabsCountersAndFailures)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const QString yesterday = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
    storeQuotation("Draft one", 100, "draft");
    storeQuotation("Draft expired", 200, "draft", yesterday);
    storeQuotation("Sent one", 300, "sent");
    storeQuotation("Accepted one", 400, "accepted");
    storeQuotation("Accepted expired", 500, "accepted", yesterday);

    Window window;
    auto *screen = new QuotationsScreen;
    Navigator::push(screen);
    WAIT_EQ(screen->findChildren<QWidget *>("quotationCard").size(), 5, 15000);
    // 100 + 200 + 300 + 400 + 500; expired quotations still count towards the value.
    EXPECT_EQ(labelText(screen, "totalValue"), "Rs. 1,500.00");
    EXPECT_EQ(labelText(screen, "draftCount"), "1");       // the expired draft counts as expired
    // Of two accepted quotations one has expired and is left out, as with the drafts.
    EXPECT_EQ(labelText(screen, "acceptedCount"), "1");
    QStringList chips;
    for (QLabel *chip : screen->findChildren<QLabel *>("statusChip"))
        chips << chip->text();
    // Newest first, the reverse of the order they were stored in. Each chip shows the status after
    // expiry is applied.
    EXPECT_EQ(chips, QStringList({"Expired", "Accepted", "Sent", "Expired", "Draft"}));

    click(screen, "tab_sent");
    WAIT_EQ(screen->findChildren<QWidget *>("quotationCard").size(), 1, 15000);
    EXPECT_EQ(labelText(screen, "totalValue"), "Rs. 300.00");
    // The counters follow the tab's list and not the whole business: two drafts are stored, but
    // none is among the sent ones.
    EXPECT_EQ(labelText(screen, "draftCount"), "0");

    click(screen, "tab_rejected");
    WAIT_UNTIL(child<QWidget>(screen, "quotationsEmpty") != nullptr, 15000);
    bool titled = false;
    // The title is looked for among the labels of the empty state, since the label has no object
    // name to find it by here.
    for (QLabel *label : child<QWidget>(screen, "quotationsEmpty")->findChildren<QLabel *>())
        titled = titled || label->text() == "No Rejected Quotations";
    EXPECT_TRUE(titled);

    click(screen, "tab_all");
    // The search starts from the "all" tab; left on "rejected" it would find nothing.
    type(screen, "quotationSearch", "Sent o");
    WAIT_EQ(screen->findChildren<QWidget *>("quotationCard").size(), 1, 15000);
    EXPECT_EQ(labelText(screen, "customerName"), "Sent one");
}

TEST(QuotationsList, AConvertedQuotationIsNotOfferedForDeletion)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    // Stored as accepted first, because storeQuotation() has no path to "converted". That status
    // comes from markConverted() once an invoice exists to link to.
    const qint64 converted = storeQuotation("Converted one", 100, "accepted");
    Invoice invoice;
    invoice.customerName = "Converted one";
    invoice.subtotal = invoice.grandTotal = 100;
    InvoiceLine line;
    line.itemNameSnapshot = "Tea";
    line.quantity = 1;
    line.sellPriceSnapshot = line.lineTotal = 100;
    const qint64 invoiceId = awaitTask(InvoiceService::createInvoice(invoice, {line})).value("invoice_id").toInteger();
    // The invoice id comes first and the quotation id second. Both are qint64, so swapping them
    // would still compile.
    awaitTask(QuotationService::markConverted(invoiceId, converted));

    Window window;
    auto *screen = new QuotationsScreen;
    Navigator::push(screen);
    WAIT_EQ(screen->findChildren<PressableCard *>("quotationCard").size(), 1, 15000);
    // A long press is how a card asks for deletion. Here it is answered with a message before a
    // confirmation is opened.
    screen->findChildren<PressableCard *>("quotationCard").first()->longPress();
    WAIT_EQ(MessageBar::currentText(screen), QuotationService::convertedDeleteRefusal, 15000);
    EXPECT_TRUE(screen->findChildren<ConfirmDialog *>().isEmpty()) << "nothing to confirm";
    // The quotation is still stored after the attempt.
    EXPECT_TRUE(awaitTask(QuotationService::getQuotationBundle(converted)).has_value());
}

TEST(QuotationsList, AFailedFirstLoadShowsTheFailureWithRetry)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    Window window;
    const FixedBusinessScope none(QString(), world.owner.id);
    // In place before the screen is made, so that its very first load is the one that fails.
    const BusinessScope::Override noBusiness(none);
    auto *screen = new QuotationsScreen;
    Navigator::push(screen);
    WAIT_UNTIL(child<QWidget>(screen, "quotationsError") != nullptr, 15000);
    bool told = false;
    for (QLabel *label : child<QWidget>(screen, "quotationsError")->findChildren<QLabel *>())
        told = told || label->text().contains("No active business selected");
    EXPECT_TRUE(told);
    // A failed load must not pass for an empty list, which would tell the owner there are no
    // quotations.
    EXPECT_EQ(child<QWidget>(screen, "quotationsEmpty"), nullptr);
}

// Unlike the orders list, a failed reload stands in the list's place with "Retry", which loads
// the list again.
TEST(QuotationsList, AFailedReloadShowsTheFailureAndRetryRecovers)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    storeQuotation("Asha", 100, "draft");
    Window window;
    auto *screen = new QuotationsScreen;
    Navigator::push(screen);
    WAIT_EQ(screen->findChildren<QWidget *>("quotationCard").size(), 1, 15000);
    {
        const FixedBusinessScope none(QString(), world.owner.id);
        // The override ends with this block, so the reload fails inside it and the Retry below has
        // its business back. The load is awaited here for that reason; finishing later, it could
        // succeed.
        const BusinessScope::Override noBusiness(none);
        awaitTask(screen->_loadData(false));
    }
    EXPECT_NE(child<QWidget>(screen, "quotationsError"), nullptr);
    // The error is there as soon as the load ends, while the old cards go with a later deferred
    // delete and are waited for.
    WAIT_UNTIL(screen->findChildren<QWidget *>("quotationCard").isEmpty(), 15000);
    click(screen, "retryButton");
    WAIT_EQ(screen->findChildren<QWidget *>("quotationCard").size(), 1, 15000);
    EXPECT_EQ(child<QWidget>(screen, "quotationsError"), nullptr);
}

TEST(QuotationsList, TimeSinceCreation)
{
    // A fixed now keeps the cases exact; with the real clock the boundaries at 60 minutes and 30
    // days could shift between two calls.
    const QDateTime now = QDateTime::fromString("2026-12-15T12:00:00Z", Qt::ISODate);
    struct Case {
        qint64 secondsAgo;
        const char *shown;
    };
    // Units are cut down, not rounded: 45 seconds is 0 minutes. A month counts as 30 days, so 400
    // days is 400 / 30 = 13 months.
    const Case cases[] = {{45, "0m ago"}, {59 * 60, "59m ago"}, {60 * 60, "1h ago"}, {29 * 86400, "29d ago"},
                          {30 * 86400, "1mo ago"}, {400 * 86400, "13mo ago"}};
    for (const Case &c : cases)
        EXPECT_EQ(QuotationsScreen::_timeAgo(now.addSecs(-c.secondsAgo).toString(Qt::ISODate), now), c.shown);
    EXPECT_EQ(QuotationsScreen::_timeAgo("", now), "");
    // A time that cannot be read gives no text, not a misleading age.
    EXPECT_EQ(QuotationsScreen::_timeAgo("yesterday", now), "");
}

TEST(QuotationEditor, PhoneNumbersAsSaved)
{
    const std::optional<Country> india = SupportedCountries::india();
    // Spaces go, and the country's code is put in front of a number without one.
    EXPECT_EQ(CreateQuotationScreen::_buildFullPhoneNumber(" 98 765 43210 ", india), "+919876543210");
    // A leading + means the code was typed, so the chosen country is ignored.
    EXPECT_EQ(CreateQuotationScreen::_buildFullPhoneNumber("+44 20 7946", india), "+44207946");
    // A blank field stays blank; a bare +91 would otherwise be saved as a phone number.
    EXPECT_EQ(CreateQuotationScreen::_buildFullPhoneNumber("   ", india), "");
    EXPECT_EQ(CreateQuotationScreen::_buildFullPhoneNumber("12345", std::nullopt), "12345");
}

TEST(QuotationEditor, ItemSuggestionsShowTheCodeAndPrice)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    world.addItem("Masala Tea", 0, 0, 100, "TEA");
    world.addItem("Masala Salt", 0, 0, 20);
    Window window;
    auto *screen = new CreateQuotationScreen;
    Navigator::push(screen);
    WAIT_UNTIL(!screen->isLoading(), 15000);
    type(screen, "itemSearchField", "masala");
    // Both names contain "masala", whatever the case of the letters, so two suggestions are
    // expected.
    WAIT_UNTIL(screen->findChildren<QPushButton *>("itemSuggestion").size() == 2, 5000);
    QStringList shown;
    for (const QPushButton *button : screen->findChildren<QPushButton *>("itemSuggestion"))
        shown << button->text();
    // Sorted because the order of suggestions is not what this test checks.
    shown.sort();
    // No separator before the price of an item without SKU or category.
    EXPECT_EQ(shown, (QStringList{"Masala Salt\nRs. 20.00", "Masala Tea\nTEA • Rs. 100.00"}));
}

TEST(QuotationEditor, LinesSavingAndTheLineSheet)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const Item tea = world.addItem("Masala Tea", 10, 50, 100, "TEA");
    Window window;
    auto *screen = new CreateQuotationScreen;
    Navigator::push(screen);
    WAIT_UNTIL(!screen->isLoading(), 15000);
    EXPECT_EQ(child<QLineEdit>(screen, "quotationNumberField")->text(), "QT-0001");
    EXPECT_TRUE(child<QPushButton>(screen, "validityButton")->text().startsWith("Valid until "));

    // The validity calendar opens without blocking, roomy, and cancelling keeps the date.
    const QString before = child<QPushButton>(screen, "validityButton")->text();
    // The same date is picked in both passes, first cancelled and then accepted. Each pass waits
    // for its dialog to be gone, or the next would find the old picker.
    for (const bool accept : {false, true}) {
        child<QPushButton>(screen, "validityButton")->click();
        auto *picker = screen->findChild<QDialog *>("validityPicker");
        ASSERT_NE(picker, nullptr);
        WAIT_UNTIL(picker->isVisible(), 5000);
        EXPECT_GE(picker->width(), 380);
        picker->findChild<QCalendarWidget *>("validityCalendar")->setSelectedDate(QDate(2031, 1, 1));
        accept ? picker->accept() : picker->reject();
        WAIT_UNTIL(screen->findChild<QDialog *>("validityPicker") == nullptr, 5000);
    }
    // The starting text has to differ from the picked date, or the check after it would pass
    // without the picker doing anything.
    EXPECT_NE(before, "Valid until 01/01/2031");
    EXPECT_EQ(child<QPushButton>(screen, "validityButton")->text(), "Valid until 01/01/2031");

    // The same item twice is one line of two.
    screen->_addItem(tea);
    screen->_addItem(tea);
    ASSERT_EQ(screen->lines().size(), 1);
    EXPECT_EQ(screen->lines()[0].bill.quantity, 2);
    // 2 × 100, with no tax added.
    EXPECT_DOUBLE_EQ(screen->totals().grandTotal, 200);   // tax off in a new business

    // Saving with a customer and the line.
    type(screen, "customerNameField", "Ravi Stores");
    type(screen, "customerPhoneField", "98765 43210");
    QTemporaryDir documents;
    // The folder setting is shared by the whole process, so it is put back below once the file is
    // written; later tests would otherwise write to a deleted folder.
    DocumentFiles::setDocumentsFolderForTesting(documents.path());
    click(screen, "saveQuotationButton");
    // The stored quotation is shown as its PDF; the editor closes once the preview does.
    WAIT_UNTIL(qobject_cast<InvoicePreviewScreen *>(Navigator::top()) != nullptr, 30000);
    auto *preview = qobject_cast<InvoicePreviewScreen *>(Navigator::top());
    EXPECT_EQ(preview->title(), "Quotation Preview");
    EXPECT_FALSE(preview->offersPayment());
    const QStringList written = QDir(documents.path()).entryList({"*.pdf"}, QDir::Files);
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(written[0].startsWith("QT-0001_quotation-")) << written[0].toStdString();
    const QPointer<QWidget> screenAlive(screen);
    // The editor stays beneath the preview; popping the preview is what lets it close.
    EXPECT_TRUE(Navigator::isMounted(screenAlive));
    Navigator::pop(preview);
    WAIT_UNTIL(screenAlive.isNull() || !Navigator::isMounted(screenAlive), 15000);
    DocumentFiles::setDocumentsFolderForTesting(std::nullopt);
    const QList<Quotation> stored = awaitTask(QuotationService::searchQuotations("", "all"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].quotationNumber, "QT-0001");
    EXPECT_EQ(stored[0].customerName, "Ravi Stores");
    // Only the end is compared, leaving open which country code stands before the ten digits.
    EXPECT_TRUE(stored[0].customerPhone.endsWith("9876543210"));
    EXPECT_FALSE(stored[0].customerPhone.contains(' '));
    EXPECT_DOUBLE_EQ(stored[0].grandTotal, 200);
    const QuotationBundle bundle = *awaitTask(QuotationService::getQuotationBundle(*stored[0].id));
    ASSERT_EQ(bundle.lines.size(), 1);
    EXPECT_EQ(bundle.lines[0].quantity, 2);

    // Editing it in the line sheet.
    auto *editor = new CreateQuotationScreen(bundle.quotation, bundle.lines);
    // Given a stored quotation and its lines, the same screen opens in edit mode. It hides the
    // number mode button there.
    Navigator::push(editor);
    WAIT_UNTIL(!editor->isLoading(), 15000);
    EXPECT_TRUE(editor->isEditMode());
    EXPECT_FALSE(child<QWidget>(editor, "numberModeButton")->isVisible());
    ASSERT_EQ(editor->lines().size(), 1);
    editor->_editLine(0);
    WAIT_UNTIL(editor->findChild<QDialog *>("editLineSheet") != nullptr, 5000);
    auto *sheet = editor->findChild<QDialog *>("editLineSheet");
    // Opens at a desktop dialog's width with room for all its fields.
    WAIT_UNTIL(sheet->isVisible(), 5000);
    EXPECT_GE(sheet->width(), 420);
    EXPECT_GE(sheet->height(), sheet->sizeHint().height());
    // A typo cannot be typed; one set from outside the keyboard keeps the sheet open and says why.
    type(sheet, "qtyField", "abc");
    // The field refuses the letters as they are typed, so the loaded quantity remains.
    EXPECT_EQ(child<QLineEdit>(sheet, "qtyField")->text(), "2.0");
    // setText() bypasses the field's input check, so this reaches the sheet's own check on update.
    child<QLineEdit>(sheet, "qtyField")->setText("abc");
    click(sheet, "updateItemButton");
    EXPECT_TRUE(sheet->isVisible()) << "an unreadable quantity keeps the sheet open";
    EXPECT_EQ(MessageBar::currentText(sheet), "Quantity must be a number, like 1250 or 1,250.50.");
    child<QLineEdit>(sheet, "qtyField")->setText("3");
    // The quantity is valid by now, so the message is about the price: 10 to the power 20, against
    // a limit of 10 to the power 13.
    child<QLineEdit>(sheet, "priceField")->setText("100000000000000000000");
    click(sheet, "updateItemButton");
    EXPECT_TRUE(sheet->isVisible()) << "a price past the server's limit keeps the sheet open";
    EXPECT_EQ(MessageBar::currentText(sheet),
              "Price is too large: it must be less than 10 lakh crore (1,00,00,00,00,00,000).");
    type(sheet, "qtyField", "3");
    type(sheet, "priceField", "0");
    click(sheet, "updateItemButton");
    WAIT_EQ(editor->lines()[0].bill.quantity, 3.0, 5000);
    // Zero is an accepted price, so 3 × 0 brings the whole quotation to nothing.
    EXPECT_EQ(editor->lines()[0].bill.price, 0);
    EXPECT_EQ(labelText(editor, "grandTotalValue"), "Rs. 0.00");
}

// A quotation stored while its PDF could not be written stays in the editor, which then updates
// it; leaving by the back arrow still tells the opener it was stored, after asking about any
// change made since.
TEST(QuotationEditor, BackAfterASaveWhosePdfFailedTellsTheOpenerItWasStored)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const Item tea = world.addItem("Masala Tea", 10, 50, 100, "TEA");
    Window window;
    QTemporaryDir scratch;
    // A plain file stands where a parent folder is needed, so the documents folder below it cannot
    // be created and writing the PDF fails.
    QFile blocker(scratch.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    DocumentFiles::setDocumentsFolderForTesting(blocker.fileName() + "/documents");

    auto *screen = new CreateQuotationScreen;
    // The task yields what the screen returns when it closes. It is kept and awaited at the end,
    // since waiting here would block until the editor had gone.
    QCoro::Task<QVariant> result = Navigator::push(screen);
    WAIT_UNTIL(!screen->isLoading(), 15000);
    screen->_addItem(tea);
    type(screen, "customerNameField", "Ravi Stores");
    click(screen, "saveQuotationButton");
    WAIT_UNTIL(MessageBar::currentText(screen).contains("could not be made"), 30000);
    DocumentFiles::setDocumentsFolderForTesting(std::nullopt);
    // The PDF failed but the quotation itself was stored, once.
    EXPECT_EQ(awaitTask(QuotationService::searchQuotations("", "all")).size(), 1);

    // A change since the save is asked about; staying keeps the screen.
    type(screen, "customerNameField", "Ravi General Stores");
    click(child<QWidget>(screen, "formPage"), "backButton");
    ConfirmDialog *ask = nullptr;
    WAIT_UNTIL((ask = shownQuestion()) != nullptr, 5000);
    // Rejecting the question means staying on the page.
    ask->reject();
    settleEvents();
    const QPointer<QWidget> alive(screen);
    EXPECT_TRUE(Navigator::isMounted(alive));

    // Typing the saved name again leaves nothing changed, so Back asks nothing this time. Changes
    // are judged by comparing with what was saved, not by whether something was typed.
    type(screen, "customerNameField", "Ravi Stores");
    click(child<QWidget>(screen, "formPage"), "backButton");
    EXPECT_EQ(awaitTask(std::move(result)), QVariant(true)) << "the opener learns it was stored";
    // Still one quotation: leaving the editor did not store it a second time.
    EXPECT_EQ(awaitTask(QuotationService::searchQuotations("", "all")).size(), 1);
}

} // namespace
