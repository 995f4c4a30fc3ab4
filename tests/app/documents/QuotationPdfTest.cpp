// The quotation PDF read back with poppler: what a full quotation prints (rates before tax,
// totals as stored, customer, validity, notes and terms), what blanks leave out, the signature
// and stamp by the profile's modes, a long quotation over pages and the file it is written to.
#include "AwaitTask.h"
#include "DocumentTestSupport.h"
#include "documents/DocumentFiles.h"
#include "documents/DocumentImages.h"
#include "documents/QuotationPdfService.h"
#include "utils/AppException.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds one fixed shop, quotation and set of lines, generates the PDF through QuotationPdfService
// and compares the extracted text with literal strings. The sample builders give the fields
// awkward values, such as padded text and blank labels, and the tests change only what they are
// about. The fixture points the documents and picture folders at temporary ones through static
// overrides, which TearDown clears. Pictures leave no text, so the signature and stamp are
// recognised by their captions.
QuotationLine quotedLine(const QString &name, const QString &sku, double quantity, double price, double rate,
                         const QString &mode, const QString &label, double lineTotal)
{
    QuotationLine line;
    line.itemNameSnapshot = name;
    line.skuSnapshot = sku;
    line.quantity = quantity;
    line.sellPriceSnapshot = price;
    line.taxTotalRateSnapshot = rate;
    line.pricingModeSnapshot = mode;
    line.taxLabelSnapshot = label;
    line.lineTotal = lineTotal;
    return line;
}

BusinessProfile shopProfile()
{
    BusinessProfile profile;
    profile.businessName = "  Sharma Kirana Store ";
    profile.ownerName = "Ravi Sharma";
    profile.phone = "+91 98765 43210";
    profile.email = "ravi@example.in";
    profile.address = "12 MG Road, Pune";
    profile.gstNumber = "27ABCDE1234F1Z5";
    // Differs from the quotation's own terms, so the full test can tell which of the two was
    // printed.
    profile.termsAndConditions = "The profile's own terms";
    return profile;
}

Quotation shopQuotation(const QString &number = "QT-0007")
{
    Quotation q;
    q.id = 7;
    q.quotationNumber = number;
    q.customerName = "Asha Traders";
    q.customerPhone = "+919000000001";
    q.customerAddress = "4 Station Road, Nashik";
    q.customerState = "Maharashtra";
    q.customerTaxId = "27AAACA1111A1Z1";
    q.quotationDate = "2025-03-31T20:00:00Z"; // 1 Apr 01:30 in India
    q.validityDate = "2025-04-15";
    // Stored figures that are not the lines' sum: the document prints them, it does not add up.
    q.subtotal = 1234.5;
    q.taxAmount = 98.76;
    // Subtotal and tax do add up to this (1234.50 + 98.76), but the line totals come to 236 +
    // 208.86 + 150 = 594.86. A document that summed its lines would therefore show other figures.
    q.grandTotal = 1333.26;
    q.notes = "  Delivery within two days.  ";
    q.termsAndConditions = "Prices valid for 15 days.";
    return q;
}

// One line for each pricing case. Rice includes its tax: 2 x 118 = 236. Sugar adds it: 1.5 x 118 =
// 177, plus 18% (31.86) is 208.86, and its mode is padded and capitalised to show that neither
// matters. Tea has no tax and a blank label.
QList<QuotationLine> shopLines()
{
    return {quotedLine("Basmati Rice", "RICE-5", 2, 118, 18, "inclusive", "GST 18%", 236),
            quotedLine("Sugar", "", 1.5, 118, 18, " Exclusive ", "GST 18%", 208.86),
            quotedLine("Loose Tea", "  ", 3, 50, 0, "inclusive", " ", 150)};
}

// Collapses runs of blanks and tabs, which vary with the column layout, into one space. Line
// breaks are kept, so a test can still check which texts share a row.
QString squeezed(const QString &text)
{
    static const QRegularExpression blanks(QStringLiteral("[ \t]+"));
    return QString(text).replace(blanks, QStringLiteral(" "));
}

class QuotationPdf : public ::testing::Test {
protected:
    void SetUp() override
    {
        DocumentFiles::setDocumentsFolderForTesting(documents.path());
        // The generator is given plain file paths as picture addresses, so the folder holding them
        // has to be among the local folders set here.
        DocumentImages::setLocalFoldersForTesting(QStringList{pictures.path()});
    }
    void TearDown() override
    {
        DocumentFiles::setDocumentsFolderForTesting(std::nullopt);
        DocumentImages::setLocalFoldersForTesting(std::nullopt);
    }

    QuotationPdfResult generate(const BusinessProfile &profile, const QList<QuotationLine> &lines, const Quotation &q)
    {
        return awaitTask(QuotationPdfService::generateQuotationPdf(profile, lines, q));
    }
    // Writes a one-colour PNG and returns its path. The file is closed when the function returns,
    // so its content is on disk before the generator reads it.
    QString picture(const QString &name, QSize size, QColor colour)
    {
        const QString path = pictures.path() + "/" + name;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(pngBytes(size, colour));
        return path;
    }
    // Saves a page as a picture for looking at, and does nothing when no folder for such pictures
    // is set. The only thing it checks is that a picture was made.
    void shoot(const QByteArray &pdf, int page, const QString &name)
    {
        const QString folder = documentShotsFolder();
        if (!folder.isEmpty())
            EXPECT_FALSE(pdfPagePng(pdf, page, folder, name).isEmpty());
    }

