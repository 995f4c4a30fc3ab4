// Printing and sharing through the host's plugins over the channel codec: the print dialog's
// choice carried out (printing to a PDF file needs no printer), the share folder, the clipboard,
// and failures reported as failures.
#include "DocumentTestSupport.h"
#include "NativePlugins.h"
#include "PrintingPlugin.h"
#include "SharingPlugin.h"
#include "documents/DocumentFiles.h"
#include "documents/DocumentSharing.h"
#include "documents/InvoicePdfService.h"
#include "engine/Engine.h"
#include "engine/EngineView.h"
#include "engine/MethodChannel.h"
#include "TaskFailure.h"
#include "utils/AppException.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs print and share requests through a live engine with the host's plugins registered,
// replacing the parts that would need a desktop: the print dialog, the file manager and the real
// folders. Each test starts with one generated invoice PDF, hands it to DocumentSharing, then
// checks the files written, the clipboard or the failure text. The replacements are set through
// static functions and outlive a test, so TearDown has to undo them. Some tests skip
// DocumentSharing and call a channel directly, to send arguments it would not send.
class PrintingSharing : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.runEntryRoutine([](EngineContext *) { return 0; }));
        NativePlugins::registerAll(&engine);
        SharingPlugin::setShareFolderForTesting(shareRoot.path() + "/Shared");
        // The lambda reads revealWorks when it is called, so a test can turn the file manager's
        // answer to failure later without installing another lambda.
        SharingPlugin::setRevealForTesting([this](const QString &folder) {
            revealed.append(folder);
            return revealWorks;
        });
        // Must come before the invoice is generated below: the PDF is written into this folder,
        // and later tests share it by document.filePath.
        DocumentFiles::setDocumentsFolderForTesting(documents.path());
        Invoice invoice;
        invoice.id = 77;
        invoice.invoiceNumber = "INV-77";
        invoice.customerName = "Meera Stores";
        InvoiceLine line;
        line.itemNameSnapshot = "Tea Powder";
        line.quantity = 2;
        line.lineTotal = 400;
        document = awaitTask(InvoicePdfService::generateInvoicePdf(BusinessProfile{}, invoice, {line}));
    }
    // The dialog and reveal lambdas hold references to test locals and to this fixture. Left
    // installed, they would dangle once the test ends.
    void TearDown() override
    {
        PrintingPlugin::setDialogForTesting({});
        SharingPlugin::setRevealForTesting({});
        SharingPlugin::setShareFolderForTesting(std::nullopt);
        DocumentFiles::setDocumentsFolderForTesting(std::nullopt);
    }
    // Declared before the engine, which takes its address: members are built in this order and
    // destroyed in reverse, so the view outlives the engine.
    EngineView view;
    Engine engine{EngineProject{}, &view};
    QTemporaryDir shareRoot;
    QTemporaryDir documents;
    QStringList revealed;
    bool revealWorks = true;
    InvoicePdfResult document;
};

} // namespace

TEST_F(PrintingSharing, PrintToAPdfFileWritesTheDocumentUnchanged)
{
    // Pins both plugins to their places, counted from zero. Registering another plugin ahead of
    // them makes these two checks fail.
    EXPECT_EQ(engine.pluginRegistrationOrder().value(3), PrintingPlugin::kRegistrationName);
    EXPECT_EQ(engine.pluginRegistrationOrder().value(4), SharingPlugin::kRegistrationName);
    QTemporaryDir out;
    QString docName;
    // Captured by reference, so setting it to false further down makes the same dialog answer as
    // if the user had cancelled.
    bool choosePdf = true;
    PrintingPlugin::setDialogForTesting([&](QWidget *, QPrinter &printer) {
        docName = printer.docName();
        if (!choosePdf)
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out.path() + "/saved.pdf");
        return true;
    });
    EXPECT_TRUE(awaitTask(DocumentSharing::printPdf(document.bytes, document.fileName)));
    EXPECT_EQ(docName, document.fileName);
    QFile saved(out.path() + "/saved.pdf");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Comparing bytes shows the document was saved as it is. Rendering it again through the
    // printer would give a PDF with other bytes.
    EXPECT_EQ(saved.readAll(), document.bytes);

    choosePdf = false;
    EXPECT_FALSE(awaitTask(DocumentSharing::printPdf(document.bytes, document.fileName))) << "cancelled";

    // What is not a PDF never reaches a printer.
    MethodChannel channel(engine.appMessenger(), DocumentSharing::printingChannel);
    // Four refusals: bytes that are not a PDF, PDF-looking content passed as a string instead of a
    // byte array, an empty name, and no arguments. Each must throw PlatformException, while an
    // unknown method throws MissingPluginException.
    for (const QVariantMap &bad : {QVariantMap{{"name", "a.pdf"}, {"bytes", QByteArray("hello")}},
                                   QVariantMap{{"name", "a.pdf"}, {"bytes", "%PDF-1.4 as text"}},
                                   QVariantMap{{"name", ""}, {"bytes", document.bytes}}, QVariantMap{}})
        EXPECT_THROW(awaitTask(channel.invoke("printPdf", bad)), PlatformException);
    EXPECT_THROW(awaitTask(channel.invoke("scan", QVariantMap{})), MissingPluginException);
}

