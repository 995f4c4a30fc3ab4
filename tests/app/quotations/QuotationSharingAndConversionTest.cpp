// The quotation detail's PDF and conversion against the local backend: sharing a draft marks it
// "sent" (also after the screen closed), a failed share changes nothing (through the host's
// sharing plugin too, where no file manager to show the copy is a failure), and an accepted
// quotation becomes exactly one invoice through the invoice editor, however often convert or save
// is pressed; a stale second conversion is refused with a clear message.
#include "AwaitTask.h"
#include "NativePlugins.h"
#include "SharingPlugin.h"
#include "TestBackend.h"
#include "WidgetTest.h"
#include "documents/DocumentFiles.h"
#include "engine/Engine.h"
#include "engine/EngineView.h"
#include "items/ItemsTestWorld.h"
#include "screens/documents/InvoicePreviewScreen.h"
#include "screens/invoices/CreateInvoiceScreen.h"
#include "screens/quotations/QuotationDetailScreen.h"
#include "services/invoices/InvoiceService.h"
#include "services/quotations/QuotationService.h"
#include "utils/AppException.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/NavigatorHost.h"
#include "widgets/PrimaryButton.h"

#include <QCoroSignal>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Gives the Navigator a shown host to push screens into, so a test creates one before its first
// push. Tests with a table of cases create it inside the loop, and each case starts with a new
// host.
struct Window {
    NavigatorHost host;
    Window()
    {
        host.resize(1100, 900);
        host.show();
    }
};

// Reads a label only after pending work has been delivered. A missing label gives "(none)", which
// makes the comparison fail with a readable value and differs from a label that is present but
// empty.
QString labelText(QWidget *root, const QString &name)
{
    settleEvents();
    // Qt does not deliver deferred deletes during ordinary event processing, so a label replaced
    // through deleteLater could still be found by name with its old text.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto *label = child<QLabel>(root, name);
    return label ? label->text() : QStringLiteral("(none)");
}

// Builds the stored form of a line directly, with the item's own sell price. Three teas at 120
// give a line total of 360, which the PDF check looks for as "Rs. 360.00".
QuotationLine lineOf(const Item &item, double quantity)
{
    QuotationLine line;
    line.itemId = item.id;
    line.itemNameSnapshot = item.name;
    line.skuSnapshot = item.sku;
    line.quantity = quantity;
    line.sellPriceSnapshot = item.sellPrice;
    line.lineTotal = quantity * item.sellPrice;
    return line;
}

// A stored quotation of `lines` moved along `path` of statuses; its id.
qint64 storeQuotation(const QString &customer, const QList<QuotationLine> &lines, const QStringList &path)
{
    Quotation q;
    q.customerName = customer;
    // The header total is the sum of the line totals, with no tax added, so it agrees with the
    // lines.
    for (const QuotationLine &line : lines)
        q.subtotal += line.lineTotal;
    q.grandTotal = q.subtotal;
    const qint64 id = awaitTask(QuotationService::createQuotation(q, lines)).value("quotation_id").toInteger();
    // Each change is awaited before the next, since the backend checks a change against the stored
    // status. An empty path leaves the quotation a draft.
    for (const QString &status : path)
        awaitTask(QuotationService::updateStatus(id, status));
    return id;
}

// Asks the backend, not the screen, so a test can tell what was stored from what is shown. The id
// must exist, because the result is dereferenced unchecked.
QString storedStatus(qint64 id)
{
    return awaitTask(QuotationService::getQuotationBundle(id))->quotation.status;
}

