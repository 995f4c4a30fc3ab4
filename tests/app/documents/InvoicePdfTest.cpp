// The invoice PDF read back with poppler: what each kind of invoice prints, how a long invoice
// continues over pages, Indian scripts, pictures, fallbacks and the file it is written to.
#include "AwaitTask.h"
#include "DocumentTestSupport.h"
#include "TestBackend.h"
#include "documents/DocumentFiles.h"
#include "documents/DocumentImages.h"
#include "documents/InvoicePdfService.h"
#include "documents/PdfLayout.h"
#include "items/ItemsTestWorld.h"
#include "services/business/BusinessProfileAssetService.h"
#include "utils/AppException.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Builds a line whose lineTotal already includes the tax: 1180 at 18% stands for a taxable value
// of 1180 / 1.18 = 1000 plus 180 of tax. The snapshot fields are filled directly, so no stored
// item is needed behind a line.
InvoiceLine taxedLine(const QString &name, double quantity, double lineTotal, const QString &category, double rate,
                      const QString &label)
{
    InvoiceLine line;
    line.itemNameSnapshot = name;
    // "Basmati Rice" becomes SKU-BAS, a text the first case below looks for.
    line.skuSnapshot = "SKU-" + name.left(3).toUpper();
    line.hsnCodeSnapshot = "1006";
    line.unitOfMeasureSnapshot = "Kg";
    line.quantity = quantity;
    line.lineTotal = lineTotal;
    line.taxCategorySnapshot = category;
    line.taxLabelSnapshot = label;
    line.taxTotalRateSnapshot = rate;
    // A gst line carries both ways of splitting its tax: halves for CGST and SGST (18 gives 9 and
    // 9) and the full rate for IGST. With both present, the states of shop and customer settle
    // which one prints; the reprint cases zero one side to pin the split. Any category other than
    // gst and vat leaves these rates at their defaults.
    if (category == "gst") {
        line.cgstRateSnapshot = rate / 2;
        line.sgstRateSnapshot = rate / 2;
        line.igstRateSnapshot = rate;
    } else if (category == "vat") {
        line.vatRateSnapshot = rate;
    }
    return line;
}

// Account number, UPI ID and terms stay unset, and the first case relies on it: their labels must
// be absent while the bank name and IFSC code print.
BusinessProfile shopProfile()
{
    BusinessProfile profile;
    profile.businessName = "Sharma Kirana Store";
    profile.ownerName = "Ravi Sharma";
    profile.phone = "+91 98765 43210";
    profile.state = "Maharashtra";
    profile.gstNumber = "27ABCDE1234F1Z5";
    profile.taxSystemEnabled = true;
    profile.bankName = "State Bank of India";
    profile.ifscCode = "SBIN0001234";
    return profile;
}

// The amounts agree with shopLines(): 1180 + 525 = 1705 in total, 1000 + 500 = 1500 before tax,
// and 1000 paid + 705 due = 1705. Changing one of them means changing the others and the strings
// the cases expect.
Invoice shopInvoice(const QString &number = "TAX/24-25/007")
{
    Invoice invoice;
    invoice.id = 4242;
    invoice.invoiceNumber = number;
    // A UTC time, expected in print as 01:30 PM on 31 March: five and a half hours later, which is
    // Indian time.
    invoice.createdAt = "2025-03-31T08:00:00Z";
    invoice.customerName = "Asha Traders";
    invoice.customerPhone = "9000000001";
    // Lower case and padded with blanks, yet it has to count as the shop's own "Maharashtra". Were
    // the two compared exactly, the first case would print IGST in place of CGST and SGST.
    invoice.customerState = " maharashtra ";
    invoice.dueDate = "2025-04-15";
    invoice.paymentMode = "bank";
    invoice.paymentStatus = "partial";
    invoice.subtotal = 1500;
    invoice.grandTotal = 1705;
    invoice.paidAmount = 1000;
    invoice.dueAmount = 705;
    return invoice;
}

// Two tax groups: 1180 / 1.18 = 1000 with 180 of tax, and 525 / 1.05 = 500 with 25, so 205 of tax
// together. Both lines come to a rate of Rs. 100.00 before tax, 1000 / 10 and 500 / 5.
QList<InvoiceLine> shopLines()
{
    return {taxedLine("Basmati Rice", 10, 1180, "gst", 18, "GST 18%"),
            taxedLine("Sugar", 5, 525, "gst", 5, "GST 5%")};
}

