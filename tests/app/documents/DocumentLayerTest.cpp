// The conventions every document shares: texts, file names and writing, and reading pictures
// from the addresses a profile stores without trusting them.
#include "AwaitTask.h"
#include "DocumentTestSupport.h"
#include "WidgetTest.h"
#include "documents/DocumentFiles.h"
#include "documents/DocumentImages.h"
#include "documents/DocumentText.h"
#include "documents/PdfLayout.h"
#include "documents/PdfStorageService.h"
#include "utils/AppException.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(DocumentText, SafeTextsMoneyAndDates)
{
    EXPECT_EQ(DocumentText::safeText("  Asha  "), "Asha");
    EXPECT_EQ(DocumentText::safeText(" \t "), "-");
    EXPECT_EQ(DocumentText::safeText("", "Walk-in Customer"), "Walk-in Customer");
    EXPECT_EQ(DocumentText::money(1234567.5), "Rs. 12,34,567.50");
    EXPECT_EQ(DocumentText::money(-50), "-Rs. 50.00");

    const struct {
        const char *stored;
        const char *pattern;
        const char *expected;
    } instants[] = {
        // 18:45 UTC is 00:15 the next day in India.
        {"2025-03-31T18:45:00Z", "dd MMM yyyy, hh:mm AP", "01 Apr 2025, 12:15 AM"},
        {"2025-03-31 08:00:00+00", "dd MMM yyyy, hh:mm AP", "31 Mar 2025, 01:30 PM"},
        {"2025-01-05T10:00:00.123+00:00", "dd/MM/yyyy  HH:mm", "05/01/2025  15:30"},
        {"yesterday", "dd MMM yyyy", "yesterday"},
        {"", "dd MMM yyyy", ""},
    };
    for (const auto &c : instants)
        EXPECT_EQ(DocumentText::instantText(c.stored, c.pattern), c.expected) << c.stored;

    const struct {
        const char *stored;
        const char *expected;
    } dates[] = {
        {"2025-03-31", "31 Mar 2025"},
        // A calendar date is never moved to another day by a zone.
        {"2025-03-31T23:30:00Z", "31 Mar 2025"},
        {"2025-02-30", "2025-02-30"},
        {"31/03/2025", "31/03/2025"},
        {"2025-03-31junk", "2025-03-31junk"},
    };
    for (const auto &c : dates)
        EXPECT_EQ(DocumentText::calendarDateText(c.stored), c.expected) << c.stored;
}

TEST(DocumentFiles, NamesKeepTheNumberReadableAndDifferPerDocument)
{
    const struct {
        QString number;
        const char *part;
    } numbers[] = {{"INV/24-25/007", "INV_24-25_007"},
                   {"Fact\u00FCre 1", "Fact_re_1"},
                   {"a///b", "a___b"},
                   {"../../etc/passwd", "______etc_passwd"},
                   {"", ""}};
    for (const auto &c : numbers)
        EXPECT_EQ(DocumentText::fileNamePart(c.number), c.part) << c.number.toStdString();

    EXPECT_EQ(DocumentFiles::uniqueFileName("INV_24-25_007", "invoice", 42), "INV_24-25_007_invoice-42.pdf");
    // Two businesses' "INV-1", or an invoice and a quotation with one number, never share a file.
    EXPECT_NE(DocumentFiles::uniqueFileName("INV-1", "invoice", 7), DocumentFiles::uniqueFileName("INV-1", "invoice", 8));
    EXPECT_NE(DocumentFiles::uniqueFileName("INV-1", "invoice", 7), DocumentFiles::uniqueFileName("INV-1", "quotation", 7));
    // Numbers that read alike once cleaned ("A/1" and "A_1") still differ by their ids; the same
    // document again gets the same name.
    EXPECT_EQ(DocumentFiles::uniqueFileName("A_1", "invoice", 3), DocumentFiles::uniqueFileName("A_1", "invoice", 3));
    // Without an id every call is a new name.
    EXPECT_NE(DocumentFiles::uniqueFileName("X", "invoice", std::nullopt),
              DocumentFiles::uniqueFileName("X", "invoice", std::nullopt));
}