// Needs the pdftotext program on the machine; the "-" makes it write to standard output. If it
// cannot start or takes more than 20 seconds the text is empty, and the caller's checks for
// content fail.
QString pdfTextOf(const QString &path)
{
    QProcess pdftotext;
    pdftotext.start("pdftotext", {"-layout", path, "-"});
    if (!pdftotext.waitForFinished(20000))
        return {};
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// The share step replaced by one that records what it was given, fails while `failures` lasts
// and, while `held`, waits until `release` is emitted.
struct ShareWorld : ItemsTestWorld {
    struct Shared {
        QString path;
        QString text;
    };
    // Initialised before the constructor body runs, so it holds the step that was installed before
    // this world replaced it.
    QuotationDetailScreen::ShareStep previous = QuotationDetailScreen::shareStep();
    QList<Shared> shares;
    // Counts down by one for each failed share, so a value of 1 fails the next share and lets the
    // one after it through.
    int failures = 0;
    bool held = false;
    // A held share waits for this object's name to change. A test releases it by setting a new
    // name; setting the same name again would emit no signal.
    QObject gate;
    QTemporaryDir documents;

    ShareWorld()
    {
        DocumentFiles::setDocumentsFolderForTesting(documents.path());
        // The captured pointer lives in the lambda object, not in the coroutine's frame, so the
        // world and the lambda must outlive a share waiting at the gate. The path and text are
        // taken by value and so survive the wait.
        QuotationDetailScreen::shareStep() = [this](QString path, QString text) -> QCoro::Task<QString> {
            if (held)
                co_await qCoro(&gate, &QObject::objectNameChanged);
            // Checked before the share is recorded, so a failed share leaves the list as it was
            // and its size counts the successful shares.
            if (failures > 0) {
                --failures;
                throw AppException(QStringLiteral("the share folder is full"));
            }
            shares.append({path, text});
            co_return QStringLiteral("Shared");
        };
    }
    ~ShareWorld()
    {
        // The step is shared by every detail screen in the process. Left in place, it would keep
        // pointing at this destroyed world in later tests.
        QuotationDetailScreen::shareStep() = previous;
        DocumentFiles::setDocumentsFolderForTesting(std::nullopt);
    }
};

// The invoice PDF step replaced: the editor shows a plain page named after the invoice number.
struct ConversionWorld : ItemsTestWorld {
    CreateInvoiceScreen::DocumentSteps previous = CreateInvoiceScreen::documentSteps();
    ConversionWorld()
    {
        // Only the file name depends on the invoice; the content is a bare PDF header, as the
        // preview below does not read it.
        CreateInvoiceScreen::documentSteps().make = [](Invoice invoice,
                                                      QList<InvoiceLine>) -> QCoro::Task<InvoiceDocument> {
            co_return InvoiceDocument{QByteArray("%PDF-1.4"), invoice.invoiceNumber + ".pdf"};
        };
        // Puts the invoice number into the page's object name, so a test can recognise the preview
        // on top of the Navigator and read the number from it.
        CreateInvoiceScreen::documentSteps().preview = [](const InvoiceDocument &, const QString &number) {
            auto *page = new QWidget;
            page->setObjectName(QStringLiteral("previewOf:") + number);
            return page;
        };
    }
    ~ConversionWorld() { CreateInvoiceScreen::documentSteps() = previous; }
    QList<Invoice> invoices() { return awaitTask(InvoiceService::searchInvoices(50)); }
};

} // namespace