// Text with runs of blanks made one blank, so a row reads "CGST 9% Rs. 90.00".
QString squeezed(const QString &text)
{
    // Newlines are not in the set, so rows stay apart and a label can only match a value printed
    // on its own row.
    static const QRegularExpression blanks(QStringLiteral("[ \t]+"));
    return QString(text).replace(blanks, QStringLiteral(" "));
}

// Sends the written files and the local pictures to temporary folders. GoogleTest makes a new
// fixture object for each test, so both folders start empty, which the file count in the test of
// written names depends on.
class InvoicePdf : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both overrides are set through static calls and outlive the fixture object, so TearDown
        // has to clear them; otherwise a later test would be pointed at folders already deleted.
        DocumentFiles::setDocumentsFolderForTesting(documents.path());
        DocumentImages::setLocalFoldersForTesting(QStringList{pictures.path()});
    }
    void TearDown() override
    {
        DocumentFiles::setDocumentsFolderForTesting(std::nullopt);
        DocumentImages::setLocalFoldersForTesting(std::nullopt);
    }

    // Runs the service's task to its end and returns its result. An exception thrown inside the
    // task comes out of this call, which the EXPECT_THROW on a folder that cannot be made relies
    // on.
    InvoicePdfResult generate(const BusinessProfile &profile, const Invoice &invoice, const QList<InvoiceLine> &lines)
    {
        return awaitTask(InvoicePdfService::generateInvoicePdf(profile, invoice, lines));
    }
    // Writes a one-colour PNG into the allowed pictures folder and returns its path. The QFile
    // closes as it goes out of scope, so the bytes are on disk before a caller hands the path on.
    QString picture(const QString &name, QSize size, QColor colour)
    {
        const QString path = pictures.path() + "/" + name;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(pngBytes(size, colour));
        return path;
    }
    // Saves a page as a picture for people to look at, and does nothing when no folder for shots
    // is set. Only a failed drawing fails the test; the look of the page is not compared.
    void shoot(const QByteArray &pdf, int page, const QString &name)
    {
        const QString folder = documentShotsFolder();
        if (!folder.isEmpty()) {
            EXPECT_FALSE(pdfPagePng(pdf, page, folder, name).isEmpty());
        }
    }

    QTemporaryDir documents;
    QTemporaryDir pictures;
};

} // namespace