TEST(DocumentFiles, WritesReplaceWholeFilesAndAFailureKeepsTheEarlierOne)
{
    QTemporaryDir folder;
    const QString path = DocumentFiles::writeFlushed(folder.path(), "a.pdf", "first version, longer");
    EXPECT_EQ(path, folder.path() + "/a.pdf");
    DocumentFiles::writeFlushed(folder.path(), "a.pdf", "second");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "second");
    file.close();

    // A folder that cannot take the file: the failure is reported, the earlier file stays.
    QFile blocker(folder.path() + "/not-a-folder");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(DocumentFiles::writeFlushed(folder.path() + "/not-a-folder", "a.pdf", "x"), AppException);
    for (const char *bad : {"", "../a.pdf", "sub/a.pdf", ".."})
        EXPECT_THROW(DocumentFiles::writeFlushed(folder.path(), bad, "x"), AppException) << bad;
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "second");

    DocumentFiles::setDocumentsFolderForTesting(folder.path() + "/not-a-folder/documents");
    EXPECT_THROW(DocumentFiles::documentsFolder(), AppException);
    DocumentFiles::setDocumentsFolderForTesting(std::nullopt);
}

namespace {
class DocumentPictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        DocumentImages::setLocalFoldersForTesting(QStringList{own.path()});
        ownPicture = own.path() + "/logo.png";
        writeFile(ownPicture, pngBytes(QSize(60, 30), Qt::red));
        outsidePicture = outside.path() + "/logo.png";
        writeFile(outsidePicture, pngBytes(QSize(60, 30), Qt::blue));
    }
    void TearDown() override
    {
        DocumentImages::setLocalFoldersForTesting(std::nullopt);
        DocumentImages::timeoutMs = 10000;
        DocumentImages::maxBytes = 8 * 1024 * 1024;
    }
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static std::optional<QImage> load(const QString &stored)
    {
        return awaitTask(DocumentImages::loadImageSafely(stored));
    }

    QTemporaryDir own;
    QTemporaryDir outside;
    QString ownPicture;
    QString outsidePicture;
};
} // namespace

TEST_F(DocumentPictures, LocalFilesOnlyFromTheAppsOwnFolders)
{
    const std::optional<QImage> picture = load(ownPicture);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(60, 30));

    QFile::link(outsidePicture, own.path() + "/leads-out.png");
    writeFile(own.path() + "/empty.png", {});
    writeFile(own.path() + "/text.png", "not a picture");
    QDir(own.path()).mkdir("folder.png");
    const QString refused[] = {
        "",
        "   ",
        outsidePicture,                            // a file elsewhere
        own.path() + "/../" + QFileInfo(outside.path()).fileName() + "/logo.png", // climbing out
        own.path() + "/leads-out.png",             // a link that leads out
        own.path() + "/missing.png",
        own.path() + "/empty.png",
        own.path() + "/text.png",                  // not decodable
        own.path() + "/folder.png",
        "/dev/zero",                               // a device never answers a size
        "file://" + ownPicture,                    // another scheme is not a path
        "ftp://example.com/logo.png",
        "data:image/png;base64,AAAA",
    };
    for (const QString &stored : refused)
        EXPECT_FALSE(load(stored)) << stored.toStdString();

    DocumentImages::maxBytes = 100;
    EXPECT_FALSE(load(ownPicture)) << "over the size cap";
}