TEST(QuotationSharing, ADraftSharedIsSentAndAFailedShareChangesNothing)
{
    ZENTU_REQUIRE_BACKEND();
    ShareWorld world;
    const Item tea = world.addItem("Masala Tea", 10, 50, 120, "TEA-1");
    struct Case {
        const char *name;
        QStringList path;
        bool shareFails;
        const char *after;
    };
    // The accepted row shows that a share moves only a draft forward and does not pull a later
    // status back to "sent".
    const Case cases[] = {
        {"draft", {}, false, "sent"},
        {"draft, share fails", {}, true, "draft"},
        {"accepted", {"sent", "accepted"}, false, "accepted"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Window window;
        const qint64 id = storeQuotation("Meera Stores", {lineOf(tea, 3)}, c.path);
        const QString number = awaitTask(QuotationService::getQuotationBundle(id))->quotation.quotationNumber;
        world.failures = c.shareFails ? 1 : 0;
        // The world outlives the cases, so shares add up: one after the first case, still one
        // after the failed case, two after the last. Each case therefore compares with the count
        // at its own start.
        const qsizetype sharedBefore = world.shares.size();
        auto *screen = new QuotationDetailScreen(id);
        Navigator::push(screen);
        WAIT_UNTIL(!screen->isLoading(), 15000);
        click(screen, "sharePdfButton");
        if (c.shareFails) {
            // The message carries the text of the exception thrown by the replaced step, so the
            // user sees the reason for the failure.
            WAIT_UNTIL(MessageBar::currentText(screen).startsWith("Could not share: the share folder is full"), 15000);
            EXPECT_EQ(world.shares.size(), sharedBefore);
        } else {
            WAIT_UNTIL(world.shares.size() == sharedBefore + 1, 15000);
            const ShareWorld::Shared shared = world.shares.last();
            EXPECT_EQ(shared.text, number);
            // The file shared is the quotation's own PDF, as written.
            const QString text = pdfTextOf(shared.path);
            EXPECT_TRUE(text.contains("QUOTATION")) << text.toStdString();
            EXPECT_TRUE(text.contains(number)) << text.toStdString();
            EXPECT_TRUE(text.contains("Meera Stores")) << text.toStdString();
            EXPECT_TRUE(text.contains("Masala Tea")) << text.toStdString();
            EXPECT_TRUE(text.contains("Rs. 360.00")) << text.toStdString();
        }
        // The screen shows the stored status with a capital first letter: "sent" becomes "Sent".
        const QString shown = QString(c.after).left(1).toUpper() + QString(c.after).mid(1);
        // Waits for the screen, because the status change follows the share and may still be on
        // its way when the share is recorded. The stored status is compared afterwards.
        WAIT_EQ(labelText(screen, "statusText"), shown, 15000);
        EXPECT_EQ(storedStatus(id), c.after);
    }
}

TEST(QuotationSharing, ThroughTheSharingPluginOnlyAReportedShareMarksADraftSent)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const Item tea = world.addItem("Masala Tea", 10, 50, 120, "TEA-1");
    // The share step is not replaced here, so the click goes through the engine and the registered
    // plugins. The view is declared before the engine that points to it and so is destroyed after
    // it.
    EngineView view;
    Engine engine{EngineProject{}, &view};
    ASSERT_TRUE(engine.runEntryRoutine([](EngineContext *) { return 0; }));
    NativePlugins::registerAll(&engine);
    QTemporaryDir documents, shareRoot;
    DocumentFiles::setDocumentsFolderForTesting(documents.path());
    // A folder below the temporary one that does not exist yet, so the plugin has to cope with a
    // share folder that is not there.
    SharingPlugin::setShareFolderForTesting(shareRoot.path() + "/Shared");
    bool fileManager = false;
    // Captures the flag by reference, so each case switches the file manager on or off by
    // assigning to it without installing the function again.
    SharingPlugin::setRevealForTesting([&](const QString &) { return fileManager; });
    // Declared after the flag and the temporary folders, so it runs before they are destroyed,
    // also when the test returns early. The reveal function would otherwise keep a reference to a
    // dead local variable.
    const auto restore = qScopeGuard([] {
        SharingPlugin::setRevealForTesting({});
        SharingPlugin::setShareFolderForTesting(std::nullopt);
        DocumentFiles::setDocumentsFolderForTesting(std::nullopt);
    });
    const struct {
        const char *name;
        bool fileManager;
        const char *message;
        const char *after;
    } cases[] = {
        // The copy is made but nothing shows it: reported as a failure, the draft stays a draft.
        {"no file manager", false, "Could not share: ", "draft"},
        {"shown in the file manager", true, "Copied to ", "sent"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fileManager = c.fileManager;
        Window window;
        const qint64 id = storeQuotation("Meera Stores", {lineOf(tea, 2)}, {});
        auto *screen = new QuotationDetailScreen(id);
        Navigator::push(screen);
        WAIT_UNTIL(!screen->isLoading(), 15000);
        click(screen, "sharePdfButton");
        WAIT_UNTIL(MessageBar::currentText(screen).startsWith(c.message), 15000);
        if (!c.fileManager)
            EXPECT_TRUE(MessageBar::currentText(screen).contains("no file manager could be opened"))
                << MessageBar::currentText(screen).toStdString();
        const QString shown = QString(c.after).left(1).toUpper() + QString(c.after).mid(1);
        WAIT_EQ(labelText(screen, "statusText"), shown, 15000);
        EXPECT_EQ(storedStatus(id), c.after);
    }
}

TEST(QuotationSharing, ADraftIsSentEvenWhenTheScreenClosedDuringTheShare)
{
    ZENTU_REQUIRE_BACKEND();
    ShareWorld world;
    const Item tea = world.addItem("Masala Tea", 10, 50, 120, "TEA-1");
    Window window;
    const qint64 id = storeQuotation("Meera Stores", {lineOf(tea, 1)}, {});
    // Set before the click, because the share step reads it once when it starts.
    world.held = true;
    auto *screen = new QuotationDetailScreen(id);
    Navigator::push(screen);
    WAIT_UNTIL(!screen->isLoading(), 15000);
    click(screen, "sharePdfButton");
    // The PDF is written before the share dialog opens.
    WAIT_UNTIL(!QDir(world.documents.path()).entryList({"*.pdf"}, QDir::Files).isEmpty(), 15000);
    // Taken before the pop, since the raw pointer may dangle afterwards. It turns null if the
    // screen is deleted, so the wait below accepts a deleted screen as well as one that is only
    // unmounted.
    const QPointer<QWidget> alive(screen);
    Navigator::pop(screen);
    WAIT_UNTIL(alive.isNull() || !Navigator::isMounted(alive), 5000);
    // Changing the name emits the signal the share waits for, so the share finishes after its
    // screen has gone.
    world.gate.setObjectName("released");
    WAIT_UNTIL(world.shares.size() == 1, 15000);
    // No screen is left to show the result, so the backend is polled until the draft has become
    // "sent".
    WAIT_UNTIL(storedStatus(id) == "sent", 15000);
}

TEST(QuotationSharing, ADraftAcceptedElsewhereDuringTheShareStaysAccepted)
{
    ZENTU_REQUIRE_BACKEND();
    ShareWorld world;
    const Item tea = world.addItem("Masala Tea", 10, 50, 120, "TEA-1");
    Window window;
    const qint64 id = storeQuotation("Meera Stores", {lineOf(tea, 1)}, {});
    world.held = true;
    auto *screen = new QuotationDetailScreen(id);
    Navigator::push(screen);
    WAIT_UNTIL(!screen->isLoading(), 15000);
    click(screen, "sharePdfButton");
    WAIT_UNTIL(!QDir(world.documents.path()).entryList({"*.pdf"}, QDir::Files).isEmpty(), 15000);
    // While the share dialog is open, another session accepts the quotation.
    awaitTask(QuotationService::updateStatus(id, "sent"));
    // The screen loaded a draft and still takes it for one; the two updates go straight to the
    // service, behind its back.
    awaitTask(QuotationService::updateStatus(id, "accepted"));
    world.gate.setObjectName("released");
    WAIT_UNTIL(world.shares.size() == 1, 15000);
    // The label has to reach "Accepted" although this screen never made that change, so it must
    // take over the stored status after the share.
    WAIT_EQ(labelText(screen, "statusText"), QString("Accepted"), 15000);
    EXPECT_EQ(storedStatus(id), "accepted");
    // The backend's refusal begins "Only a draft quotation can be marked sent", so the word
    // "draft" in the message bar would mean the refusal had been shown.
    EXPECT_FALSE(MessageBar::currentText(screen).contains("draft")) << "no refusal to alarm anyone";
}

TEST(QuotationConversion, AnAcceptedQuotationBecomesOneInvoiceWhateverIsPressedTwice)
{
    ZENTU_REQUIRE_BACKEND();
    ConversionWorld world;
    const Item tea = world.addItem("Masala Tea", 50, 50, 120, "TEA-1");
    const Item rice = world.addItem("Basmati Rice", 50, 60, 90, "RICE-5");
    const Item sugar = world.addItem("Sugar", 50, 35, 45, "SUG-1");
    const qint64 id = storeQuotation("Meera Stores", {lineOf(tea, 2), lineOf(rice, 1), lineOf(sugar, 4)},
                                     {"sent", "accepted"});
    // Kept from before the conversion, to play the part of an outdated window at the end of the
    // test.
    const QuotationBundle before = *awaitTask(QuotationService::getQuotationBundle(id));

    Window window;
    auto *screen = new QuotationDetailScreen(id);
    Navigator::push(screen);
    WAIT_UNTIL(!screen->isLoading(), 15000);
    const int depth = Navigator::depth();
    auto *convert = child<PrimaryButton>(screen, "convertButton");
    ASSERT_NE(convert, nullptr);
    // The two clicks follow each other without a wait, so the second comes before the editor has
    // been seen to open. The depth check below would show a second editor.
    convert->click();
    convert->click();
    WAIT_UNTIL(qobject_cast<CreateInvoiceScreen *>(Navigator::top()) != nullptr, 15000);
    EXPECT_EQ(Navigator::depth(), depth + 1) << "one editor for two presses";
    // Stays true while the editor is open, not just while it is being opened.
    EXPECT_TRUE(screen->isConverting());
    auto *editor = qobject_cast<CreateInvoiceScreen *>(Navigator::top());
    WAIT_UNTIL(!editor->isLoading(), 20000);
    // Must stop the test on a wrong size, as the next line reads index 2. That is the sugar line
    // with quantity 4, so the lines arrive in the quotation's order.
    ASSERT_EQ(editor->state().billItems.size(), 3);
    EXPECT_EQ(editor->state().billItems[2].quantity, 4);
    EXPECT_EQ(editor->state().customerName, "Meera Stores");

    auto *save = child<PrimaryButton>(editor, "saveButton");
    save->click();
    save->click();
    WAIT_UNTIL(Navigator::top()->objectName().startsWith("previewOf:"), 30000);
    // Read before popTop, because afterwards another page is on top. What follows the prefix is
    // the invoice number.
    const QString number = Navigator::top()->objectName().mid(QString("previewOf:").size());
    Navigator::popTop();

    WAIT_EQ(labelText(screen, "statusText"), QString("Converted"), 15000);
    EXPECT_FALSE(screen->isConverting());
    EXPECT_EQ(labelText(screen, "convertedInvoiceText"), "Invoice " + number);
    EXPECT_EQ(labelText(screen, "infoConvertedInvoice"), number);
    // The label reads above have already delivered deferred deletes, so a button merely waiting
    // for deletion would not be found here.
    EXPECT_EQ(child<QWidget>(screen, "convertButton"), nullptr);
    const QList<Invoice> invoices = world.invoices();
    ASSERT_EQ(invoices.size(), 1);
    EXPECT_EQ(invoices[0].invoiceNumber, number);
    // 240 for the tea, 90 for the rice and 180 for the sugar, 510 in all. One invoice with this
    // total means the double save neither stored a second one nor doubled the lines.
    EXPECT_DOUBLE_EQ(invoices[0].grandTotal, 2 * 120 + 90 + 4 * 45);
    const Quotation after = awaitTask(QuotationService::getQuotationBundle(id))->quotation;
    EXPECT_EQ(after.status, "converted");
    EXPECT_EQ(after.convertedInvoiceId, invoices[0].id);

    // An editor opened from a stale copy (another window) is refused and stores nothing.
    auto *stale = new CreateInvoiceScreen(QuotationDetailScreen::invoiceArgsFor(before.quotation, before.lines));
    // Opening the editor from the old copy works; the refusal comes at the save, where the stored
    // quotation is checked.
    Navigator::push(stale);
    WAIT_UNTIL(!stale->isLoading(), 20000);
    click(stale, "saveButton");
    WAIT_UNTIL(MessageBar::currentText(stale).contains("already been converted"), 15000);
    EXPECT_TRUE(MessageBar::currentText(stale).contains("no second invoice")) << MessageBar::currentText(stale).toStdString();
    // The editor reports no created invoice, and the count below confirms that none was left
    // behind by the refused save.
    EXPECT_FALSE(stale->createdAnswer().has_value());
    EXPECT_EQ(world.invoices().size(), 1);
}

TEST(QuotationConversion, LeavingTheEditorWithoutSavingChangesNothing)
{
    ZENTU_REQUIRE_BACKEND();
    ConversionWorld world;
    const Item tea = world.addItem("Masala Tea", 50, 50, 120, "TEA-1");
    // The quotation is only "sent", so conversion can be started without it being accepted first.
    const qint64 id = storeQuotation("Meera Stores", {lineOf(tea, 2)}, {"sent"});
    Window window;
    auto *screen = new QuotationDetailScreen(id);
    Navigator::push(screen);
    WAIT_UNTIL(!screen->isLoading(), 15000);
    child<PrimaryButton>(screen, "convertButton")->click();
    WAIT_UNTIL(qobject_cast<CreateInvoiceScreen *>(Navigator::top()) != nullptr, 15000);
    Navigator::popTop();
    // Closing the editor must end the converting state; if it stayed set, the second press at the
    // end of the test could not open an editor.
    WAIT_UNTIL(!screen->isConverting(), 15000);
    EXPECT_EQ(labelText(screen, "statusText"), "Sent");
    EXPECT_EQ(storedStatus(id), "sent");
    EXPECT_TRUE(world.invoices().isEmpty());
    // The editor can be opened again.
    child<PrimaryButton>(screen, "convertButton")->click();
    WAIT_UNTIL(qobject_cast<CreateInvoiceScreen *>(Navigator::top()) != nullptr, 15000);
}