TEST_F(InvoicePdf, EachKindOfInvoicePrintsItsTitleTaxRowsAndTotals)
{
    // One variation of the standard invoice: change edits fresh copies of the profile, invoice and
    // lines, then each text in present must be found and each in absent must not.
    struct Case {
        const char *name;
        std::function<void(BusinessProfile &, Invoice &, QList<InvoiceLine> &)> change;
        QStringList present;
        QStringList absent;
    };
    // The texts are matched after squeezed(), so a label and its value are written with one blank
    // between them, as in "CGST 9% Rs. 90.00". The rows follow from the tax-inclusive totals: 18%
    // on 1000 is 180, halved to 90; 5% on 500 is 25, halved to 12.50.
    const Case cases[] = {
        {"gst within the state",
         [](BusinessProfile &, Invoice &, QList<InvoiceLine> &) {},
         {"Tax Invoice", "Invoice No.", "TAX/24-25/007", "31 Mar 2025, 01:30 PM", "Bank / UPI", "Due Date",
          "15 Apr 2025", "Tax Breakdown", "GST 18%", "Taxable Value Rs. 1,000.00", "CGST 9% Rs. 90.00",
          "SGST 9% Rs. 90.00", "Taxable Value Rs. 500.00", "CGST 2.5% Rs. 12.50", "SGST 2.5% Rs. 12.50",
          "Total Tax Rs. 205.00", "Grand Total Rs. 1,705.00", "Payment Status Partial", "Paid Amount Rs. 1,000.00",
          "Due Amount Rs. 705.00", "Rs. 100.00", "Rs. 1,180.00", "10 Kg", "Basmati Rice", "SKU-BAS", "1006",
          "Bank Details", "Bank Name: State Bank of India", "IFSC: SBIN0001234", "Owner: Ravi Sharma",
          "GST / Tax ID: 27ABCDE1234F1Z5", "Invoice Note", "system-generated invoice"},
         {"IGST", "Tax not charged", "Account Number", "UPI ID", "Terms & Conditions", "Footer Note"}},
        {"gst across states",
         [](BusinessProfile &, Invoice &invoice, QList<InvoiceLine> &) { invoice.customerState = "Karnataka"; },
         {"IGST 18% Rs. 180.00", "IGST 5% Rs. 25.00", "Total Tax Rs. 205.00", "State: Karnataka"},
         {"CGST", "SGST"}},
        {"vat",
         [](BusinessProfile &, Invoice &, QList<InvoiceLine> &lines) {
             // 210 / 1.05 = 200 taxable, leaving 10 of VAT in a single row with no halves.
             lines = {taxedLine("Diesel", 2, 210, "vat", 5, "VAT 5%")};
         },
         {"VAT 5% Rs. 10.00", "Taxable Value Rs. 200.00", "Total Tax Rs. 10.00"},
         {"CGST", "IGST"}},
        {"bill of supply",
         [](BusinessProfile &, Invoice &invoice, QList<InvoiceLine> &) { invoice.invoiceType = "non_gst_invoice"; },
         {"Bill of Supply", "Tax not charged on this bill.", "Grand Total Rs. 1,705.00"},
         {"Tax Breakdown", "Total Tax", "Tax Invoice"}},
        {"tax switch off",
         [](BusinessProfile &profile, Invoice &invoice, QList<InvoiceLine> &) {
             // With the switch off, the non-GST type loses its "Bill of Supply" title and its note
             // as well, so neither kind of title may appear.
             profile.taxSystemEnabled = false;
             invoice.invoiceType = "non_gst_invoice";
         },
         {"Invoice No."},
         {"Tax Invoice", "Bill of Supply", "Tax not charged"}},
        {"tax switch off keeps the groups of taxed lines",
         [](BusinessProfile &profile, Invoice &, QList<InvoiceLine> &) { profile.taxSystemEnabled = false; },
         {"Tax Breakdown", "CGST 9% Rs. 90.00"},
         {"Tax Invoice"}},
        {"gst invoice without taxed lines",
         [](BusinessProfile &, Invoice &, QList<InvoiceLine> &lines) {
             // No category and a zero rate: the whole 60 is taxable, 60 / 3 gives the Rs. 20.00
             // rate, and no group is left to print a breakdown for.
             lines = {taxedLine("Salt", 3, 60, "", 0, "")};
         },
         {"Total Tax Rs. 0.00", "No Tax", "Rs. 20.00"},
         {"Tax Breakdown"}},
        // Lines keep the split they were charged with: a reprint after the shop moved state, or
        // after the customer's state was cleared, prints the same tax rows.
        {"charged within the state, reprinted after the shop moved",
         [](BusinessProfile &profile, Invoice &, QList<InvoiceLine> &lines) {
             // By the states alone this would now be a sale from Gujarat to Maharashtra and print
             // IGST. The zero IGST rate beside the 9 + 9 marks the line as charged within the
             // state, and that has to win.
             profile.state = "Gujarat";
             for (InvoiceLine &line : lines)
                 line.igstRateSnapshot = 0;
         },
         {"CGST 9% Rs. 90.00", "SGST 2.5% Rs. 12.50", "Total Tax Rs. 205.00"},
         {"IGST"}},
        {"charged across states, reprinted after the shop moved to the customer's state",
         [](BusinessProfile &profile, Invoice &invoice, QList<InvoiceLine> &lines) {
             // The reverse: both states now match, which alone would give CGST and SGST, but only
             // the IGST rate is left on the lines.
             profile.state = "Karnataka";
             invoice.customerState = "Karnataka";
             for (InvoiceLine &line : lines)
                 line.cgstRateSnapshot = line.sgstRateSnapshot = 0;
         },
         {"IGST 18% Rs. 180.00", "IGST 5% Rs. 25.00", "Total Tax Rs. 205.00"},
         {"CGST", "SGST"}},
        {"the printed tax is the groups' sum, not the stored one",
         [](BusinessProfile &, Invoice &invoice, QList<InvoiceLine> &) { invoice.taxAmount = 999; },
         {"Total Tax Rs. 205.00"},
         {"999"}},
    };
    // Everything is built anew in each round, so a change made by one case cannot leak into the
    // next.
    for (const Case &c : cases) {
        BusinessProfile profile = shopProfile();
        Invoice invoice = shopInvoice();
        QList<InvoiceLine> lines = shopLines();
        c.change(profile, invoice, lines);
        const InvoicePdfResult result = generate(profile, invoice, lines);
        const QString text = squeezed(pdfText(result.bytes));
        for (const QString &expected : c.present)
            EXPECT_TRUE(text.contains(expected)) << c.name << ": no \"" << expected.toStdString() << "\" in\n"
                                                 << text.toStdString();
        for (const QString &unexpected : c.absent)
            EXPECT_FALSE(text.contains(unexpected)) << c.name << ": \"" << unexpected.toStdString() << "\" printed";
        // None of these short invoices may spill past a second page.
        EXPECT_LE(pdfPageCount(result.bytes), 2) << c.name;
    }
}

