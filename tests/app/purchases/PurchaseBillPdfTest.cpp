// The purchase bill PDF read back with poppler: what it prints, the file name it takes and where
// the file goes.
#include "AwaitTask.h"
#include "documents/DocumentFiles.h"
#include "documents/DocumentTestSupport.h"
#include "documents/PurchaseBillPdfService.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checks the purchase bill PDF by building bills in memory, laying them out through the service
// and reading the bytes back as text or as a rendered page. One test goes through the asynchronous
// generator, which also writes a file; two call the layout function directly and need no output
// folder. The text checks pass through flat, which evens out the column gaps so that a whole table
// row can be looked up as one string. The line helper keeps gross total and plain total apart
// because the item table chooses between them.
PurchaseBillLine line(const QString &name, double quantity, double price, double gross, double total,
                      const QString &unit = QStringLiteral("Piece"))
{
    PurchaseBillLine row;
    row.itemNameSnapshot = name;
    row.unitOfMeasureSnapshot = unit;
    row.quantity = quantity;
    row.purchasePriceSnapshot = price;
    row.grossLineTotal = gross;
    row.lineTotal = total;
    return row;
}

// The text with runs of blanks made one, so columns do not matter.
QString flat(const QString &text)
{
    // The text is copied first because QString::replace edits in place. Line breaks stay, so an
    // expected row cannot match across two printed lines.
    return QString(text).replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
}

} // namespace