    QTemporaryDir documents;
    QTemporaryDir pictures;
};

} // namespace

TEST_F(QuotationPdf, AFullQuotationPrintsItsBlocksRatesAndStoredTotals)
{
    BusinessProfile profile = shopProfile();
    profile.logoUrl = picture("logo.png", QSize(120, 120), QColor("#2f7d32"));
    const QuotationPdfResult result = generate(profile, shopLines(), shopQuotation());
    const QString text = squeezed(pdfText(result.bytes));
    // Uses a non-fatal check, so one run reports all the missing texts, each with the whole
    // extracted text beside it.
    const auto has = [&](const QString &part) {
        EXPECT_TRUE(text.contains(part)) << "missing \"" << part.toStdString() << "\" in\n" << text.toStdString();
    };
    // Header.
    has("Sharma Kirana Store");
    has("QUOTATION");
    has("Owner: Ravi Sharma");
    has("Phone: +91 98765 43210");
    has("Email: ravi@example.in");
    has("12 MG Road, Pune");
    has("GST / Tax ID: 27ABCDE1234F1Z5");
    has("No: QT-0007");
    has("Date: 01 Apr 2025, 01:30 AM");
    has("Valid Until: 15 Apr 2025");
    // Customer.
    has("Customer Details");
    has("Asha Traders");
    has("Phone: +919000000001");
    has("4 Station Road, Nashik");
    has("State: Maharashtra");
    has("GST / Tax ID: 27AAACA1111A1Z1");
    // Lines: the rate before tax (inclusive 118 at 18% is 100), the SKU under the name, a blank
    // tax label as "No Tax".
    has("Item Qty Rate Tax Total");
    // The SKU line makes the first row two lines high; its other cells sit in the middle.
    has("Basmati Rice\n 2 Rs. 100.00 GST 18% Rs. 236.00\nSKU: RICE-5");
    // The tax is added on top of this price, so 118 is already the rate before tax and prints
    // unchanged, unlike the rice above.
    has("Sugar 1.5 Rs. 118.00 GST 18% Rs. 208.86");
    has("Loose Tea 3 Rs. 50.00 No Tax Rs. 150.00");
    EXPECT_EQ(text.count("SKU:"), 1) << "a blank SKU prints no SKU line";
    // Totals as stored, then the quotation's own notes and terms (not the profile's).
    has("Subtotal Rs. 1,234.50");
    has("Tax Rs. 98.76");
    has("Grand Total Rs. 1,333.26");
    has("Notes");
    has("Delivery within two days.");
    has("Terms & Conditions");
    has("Prices valid for 15 days.");
    EXPECT_FALSE(text.contains("The profile's own terms"));
    // indexOf gives -1 for a missing text, which would pass as "earlier". The checks above that
    // these texts are present give the order its meaning.
    EXPECT_LT(text.indexOf("Grand Total"), text.indexOf("Delivery within two days."));
    EXPECT_LT(text.indexOf("Delivery within two days."), text.indexOf("Prices valid for 15 days."));
    EXPECT_EQ(pdfPageCount(result.bytes), 1);
    shoot(result.bytes, 1, "quotation-full");
}

TEST_F(QuotationPdf, BlanksAreLeftOutOrPrintTheirFallbacks)
{
    BusinessProfile profile;
    profile.businessName = "   ";
    Quotation q;
    q.id = 8;
    q.quotationNumber = "";
    q.quotationDate = "not a date";
    q.validityDate = std::nullopt;
    q.notes = "   \n  ";
    // No lines at all: the table still prints its heading row, and generating does not fail.
    const QuotationPdfResult result = generate(profile, {}, q);
    const QString text = squeezed(pdfText(result.bytes));
    EXPECT_TRUE(text.contains("Zentu")) << text.toStdString();
    EXPECT_TRUE(text.contains("No: -")) << text.toStdString();
    EXPECT_TRUE(text.contains("Date: not a date")) << text.toStdString();
    EXPECT_TRUE(text.contains("Item Qty Rate Tax Total")) << "the heading row alone";
    // The default profile has no owner, terms or pictures either, so these labels must not appear
    // from that side.
    for (const char *absent : {"Valid Until", "Owner:", "Email:", "Notes", "Terms", "State:", "Signature", "Stamp"})
        EXPECT_FALSE(text.contains(absent)) << absent << "\n" << text.toStdString();
    // The name is the quotation number, then "_quotation-" and the id. An empty number leaves the
    // leading underscore.
    EXPECT_EQ(result.fileName, "_quotation-8.pdf");

    // A validity date that is no date is printed as stored.
    q.validityDate = "next week";
    EXPECT_TRUE(squeezed(pdfText(generate(profile, {}, q).bytes)).contains("Valid Until: next week"));
}