// Nearly every field is left at its default or filled with blanks, so each printed text has to
// come from a fallback.
TEST_F(InvoicePdf, BlanksPrintTheirFallbacks)
{
    BusinessProfile profile;
    profile.taxSystemEnabled = true;
    // Turned off so that "Invoice Note" can be expected absent; shopProfile() leaves this setting
    // alone and its invoices do print the note.
    profile.useSystemGeneratedInvoiceNote = false;
    Invoice invoice;
    invoice.id = 5;
    // Not a known mode, so it prints as Cash. The unknown status below is treated differently: it
    // is trimmed and printed as it stands.
    invoice.paymentMode = "cheque";
    invoice.paymentStatus = "  overdue  ";
    // A blank unit prints as Piece and an empty label as No Tax. The line has a rate but no
    // category, and a quantity of zero, which must not break the division for the unit rate; 1180
    // / 1.18 still gives the expected Rs. 1,000.00.
    InvoiceLine bare;
    bare.unitOfMeasureSnapshot = "  ";
    bare.taxLabelSnapshot = "";
    bare.quantity = 0;
    bare.lineTotal = 1180;
    bare.taxTotalRateSnapshot = 18;
    const InvoicePdfResult result = generate(profile, invoice, {bare});
    // In the order drawn, each label followed by its value, on one line.
    const QString text = pdfText(result.bytes, 0, true).simplified();
    for (const char *expected : {"Your Business Name", "Invoice No. - Created At - Payment Mode Cash",
                                 "Customer Name: Walk-in Customer", "Phone: -", "Tax / GST Number: -", "No Tax",
                                 "0 Piece", "Rs. 1,000.00", "Payment Status overdue"})
        EXPECT_TRUE(text.contains(expected)) << "no \"" << expected << "\" in\n" << text.toStdString();
    // Sections without content must vanish with their headings rather than print an empty label.
    for (const char *unexpected : {"Due Date", "Bank Details", "Invoice Note", "Owner:", "Signature", "Stamp"})
        EXPECT_FALSE(text.contains(unexpected)) << unexpected;
    // An empty number still names the file after the document.
    EXPECT_EQ(result.fileName, "_invoice-5.pdf");
}