// Each run of other characters becomes one underscore: the three in "PB / 7" give a single one,
// and "../../" shrinks to one ahead of "etc". Letters means ASCII letters, so the Hindi word and
// the blank after it fold into one as well.
TEST(PurchaseBillPdf, FileNameKeepsLettersDigitsUnderscoreAndHyphen)
{
    const struct {
        const char *number;
        const char *file;
    } cases[] = {
        {"PB/24-25 001", "purchase_bill_PB_24-25_001.pdf"},
        {"PB / 7", "purchase_bill_PB_7.pdf"},
        {"", "purchase_bill_.pdf"},
        {"PB-0001", "purchase_bill_PB-0001.pdf"},
        {"../../etc/passwd", "purchase_bill__etc_passwd.pdf"},
        {"बिल 5", "purchase_bill__5.pdf"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PurchaseBillPdfService::_fileName(QString::fromUtf8(c.number)), c.file) << c.number;
}

TEST(PurchaseBillPdf, PrintsTheBillItemsAndSummaryAndWritesTheTemporaryFile)
{
    QTemporaryDir folder;
    DocumentFiles::setTemporaryFolderForTesting(folder.path());
    PurchaseBill bill;
    bill.billNumber = QStringLiteral("PB/24-25 001");
    bill.createdAt = QStringLiteral("2025-03-05T08:37:00Z"); // 14:07 in India
    // A name made of blanks counts as missing and prints as "Unknown Supplier".
    bill.supplierNameSnapshot = QStringLiteral("   ");
    bill.paymentMode = QStringLiteral("credit");
    bill.paymentStatus = QStringLiteral("partial");
    bill.notes = QStringLiteral("  Second lot  ");
    bill.subtotal = 1000;
    bill.taxAmount = 180;
    bill.inputTaxCreditAmount = 0;
    // Blocked tax beside a zero input tax credit makes the ITC line read "Blocked / Not
    // Claimable".
    bill.blockedTaxAmount = 180;
    bill.grandTotal = 123456789.5;
    // The kettle prints its gross total, 1,180; the tea has a gross of 0, so its row falls back to
    // the line total, 200.
    const QList<PurchaseBillLine> lines{line(QStringLiteral("Copper Kettle"), 10, 100, 1180, 1000),
                                        line(QStringLiteral("Loose Tea"), 2.5, 80, 0, 200, QStringLiteral("Kg"))};

    const PurchaseBillPdfResult result = awaitTask(PurchaseBillPdfService::generatePurchaseBillPdf(bill, lines));
    // Reset before the checks: a failed ASSERT leaves the test at once, and the override would
    // then outlive the folder it points to.
    DocumentFiles::setTemporaryFolderForTesting(std::nullopt);
    EXPECT_EQ(result.fileName, "purchase_bill_PB_24-25_001.pdf");
    EXPECT_TRUE(result.filePath.startsWith(folder.path() + "/")) << result.filePath.toStdString();
    EXPECT_TRUE(result.filePath.endsWith("/purchase_bill_PB_24-25_001.pdf"));
    QFile written(result.filePath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), result.bytes);

    const QString text = flat(pdfText(result.bytes));
    for (const char *expected : {"Purchase Bill", "Generated from Zentu", "Bill Details", "Bill Number PB/24-25 001",
                                 "Date 05/03/2025 14:07", "Payment Mode Credit", "Payment Status Partial",
                                 "Supplier Unknown Supplier", "ITC Treatment Blocked / Not Claimable", "Notes Second lot",
                                 "Item Qty Rate Total", "Copper Kettle 10 Piece Rs. 100.00 Rs. 1,180.00",
                                 "Loose Tea 2.5 Kg Rs. 80.00 Rs. 200.00", "Subtotal Rs. 1,000.00", "Tax Rs. 180.00",
                                 "Input Tax Credit Rs. 0.00", "Blocked Tax Rs. 180.00", "Grand Total Rs. 12,34,56,789.50"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    if (!documentShotsFolder().isEmpty())
        pdfPagePng(result.bytes, 0, documentShotsFolder(), QStringLiteral("purchase-bill"));
}

TEST(PurchaseBillPdf, ClaimableWithoutNotesAndStatusLabels)
{
    PurchaseBill bill;
    bill.billNumber = QStringLiteral("PB-0002");
    // Text that is no date is printed as it stands, while the unknown payment mode and status
    // below fall back to "Cash" and "Paid".
    bill.createdAt = QStringLiteral("not a date");
    bill.supplierNameSnapshot = QStringLiteral("Kumar Traders");
    bill.paymentMode = QStringLiteral("upi-wallet");
    bill.paymentStatus = QStringLiteral("settled");
    const QString text = flat(pdfText(PurchaseBillPdfService::_layOut(bill, {})));
    for (const char *expected : {"Date not a date", "Payment Mode Cash", "Payment Status Paid", "Supplier Kumar Traders",
                                 "ITC Treatment Claimable", "Item Qty Rate Total", "Grand Total Rs. 0.00"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("Notes"));
}

TEST(PurchaseBillPdf, TheItemsCardClosesAroundItsTableOnEveryPageAndTheHeadingPrintsOnce)
{
    PurchaseBill bill;
    bill.billNumber = QStringLiteral("PB-0060");
    bill.createdAt = QStringLiteral("2025-03-05T08:37:00Z");
    QList<PurchaseBillLine> lines;
    for (int i = 1; i <= 60; ++i)
        lines << line(QStringLiteral("Bolt %1").arg(i, 2, 10, QLatin1Char('0')), i, 10, 0, 10 * i);
    const QByteArray pdf = PurchaseBillPdfService::_layOut(bill, lines);
    const int pages = pdfPageCount(pdf);
    ASSERT_GE(pages, 2);

    QString all;
    for (int page = 1; page <= pages; ++page) {
        const QString text = flat(pdfText(pdf, page));
        EXPECT_EQ(text.count(QStringLiteral("Item Qty Rate Total")), page == 1 ? 1 : 0) << "page " << page;
        all += text;
    }
    for (int i = 1; i <= 60; ++i) {
        // For i = 7 this gives "Bolt 07 7 Piece Rs. 10.00 Rs. 70.00". The largest total is 600, so
        // no row needs a thousands comma.
        const QString row =
            QStringLiteral("Bolt %1 %2 Piece Rs. 10.00 Rs. %3.00").arg(i, 2, 10, QLatin1Char('0')).arg(i).arg(10 * i);
        // Counted over the joined pages, so a row dropped or repeated at a page break fails.
        EXPECT_EQ(all.count(row), 1) << row.toStdString();
    }

    // On the second page, rendered at 80 dpi: the card's border runs down the margin (28 points)
    // and, 14 points further in, the table's own left grid line; both unbroken along the rows.
    QTemporaryDir folder;
    const QImage page(pdfPagePng(pdf, 2, folder.path(), QStringLiteral("continued")));
    ASSERT_FALSE(page.isNull());
    const double pixelsPerPoint = 80.0 / 72.0;
    // At 80 dpi, 28, 42 and 35 points land on pixels 31, 46 and 38. Two pixels of slack each way
    // allow for rounding, and the three bands still do not overlap. The limit of 245 lets a pale,
    // smoothed line count as ink.
    const auto inkNear = [&](double xPoints, int y) {
        const int x = int(xPoints * pixelsPerPoint);
        for (int dx = -2; dx <= 2; ++dx)
            if (qGray(page.pixel(x + dx, y)) < 245)
                return true;
        return false;
    };
    for (int y = int(48 * pixelsPerPoint); y < int(300 * pixelsPerPoint); ++y) {
        ASSERT_TRUE(inkNear(28, y)) << "card border missing at y=" << y;
        ASSERT_TRUE(inkNear(42, y)) << "table grid missing at y=" << y;
        EXPECT_FALSE(inkNear(35, y)) << "something between the border and the table at y=" << y;
    }
}