TEST_F(QuotationPdf, SignatureAndStampFollowTheProfileModes)
{
    struct Case {
        const char *name;
        QString signatureMode;
        QString stampMode;
        // Whether the address given leads to a real picture. A caption is expected only when the
        // picture loads and its mode is not "none".
        bool signatureLoads;
        bool stampLoads;
        bool signatureShown;
        bool stampShown;
    };
    const Case cases[] = {
        {"both", "draw", "upload", true, true, true, true},
        {"signature mode none", "none", "upload", true, true, false, true},
        {"both modes none", "none", "none", true, true, false, false},
        {"stamp that does not load", "upload", "upload", true, false, true, false},
        {"neither loads", "draw", "upload", false, false, false, false},
    };
    const QString signature = picture("signature.png", QSize(240, 80), QColor("#223399"));
    const QString stamp = picture("stamp.png", QSize(100, 100), QColor("#aa3344"));
    for (const Case &c : cases) {
        BusinessProfile profile = shopProfile();
        profile.signatureMode = c.signatureMode;
        profile.stampMode = c.stampMode;
        profile.signatureUrl = c.signatureLoads ? signature : pictures.path() + "/missing.png";
        // A loopback address on a port where nothing is expected to listen, so a failed download
        // is covered without an outside network. The signature covers the other case, a missing
        // local file.
        profile.stampUrl = c.stampLoads ? stamp : "http://127.0.0.1:1/stamp.png";
        const QString text = pdfText(generate(profile, shopLines(), shopQuotation()).bytes);
        EXPECT_EQ(text.contains("Authorized Signature"), c.signatureShown) << c.name;
        EXPECT_EQ(text.contains("Business Stamp"), c.stampShown) << c.name;
        // A picture that cannot be loaded costs only its own block; the rest of the quotation is
        // still printed.
        EXPECT_TRUE(text.contains("Grand Total")) << c.name;
    }
}

TEST_F(QuotationPdf, ALongQuotationContinuesWithTheHeadingRepeated)
{
    QList<QuotationLine> lines;
    // Numbers are padded to two digits, so "Line item 01" cannot be found inside "Line item 10" as
    // an unpadded 1 would be.
    for (int i = 1; i <= 70; ++i)
        lines.append(quotedLine(QString("Line item %1").arg(i, 2, 10, QLatin1Char('0')), "", i, 10, 0, "inclusive",
                                "No Tax", 10.0 * i));
    const QuotationPdfResult result = generate(shopProfile(), lines, shopQuotation());
    // Fatal, because the checks below read page 2.
    ASSERT_GE(pdfPageCount(result.bytes), 2);
    EXPECT_FALSE(pdfText(result.bytes, 1).contains("Grand Total"));
    EXPECT_TRUE(squeezed(pdfText(result.bytes, 2)).contains("Item Qty Rate Tax Total"));
    const QString all = pdfText(result.bytes);
    // Each search starts where the previous name was found, so a row that is missing or out of
    // order gives -1 and stops the test. After the loop this is the place of the last row, which
    // the grand total must follow.
    qsizetype at = 0;
    for (int i = 1; i <= 70; ++i) {
        const QString name = QString("Line item %1").arg(i, 2, 10, QLatin1Char('0'));
        const qsizetype found = all.indexOf(name, at);
        ASSERT_GE(found, at) << name.toStdString();
        at = found;
    }
    EXPECT_GT(all.indexOf("Grand Total"), at);
    shoot(result.bytes, 2, "quotation-long-page2");
}

TEST_F(QuotationPdf, WrittenUnderItsOwnNameAndReplacedWhenMadeAgain)
{
    Quotation q = shopQuotation("QT/2025 001");
    const QuotationPdfResult first = generate(shopProfile(), shopLines(), q);
    // The slash and the space in "QT/2025 001" each become an underscore, and the id 7 ends the
    // name.
    EXPECT_EQ(first.fileName, "QT_2025_001_quotation-7.pdf");
    EXPECT_EQ(first.filePath, QDir(documents.path()).absolutePath() + "/" + first.fileName);
    QFile file(first.filePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), first.bytes);
    // Closed so that the same QFile can be opened again below and read the replaced content from
    // its start.
    file.close();

    // Number and id stay the same, so the file name does too; the changed customer shows that the
    // content was really rewritten.
    q.customerName = "Asha Traders Pvt Ltd";
    const QuotationPdfResult again = generate(shopProfile(), shopLines(), q);
    EXPECT_EQ(again.filePath, first.filePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdfText(file.readAll()).contains("Asha Traders Pvt Ltd"));
    // One file after two runs: the second left no numbered copy beside the first.
    EXPECT_EQ(QDir(documents.path()).entryList(QDir::Files).size(), 1);

    // No documents folder: the failure reaches the caller.
    DocumentFiles::setDocumentsFolderForTesting(first.filePath + "/inside-a-file");
    EXPECT_THROW(generate(shopProfile(), shopLines(), q), AppException);
}