TEST_F(InvoicePdf, SixtyLinesContinueOnPagesWithTheHeadingRepeated)
{
    // Numbers are padded to two digits, so "Item number 01" is never part of another name and the
    // count of one below is exact. Each total is 118 times the quantity, which makes every line a
    // rate of 100 before tax at 18%.
    QList<InvoiceLine> lines;
    for (int i = 1; i <= 60; ++i)
        lines.append(taxedLine(QString("Item number %1").arg(i, 2, 10, QLatin1Char('0')), i, 118.0 * i, "gst", 18,
                               "GST 18%"));
    BusinessProfile profile = shopProfile();
    profile.termsAndConditions = "Goods once sold are not taken back.";
    const InvoicePdfResult result = generate(profile, shopInvoice(), lines);
    const int pages = pdfPageCount(result.bytes);
    // An ASSERT, because the checks below read page 2.
    ASSERT_GE(pages, 2);
    EXPECT_LE(pages, 4);
    const QString first = pdfText(result.bytes, 1);
    EXPECT_TRUE(first.contains("Item number 01"));
    EXPECT_FALSE(first.contains("Item number 60"));
    EXPECT_FALSE(first.contains("Grand Total"));
    const QString second = squeezed(pdfText(result.bytes, 2));
    // The column headings have to stand on the second page too, in this order and on one row after
    // squeezing.
    EXPECT_TRUE(second.contains("Item SKU HSN Rate Qty Tax Rate Total")) << second.toStdString();
    // Every line once, in order, and the totals after the last line.
    const QString all = pdfText(result.bytes);
    // Each search starts where the previous name was found, so a name out of order is not found
    // and gives -1, which is below at. The count then catches a row printed twice where a page
    // breaks.
    qsizetype at = 0;
    for (int i = 1; i <= 60; ++i) {
        const QString name = QString("Item number %1").arg(i, 2, 10, QLatin1Char('0'));
        const qsizetype found = all.indexOf(name, at);
        ASSERT_GE(found, at) << name.toStdString();
        EXPECT_EQ(all.count(name), 1) << name.toStdString();
        at = found;
    }
    // at now holds the position of item 60, so the totals must come after the last line and the
    // terms after the totals.
    EXPECT_GT(all.indexOf("Grand Total"), at);
    EXPECT_GT(all.indexOf("Terms & Conditions"), all.indexOf("Grand Total"));
    shoot(result.bytes, 1, "invoice-long-page1");
    shoot(result.bytes, 2, "invoice-long-page2");
}

