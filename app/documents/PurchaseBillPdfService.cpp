/*
 * Turns a stored purchase bill into PDF bytes and a file in the temporary folder. The public entry
 * point hands copies to _generate, which lays out the document, derives the file name from the
 * bill number and writes the bytes under that name. The page is built top down from cards: the
 * details, a table of items that may run over several pages, and a summary. Amounts are printed
 * from the bill and its lines as stored, without adding anything up here. Nothing is shared
 * between calls except a compiled pattern for file names.
 */
#include "PurchaseBillPdfService.h"

#include "models/PaymentStatus.h"
#include "DocumentFiles.h"
#include "DocumentText.h"
#include "PdfLayout.h"
#include "models/PaymentMode.h"
#include "utils/NumberText.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kMargin = 28;
constexpr double kCardGap = 18;

PdfBox::Look cardLook(std::optional<double> width = std::nullopt)
{
    // Right alignment is meant for the summary card, which is narrower than the page. sectionCard
    // passes no width, so its card has no narrower box to push aside.
    PdfBox::Look look = PdfBox::Look::bordered(14);
    look.width = width;
    look.alignment = Qt::AlignRight;
    return look;
}

// A titled card the full width of the page.
PdfBlockPtr sectionCard(const QString &title, PdfBlockPtr content)
{
    auto column = std::make_shared<PdfColumn>();
    column->add(PdfText::make(title, 13, true)).space(12).add(std::move(content));
    return std::make_shared<PdfBox>(column, cardLook());
}

// A block at least `width` wide in a row, wider when its text needs it (a label never wraps).
class FixedWidth : public PdfBlock {
public:
    FixedWidth(PdfBlockPtr child, double width) : m_child(std::move(child)), m_width(width) {}
    double heightFor(double width, QPaintDevice *device) override { return m_child->heightFor(width, device); }
    void paint(QPainter &painter, const QRectF &rect) override { m_child->paint(painter, rect); }
    double naturalWidth(QPaintDevice *device) override
    {
        // The minimum width keeps the values of the detail rows starting at one edge. A label
        // measured at 40.2 gets 95, while one measured at 101.3 gets 102 + 1 = 103. Rounding up
        // and adding a point leaves slack, so a label is not wrapped by a rounding difference at
        // exactly its own measured width.
        return std::max(m_width, std::ceil(m_child->naturalWidth(device)) + 1);
    }

private:
    PdfBlockPtr m_child;
    double m_width;
};

// The label in a grey column 95 wide, the value filling the rest, at the right.
void detailRow(PdfColumn &column, const QString &label, const QString &value)
{
    auto row = std::make_shared<PdfRow>(0);
    // The row has no gap of its own: the space between label and value comes from the 95-point
    // minimum.
    row->addNatural(std::make_shared<FixedWidth>(PdfText::make(label, 10, false, PdfStyle::grey), 95));
    row->add(PdfText::make(value, 11, false, PdfStyle::text, Qt::AlignRight), 1);
    column.add(row).space(8);
}

PdfBlockPtr summaryRow(const QString &label, const QString &amount, bool bold)
{
    const double size = bold ? 12 : 11;
    // The label keeps its one line; the amount takes the rest, at the right.
    auto row = std::make_shared<PdfRow>(10);
    // A minimum of 0 means the label takes its measured width plus the rounding slack, so long
    // labels such as "Input Tax Credit" push the amount's area in rather than wrap.
    row->addNatural(std::make_shared<FixedWidth>(PdfText::make(label, size, bold), 0));
    row->add(PdfText::make(amount, size, bold, PdfStyle::text, Qt::AlignRight), 1);
    return row;
}

} // namespace

QString PurchaseBillPdfService::_formatDateTime(const QString &createdAt)
{
    return DocumentText::instantText(createdAt, QStringLiteral("dd/MM/yyyy  HH:mm"));
}

QString PurchaseBillPdfService::_paymentModeLabel(const QString &mode)
{
    return PaymentMode::label(mode);
}

QString PurchaseBillPdfService::_paymentStatusLabel(const QString &status)
{
    return PaymentStatus::label(status);
}

QString PurchaseBillPdfService::_currency(double amount)
{
    return DocumentText::money(amount);
}

QString PurchaseBillPdfService::_fileName(const QString &billNumber)
{
    // Static, so the pattern is compiled on the first call and reused. The "+" turns a whole run
    // into one underscore: "PB/24 #7" becomes "PB_24_7", as the space and "#" are replaced
    // together, and the file is "purchase_bill_PB_24_7.pdf". An empty number gives
    // "purchase_bill_.pdf".
    static const QRegularExpression others(QStringLiteral("[^A-Za-z0-9_\\-]+"));
    QString part = billNumber;
    part.replace(others, QStringLiteral("_"));
    return QStringLiteral("purchase_bill_") + part + QStringLiteral(".pdf");
}