TEST_F(PrintingSharing, APrinterGetsEveryPageRendered)
{
    // The path a real printer takes, onto a PDF printer: one printed page per page.
    QList<InvoiceLine> lines;
    for (int i = 0; i < 70; ++i) {
        InvoiceLine line;
        line.itemNameSnapshot = QString("Line %1").arg(i);
        line.quantity = 1;
        line.lineTotal = 10;
        lines.append(line);
    }
    Invoice invoice;
    invoice.id = 78;
    const QByteArray longDocument = awaitTask(InvoicePdfService::generateInvoicePdf(BusinessProfile{}, invoice, lines)).bytes;
    const int pages = pdfPageCount(longDocument);
    // With a single page, the comparison of page counts below could not show that later pages are
    // printed too.
    ASSERT_GE(pages, 2);
    QTemporaryDir out;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(out.path() + "/printed.pdf");
    // renderToPrinter returns an error text, and an empty one means success. The output is drawn
    // anew, so only page counts are compared, not bytes.
    EXPECT_EQ(PrintingPlugin::renderToPrinter(printer, longDocument), "");
    QFile printed(out.path() + "/printed.pdf");
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    EXPECT_EQ(pdfPageCount(printed.readAll()), pages);

    QPrinter broken(QPrinter::HighResolution);
    broken.setOutputFormat(QPrinter::PdfFormat);
    broken.setOutputFileName(out.path() + "/broken.pdf");
    // The content starts like a PDF but has no readable body, so the failure has to come back from
    // the rendering call as a non-empty text.
    EXPECT_NE(PrintingPlugin::renderToPrinter(broken, "%PDF-1.4 not really"), "");
}

TEST_F(PrintingSharing, SharingCopiesIntoTheShareFolderAndPutsTheAddressesOnTheClipboard)
{
    const DocumentSharing::Shared shared = awaitTask(DocumentSharing::sharePdf(document.bytes, document.fileName));
    // Taken after the share on purpose: canonicalPath() is empty for a folder that does not exist,
    // and sharing is what creates this one. It also resolves symbolic links in the temporary path.
    const QString folder = QDir(shareRoot.path() + "/Shared").canonicalPath();
    EXPECT_EQ(shared.folder, folder);
    ASSERT_EQ(shared.files, QStringList{folder + "/" + document.fileName});
    EXPECT_EQ(revealed, QStringList{folder});
    QFile copy(shared.files.first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), document.bytes);
    const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(clipboard, nullptr);
    EXPECT_EQ(clipboard->urls(), QList<QUrl>{QUrl::fromLocalFile(shared.files.first())});

    // Written files by their paths (the bulk share); sharing one again replaces its copy.
    QFile second(documents.path() + "/second.pdf");
    ASSERT_TRUE(second.open(QIODevice::WriteOnly));
    second.write("%PDF-1.4 second");
    // Closing flushes the text to disk before the share reads the file by its path.
    second.close();
    const DocumentSharing::Shared both = awaitTask(DocumentSharing::shareFiles({document.filePath, second.fileName()}));
    EXPECT_EQ(both.files, (QStringList{folder + "/" + document.fileName, folder + "/second.pdf"}));
    // Two, not three: the second share replaces the clipboard's earlier address instead of adding
    // to it.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->urls().size(), 2);
}

TEST_F(PrintingSharing, FailuresAreReportedNotSwallowed)
{
    // No file manager: the copy is made, and the caller learns that nothing was opened.
    revealWorks = false;
    const QString noManager = shownFailureOf(DocumentSharing::sharePdf(document.bytes, document.fileName));
    EXPECT_TRUE(noManager.contains("no file manager could be opened")) << noManager.toStdString();
    EXPECT_TRUE(QFile::exists(shareRoot.path() + "/Shared/" + document.fileName));

    // xdg-open itself missing (as on this machine without a desktop): the same report.
    SharingPlugin::setRevealForTesting({});
    // PATH is saved here and put back straight after the call, before any expectation, so later
    // tests in the process still find their programs.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray("/nonexistent"));
    const QString missing = shownFailureOf(DocumentSharing::sharePdf(document.bytes, document.fileName));
    qputenv("PATH", path);
    EXPECT_TRUE(missing.contains("no file manager could be opened")) << missing.toStdString();

    revealWorks = true;
    // Opening the folder now succeeds, so the failures expected below can only come from the
    // checks on the files and names.
    SharingPlugin::setRevealForTesting([](const QString &) { return true; });
    const struct {
        QStringList paths;
        const char *message;
    } refused[] = {
        {{}, "No files to share"},
        {{documents.path() + "/missing.pdf"}, "Not a file"},
        {{documents.path()}, "Not a file"},
        {{"/dev/null"}, "Not a file"},
    };
    for (const auto &c : refused) {
        const QString failure = shownFailureOf(DocumentSharing::shareFiles(c.paths));
        EXPECT_TRUE(failure.contains(c.message)) << failure.toStdString();
    }
    // With the share folder at Shared, "../escape.pdf" would land beside it in shareRoot, which is
    // where the check after the loop looks.
    for (const char *name : {"../escape.pdf", "a/b.pdf", "..", ""})
        EXPECT_NE(shownFailureOf(DocumentSharing::sharePdf(document.bytes, name)), "(no failure)") << name;
    EXPECT_FALSE(QFile::exists(shareRoot.path() + "/escape.pdf"));

    // A share folder that cannot be made.
    SharingPlugin::setShareFolderForTesting(document.filePath + "/Shared");
    EXPECT_TRUE(shownFailureOf(DocumentSharing::sharePdf(document.bytes, document.fileName)).contains("share folder"));

    // Without the host's plugins the app says so.
    MethodChannel(engine.nativeMessenger(), DocumentSharing::sharingChannel).setMethodCallHandler({});
    EXPECT_TRUE(shownFailureOf(DocumentSharing::shareFiles({document.filePath})).contains("not available"));
}