TEST_F(InvoicePdf, IndianScriptsPrintWithTheirFontsEmbedded)
{
    Invoice invoice = shopInvoice();
    invoice.customerName = QString::fromUtf8("राम कुमार शर्मा");
    // Gujarati and Tamil side by side bring further scripts into the document; their text is not
    // read back, but every font they use must pass the embedding check below.
    invoice.customerAddress = QString::fromUtf8("ગાંધી માર્ગ, அண்ணா நகர்");
    QList<InvoiceLine> lines = shopLines();
    lines[0].itemNameSnapshot = QString::fromUtf8("बासमती चावल");
    const InvoicePdfResult result = generate(shopProfile(), invoice, lines);
    // Words without conjuncts read back exactly; conjuncts ("र्मा") print as drawn but poppler
    // cannot always map their combined glyphs back to letters, so the picture shows those.
    const QString text = pdfText(result.bytes);
    EXPECT_TRUE(text.contains(QString::fromUtf8("राम कुमार"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("बासमती चावल")));

    QTemporaryDir folder;
    QFile file(folder.path() + "/x.pdf");
    file.open(QIODevice::WriteOnly);
    file.write(result.bytes);
    // Closed before pdffonts starts, so that the other process reads the whole file and not what
    // had been flushed so far.
    file.close();
    QProcess fonts;
    fonts.start("pdffonts", {file.fileName()});
    ASSERT_TRUE(fonts.waitForFinished(30000));
    // The first two rows of the output are the column titles and a rule of dashes.
    const QStringList rows = QString::fromUtf8(fonts.readAllStandardOutput()).split('\n').mid(2);
    bool devanagari = false;
    for (const QString &row : rows) {
        if (row.trimmed().isEmpty())
            continue;
        devanagari = devanagari || row.contains("Devanagari");
        // Columns: name type encoding emb sub uni object id.
        const QStringList columns = row.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        ASSERT_GE(columns.size(), 5) << row.toStdString();
        // Counted from the end because a type such as "CID TrueType" holds a blank and shifts the
        // columns after it. The object id is two numbers, so from the back come generation,
        // object, uni, sub and then emb, the fifth.
        EXPECT_EQ(columns[columns.size() - 5], "yes") << "not embedded: " << row.toStdString();
    }
    EXPECT_TRUE(devanagari) << rows.join('\n').toStdString();
    shoot(result.bytes, 1, "invoice-devanagari");
}

// The dark pixels of page 1 of `pdf` as poppler draws it; -1 when it cannot be drawn.
int inkOnFirstPage(const QByteArray &pdf)
{
    // The folder and the PNG in it go when the function returns; the image has been read into
    // memory by then.
    QTemporaryDir folder;
    const QImage page(pdfPagePng(pdf, 1, folder.path(), QStringLiteral("page")));
    if (page.isNull())
        return -1;
    // Dark means a grey value below 128, so pale smoothing at the edges of a glyph does not count.
    int ink = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            ink += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
    return ink;
}

// The fonts pdffonts lists in `pdf`, each with whether it is embedded.
QList<std::pair<QString, bool>> pdfFonts(const QByteArray &pdf)
{
    QTemporaryDir folder;
    QFile file(folder.path() + "/x.pdf");
    file.open(QIODevice::WriteOnly);
    file.write(pdf);
    file.close();
    QProcess fonts;
    fonts.start("pdffonts", {file.fileName()});
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(fonts.waitForFinished(30000));
    QList<std::pair<QString, bool>> found;
    for (const QString &row : QString::fromUtf8(fonts.readAllStandardOutput()).split('\n').mid(2)) {
        // Columns: name type encoding emb sub uni object id.
        const QStringList columns = row.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        // Drops the empty row after the last newline. As in the script test, emb is taken fifth
        // from the end.
        if (columns.size() >= 5)
            found.append({columns.first(), columns[columns.size() - 5] == "yes"});
    }
    return found;
}

TEST_F(InvoicePdf, EmojiPrintInOutlineFromAnEmbeddedFont)
{
    // PDF viewers leave colour emoji out: each must be drawn, alone on a page, in outline.
    for (const char *emoji : {"🍪", "☕", "🛒", "👍"}) {
        // One emoji at size 48 and nothing else on the page, so any ink counted comes from that
        // glyph.
        PdfFlowDocument document(QMarginsF(40, 40, 40, 40), QStringLiteral("emoji"));
        document.add(PdfText::make(QString::fromUtf8(emoji), 48));
        const QByteArray pdf = document.render();
        // An undrawn glyph leaves the page empty and the count near zero, and a page that cannot
        // be drawn gives -1; both fail here.
        EXPECT_GT(inkOnFirstPage(pdf), 150) << emoji << " printed blank";
        const auto fonts = pdfFonts(pdf);
        // With an empty list the loop below would pass without having checked anything.
        ASSERT_FALSE(fonts.isEmpty()) << emoji;
        for (const auto &[name, embedded] : fonts)
            EXPECT_TRUE(embedded) << emoji << " in " << name.toStdString();
    }

    // On an invoice, the item's emoji comes from a font embedded beside the text's.
    QList<InvoiceLine> lines = shopLines();
    lines[0].itemNameSnapshot = QString::fromUtf8("🍪 Butter Cookies");
    lines[1].itemNameSnapshot = QString::fromUtf8("☕ Filter Coffee");
    const InvoicePdfResult result = generate(shopProfile(), shopInvoice(), lines);
    const QString text = pdfText(result.bytes);
    EXPECT_TRUE(text.contains("Butter Cookies")) << text.toStdString();
    QStringList names;
    for (const auto &[name, embedded] : pdfFonts(result.bytes)) {
        names << name;
        EXPECT_TRUE(embedded) << name.toStdString();
    }
    // filter() matches part of a name, which matters because embedded subsets usually carry a
    // prefix before the font's own name.
    EXPECT_TRUE(names.filter("Symbola").size() > 0) << names.join(", ").toStdString();
    shoot(result.bytes, 1, "invoice-emoji");
}

TEST_F(InvoicePdf, PicturesShowByTheirModesAndMissingOnesAreLeftOut)
{
    // Keeps apart whether a picture can be loaded and whether it should show: a picture that loads
    // still stays out when its mode is none.
    struct Case {
        const char *name;
        QString signatureMode;
        QString stampMode;
        bool signatureLoads;
        bool stampLoads;
        bool signatureShown;
        bool stampShown;
    };
    // The four flags are signature loads, stamp loads, signature shown, stamp shown. "draw" and
    // "upload" both show a picture that loads, and the last case has a mode that asks for one but
    // no file behind it.
    const Case cases[] = {
        {"both drawn", "draw", "upload", true, true, true, true},
        {"signature mode none", "none", "upload", true, true, false, true},
        {"stamp alone", "none", "draw", false, true, false, true},
        {"signature that does not load", "upload", "none", false, true, false, false},
    };
    const QString signature = picture("signature.png", QSize(240, 80), QColor("#223399"));
    const QString stamp = picture("stamp.png", QSize(100, 100), QColor("#aa3344"));
    for (const Case &c : cases) {
        BusinessProfile profile = shopProfile();
        profile.signatureMode = c.signatureMode;
        profile.stampMode = c.stampMode;
        profile.signatureUrl = c.signatureLoads ? signature : pictures.path() + "/missing.png";
        profile.stampUrl = c.stampLoads ? stamp : "http://127.0.0.1:1/stamp.png";
        // The logo is missing in every case, so each round also checks that the invoice is made
        // without it and still prints the business name.
        profile.logoUrl = pictures.path() + "/no-logo.png";
        const InvoicePdfResult result = generate(profile, shopInvoice(), shopLines());
        const QString text = pdfText(result.bytes);
        // The caption stands in for the picture: it may print only together with it, so an
        // unloadable signature must not leave its caption behind.
        EXPECT_EQ(text.contains("Signature"), c.signatureShown) << c.name;
        EXPECT_EQ(text.contains("Stamp"), c.stampShown) << c.name;
        EXPECT_TRUE(text.contains("Sharma Kirana Store")) << c.name;
    }
}

TEST_F(InvoicePdf, WrittenUnderItsOwnNameAndReplacedWhenMadeAgain)
{
    Invoice invoice = shopInvoice("INV/24-25/007");
    const InvoicePdfResult first = generate(shopProfile(), invoice, shopLines());
    // Slashes in the number become underscores, since they would otherwise read as folders, and
    // the id follows to keep equal numbers apart.
    EXPECT_EQ(first.fileName, "INV_24-25_007_invoice-4242.pdf");
    EXPECT_EQ(first.filePath, QDir(documents.path()).absolutePath() + "/" + first.fileName);
    QFile file(first.filePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), first.bytes);
    // Closed so that the same QFile can be opened again further down; opening one that is already
    // open fails.
    file.close();

    // Another business's invoice with the same number keeps its own file.
    Invoice other = invoice;
    // The number stays the same and only the id differs in the name, so the id alone has to
    // separate the two files.
    other.id = 9999;
    other.customerName = "Other Customer";
    const InvoicePdfResult second = generate(shopProfile(), other, shopLines());
    EXPECT_NE(second.filePath, first.filePath);
    EXPECT_TRUE(pdfText(first.bytes).contains("Asha Traders"));

    // The same invoice again replaces its file.
    invoice.customerName = "Asha Traders Pvt Ltd";
    const InvoicePdfResult again = generate(shopProfile(), invoice, shopLines());
    EXPECT_EQ(again.filePath, first.filePath);
    // Reads from disk, not from the returned bytes, to prove that the old file was overwritten.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdfText(file.readAll()).contains("Asha Traders Pvt Ltd"));
    // Three invoices were made but two files exist: the repeat took the place of the first and no
    // stray file was left beside them.
    EXPECT_EQ(QDir(documents.path()).entryList(QDir::Files).size(), 2);

    // No documents folder: the failure reaches the caller.
    DocumentFiles::setDocumentsFolderForTesting(first.filePath + "/inside-a-file");
    EXPECT_THROW(generate(shopProfile(), invoice, shopLines()), AppException);
}