QByteArray PurchaseBillPdfService::_layOut(const PurchaseBill &bill, const QList<PurchaseBillLine> &lines)
{
    PdfFlowDocument document(QMarginsF(kMargin, kMargin, kMargin, kMargin), QStringLiteral("Purchase Bill ") + bill.billNumber);
    document.add(PdfText::make(QStringLiteral("Purchase Bill"), 22, true));
    document.add(PdfText::make(QStringLiteral("Generated from Zentu"), 10, false, PdfStyle::grey), 6);

    auto details = std::make_shared<PdfColumn>();
    detailRow(*details, QStringLiteral("Bill Number"), bill.billNumber);
    detailRow(*details, QStringLiteral("Date"), _formatDateTime(bill.createdAt));
    detailRow(*details, QStringLiteral("Payment Mode"), _paymentModeLabel(bill.paymentMode));
    detailRow(*details, QStringLiteral("Payment Status"), _paymentStatusLabel(bill.paymentStatus));
    detailRow(*details, QStringLiteral("Supplier"), DocumentText::safeText(bill.supplierNameSnapshot, QStringLiteral("Unknown Supplier")));
    // A blocked amount above zero labels the whole bill as blocked, even if part of its tax was
    // credited. The split shows in the summary card, which prints both amounts.
    detailRow(*details, QStringLiteral("ITC Treatment"),
              bill.blockedTaxAmount > 0 ? QStringLiteral("Blocked / Not Claimable") : QStringLiteral("Claimable"));
    // Notes made of nothing but spaces count as none, and their row is left out instead of
    // printing a label with no value.
    if (!bill.notes.trimmed().isEmpty())
        detailRow(*details, QStringLiteral("Notes"), bill.notes.trimmed());
    document.add(sectionCard(QStringLiteral("Bill Details"), details), 20);

    // The items card: the table continues over pages row by row, its border closing around
    // the part on each page; the heading row prints once.
    PdfTable::Look look;
    look.headingSize = 10;
    look.cellSize = 10;
    look.padX = 8;
    look.padY = 8;
    look.gridWidth = 0.7;
    look.repeatHeading = false;
    // Widths, headings and alignments are matched by position, and so are the cells passed to
    // addRow below. A new column needs an entry in the same place in all four.
    auto table = std::make_shared<PdfTable>(
        QList<double>{3.2, 1.4, 1.8, 1.8},
        QStringList{QStringLiteral("Item"), QStringLiteral("Qty"), QStringLiteral("Rate"), QStringLiteral("Total")}, look,
        QList<Qt::Alignment>{Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignRight});
    // The Total cell prefers the gross amount and falls back to lineTotal when the gross is zero
    // or less: a gross of 118 prints 118, while a gross of 0 with a lineTotal of 100 prints 100.
    for (const PurchaseBillLine &line : lines)
        table->addRow({line.itemNameSnapshot,
                       NumberText::quantity(line.quantity) + QLatin1Char(' ') + line.unitOfMeasureSnapshot,
                       _currency(line.purchasePriceSnapshot),
                       _currency(line.grossLineTotal > 0 ? line.grossLineTotal : line.lineTotal)});
    PdfTableFrame frame;
    frame.title = QStringLiteral("Items");
    document.add(table, kCardGap, frame);

    // The five amounts come from the bill itself, so the card can be laid out without looking at
    // the lines, and an empty list of lines leaves it unchanged.
    auto summary = std::make_shared<PdfColumn>();
    summary->add(summaryRow(QStringLiteral("Subtotal"), _currency(bill.subtotal), false)).space(10);
    summary->add(summaryRow(QStringLiteral("Tax"), _currency(bill.taxAmount), false)).space(10);
    summary->add(summaryRow(QStringLiteral("Input Tax Credit"), _currency(bill.inputTaxCreditAmount), false)).space(10);
    summary->add(summaryRow(QStringLiteral("Blocked Tax"), _currency(bill.blockedTaxAmount), false));
    summary->add(std::make_shared<PdfDivider>(10));
    summary->add(summaryRow(QStringLiteral("Grand Total"), _currency(bill.grandTotal), true));
    // Wider than a Helvetica layout would need: the documents font runs wider, and a total in
    // crores must stay on one line.
    document.add(std::make_shared<PdfBox>(summary, cardLook(290)), kCardGap);
    return document.render();
}

QCoro::Task<PurchaseBillPdfResult> PurchaseBillPdfService::generatePurchaseBillPdf(const PurchaseBill &bill,
                                                                                   const QList<PurchaseBillLine> &lines)
{
    // Not a coroutine itself: the copies are taken now, so callers may pass temporaries.
    return _generate(bill, lines);
}

// Takes both arguments by value, so the coroutine holds its own copies for as long as it lives. An
// exception from the layout or the write travels through the task to the caller that awaits it.
QCoro::Task<PurchaseBillPdfResult> PurchaseBillPdfService::_generate(PurchaseBill bill, QList<PurchaseBillLine> lines)
{
    PurchaseBillPdfResult result;
    result.bytes = _layOut(bill, lines);
    result.fileName = _fileName(bill.billNumber);
    // The name must be set before this call, which uses it for the file; the path is recorded once
    // the write has returned.
    result.filePath = DocumentFiles::writeFlushed(DocumentFiles::temporaryFolder(), result.fileName, result.bytes);
    co_return result;
}