TEST_F(DocumentPictures, WebAddressesWithinTimeAndSize)
{
    PictureServer server;
    server.answers["/logo.png"] = {200, pngBytes(QSize(40, 40), Qt::green)};
    server.answers["/missing.png"] = {404, pngBytes(QSize(40, 40), Qt::green)};
    server.answers["/empty.png"] = {200, {}};
    server.answers["/page.html"] = {200, "<html>hello</html>"};
    server.answers["/stalled.png"] = {200, {}, true};
    server.answers["/huge.png"] = {200, QByteArray(4000, 'x')};
    server.answers["/claims-huge.png"] = {200, pngBytes(QSize(40, 40), Qt::green), false, 50'000'000};

    const std::optional<QImage> picture = load("  " + server.url("/logo.png") + "  ");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(40, 40));
    for (const char *path : {"/missing.png", "/empty.png", "/page.html", "/nowhere"})
        EXPECT_FALSE(load(server.url(path))) << path;

    // A server that never answers costs the time limit, not the save.
    DocumentImages::timeoutMs = 600;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(load(server.url("/stalled.png")));
    EXPECT_LT(clock.elapsed(), 5000);

    DocumentImages::maxBytes = 1000;
    EXPECT_FALSE(load(server.url("/huge.png")));
    EXPECT_FALSE(load(server.url("/claims-huge.png")));
    // Nobody listens here.
    EXPECT_FALSE(load("http://127.0.0.1:1/logo.png"));
}

TEST(PdfStorageService, AnswersAnExistingDocumentsFolder)
{
    const QString folder = awaitTask(PdfStorageService::getDownloadDirectory());
    EXPECT_FALSE(folder.isEmpty());
    EXPECT_TRUE(QDir(folder).exists());
}

// A table shapes a recurring text once: what it keeps must still be the text for its own column,
// font and width.
TEST(PdfTable, RecurringTextsKeepTheirColumnFontAndWidth)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    const QString words = QStringLiteral("Sri Lakshmi Venkateswara General Stores");

    PdfTable table({1, 4}, {words, QString()});
    table.addRow({QString(), words}); // the wide column: one line
    table.addRow({words, QString()}); // the narrow column: wrapped
    table.addRow({QString(), words});
    const double wide = table.rowHeight(0, 400, &writer);
    const double narrow = table.rowHeight(1, 400, &writer);
    EXPECT_GT(narrow, wide);
    EXPECT_EQ(table.rowHeight(2, 400, &writer), wide);
    // The heading's bold, larger font makes the same text taller than the cell.
    EXPECT_GT(table.headingHeight(400, &writer), narrow);
    // At a new width the text is laid out again.
    EXPECT_GT(table.rowHeight(0, 120, &writer), wide);
    EXPECT_EQ(table.rowHeight(0, 400, &writer), wide);
}

TEST(PdfTable, RecurringTextsPrintInEveryRowInOrder)
{
    auto table = std::make_shared<PdfTable>(QList<double>{1, 1, 1}, QStringList{"Invoice", "Status", "Date"});
    QStringList expected;
    const QStringList statuses{"Paid", "Unpaid", "Partial"};
    for (int i = 0; i < 150; ++i) {
        const QStringList cells{QStringLiteral("INV-%1").arg(i), statuses[i % 3], QStringLiteral("0%1/01/2025").arg(1 + i % 2)};
        table->addRow(cells);
        expected << cells.join(QLatin1Char(' '));
    }
    PdfFlowDocument document(QMarginsF(24, 24, 24, 24), "Rows");
    document.add(table);
    const QByteArray pdf = document.render();
    ASSERT_GT(document.pageCount(), 1);
    QStringList printed;
    for (const QString &line : pdfText(pdf, 0, true).split(QLatin1Char('\n'))) {
        const QString simplified = line.simplified();
        if (simplified.startsWith(QLatin1String("INV-")))
            printed << simplified;
    }
    EXPECT_EQ(printed, expected);
    // The heading is printed again on every page.
    EXPECT_EQ(pdfText(pdf, 0, true).count(QStringLiteral("Invoice Status Date")), document.pageCount());
}