TEST_F(InvoicePdf, LogoFromTheStorageService)
{
    // Has to live through the whole test: the logo is uploaded to its services and fetched from
    // them again while the PDF is made.
    ItemsTestWorld world;
    const QString logo = picture("logo.png", QSize(120, 120), QColor("#2f7d32"));
    // The signature upload serves here for a logo, because only the web address it returns
    // matters.
    const QString address = awaitTask(BusinessProfileAssetService::uploadSignature(logo));
    ASSERT_TRUE(address.startsWith("http")) << address.toStdString();
    // Checks first that the address can be loaded at all, so that a failure further down points to
    // the PDF and not to the storage.
    ASSERT_TRUE(awaitTask(DocumentImages::loadImageSafely(address)));

    BusinessProfile profile = shopProfile();
    profile.logoUrl = address;
    const InvoicePdfResult with = generate(profile, shopInvoice(), shopLines());
    // The second invoice differs from the first only in having no logo, so an image in one and not
    // in the other can come from nothing else.
    profile.logoUrl.clear();
    const InvoicePdfResult without = generate(profile, shopInvoice(), shopLines());
    // The picture is in the document: it carries an image the other one lacks.
    EXPECT_TRUE(with.bytes.contains("/Subtype /Image"));
    EXPECT_FALSE(without.bytes.contains("/Subtype /Image"));
    shoot(with.bytes, 1, "invoice-logo");
}
