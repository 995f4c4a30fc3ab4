/*
 * Turns a stored quotation into a PDF for the customer and saves it in the documents folder. The
 * public entry point copies its arguments into _generate, which awaits the logo, signature and
 * stamp in turn, then lays out the page and writes the file. The layout itself does no loading: it
 * takes the pictures as optional values and leaves out the parts whose picture or text is absent.
 * Two small block types let the header row give its logo and its facts the width they need, with
 * the business details filling the rest.
 */
#include "QuotationPdfService.h"

#include "DocumentFiles.h"
#include "DocumentImages.h"
#include "DocumentText.h"
#include "PdfLayout.h"
#include "models/Item.h"
#include "utils/NumberText.h"

#include <QPainter>
#include <algorithm>

namespace {

constexpr double kBlockGap = 14;

QString safeText(const QString &text, const QString &fallback = QStringLiteral("-"))
{
    return DocumentText::safeText(text, fallback);
}

// Blocks one under the other that, in a row, take the width of their widest line.
class NaturalColumn : public PdfBlock {
public:
    // Returns the column itself so that calls can be chained, as in add(...).space(8). Blocks are
    // stacked in the order they are added.
    NaturalColumn &add(PdfBlockPtr block)
    {
        m_children.append(std::move(block));
        return *this;
    }
    NaturalColumn &space(double points) { return add(std::make_shared<PdfSpace>(points)); }
    // Measures the children at the full width of the column, as paint does. The two must keep the
    // same arithmetic, or the space reserved for the column would differ from what it draws.
    double heightFor(double width, QPaintDevice *device) override
    {
        double height = 0;
        for (const PdfBlockPtr &child : std::as_const(m_children))
            height += child->heightFor(width, device);
        return height;
    }
    void paint(QPainter &painter, const QRectF &rect) override
    {
        double y = rect.top();
        for (const PdfBlockPtr &child : std::as_const(m_children)) {
            // Heights are measured again on the painter's device instead of being kept from an
            // earlier pass. With children 24, 8 and 12 high and a top of 100, they are painted at
            // 100, 124 and 132.
            const double height = child->heightFor(rect.width(), painter.device());
            child->paint(painter, QRectF(rect.left(), y, rect.width(), height));
            y += height;
        }
    }
    // The widest child decides: children of 90, 120 and 70 give 120. A column without children
    // answers 0.
    double naturalWidth(QPaintDevice *device) override
    {
        double widest = 0;
        for (const PdfBlockPtr &child : std::as_const(m_children))
            widest = std::max(widest, child->naturalWidth(device));
        return widest;
    }

private:
    QList<PdfBlockPtr> m_children;
};

// A block of a fixed width in a row (a picture has no text to measure).
class Fixed : public PdfBlock {
public:
    Fixed(PdfBlockPtr child, double width) : m_child(std::move(child)), m_width(width) {}
    double heightFor(double width, QPaintDevice *device) override { return m_child->heightFor(width, device); }
    void paint(QPainter &painter, const QRectF &rect) override { m_child->paint(painter, rect); }
    // The child is not asked, so the row reserves exactly the given width. Height and painting
    // still go to the child, with whatever width the row hands over.
    double naturalWidth(QPaintDevice *) override { return m_width; }

private:
    PdfBlockPtr m_child;
    double m_width;
};

// Label at the left, amount at the right, 3 points above and below.
PdfBlockPtr totalRow(const QString &label, const QString &amount, double size, bool bold)
{
    auto row = std::make_shared<PdfRow>(10);
    // The label is added as the flexible part and the amount at its natural width, so a long
    // amount takes space from the label instead of being squeezed itself.
    row->add(PdfText::make(label, size, bold));
    row->addNatural(PdfText::make(amount, size, bold, PdfStyle::text, Qt::AlignRight));
    auto column = std::make_shared<PdfColumn>();
    column->space(3).add(row).space(3);
    return column;
}

// Used for the notes and the terms. The caller trims the text and skips the box when nothing is
// left, as no such check is made here.
PdfBlockPtr titledBox(const QString &title, const QString &text)
{
    auto column = std::make_shared<PdfColumn>();
    column->add(PdfText::make(title, 11, true)).space(8);
    column->add(std::make_shared<PdfText>(QList<PdfRun>{{text, PdfStyle::font(9.8), PdfStyle::text}}, Qt::AlignLeft, 1.4));
    return std::make_shared<PdfBox>(column, PdfBox::Look::bordered(14));
}

} // namespace

// A price of 118 with 18 percent tax included gives 118 / 1.18 = 100; the same price marked as
// exclusive stays 118. A rate of zero or less returns the price untouched before the pricing mode
// is looked at.
double QuotationPdfService::_displayRate(const QuotationLine &line)
{
    if (line.taxTotalRateSnapshot <= 0)
        return line.sellPriceSnapshot;
    if (Item::isExclusivePricing(line.pricingModeSnapshot))
        return line.sellPriceSnapshot;
    // The rate is above zero here, so the divisor is greater than 1 and the division cannot fail.
    // The result is not rounded at this point; turning it into text is left to
    // DocumentText::money.
    return line.sellPriceSnapshot / (1 + line.taxTotalRateSnapshot / 100);
}

QString QuotationPdfService::_lineTitle(const QuotationLine &line)
{
    QString title = safeText(line.itemNameSnapshot);
    const QString sku = line.skuSnapshot.trimmed();
    // A SKU of spaces alone adds no second line. The line break is part of the cell's text, so
    // name and SKU share the Item column.
    if (!sku.isEmpty())
        title += QStringLiteral("\nSKU: ") + sku;
    return title;
}

// The id goes in beside the number so that the name does not rest on the number alone.
QString QuotationPdfService::_fileName(const Quotation &quotation)
{
    return DocumentFiles::uniqueFileName(DocumentText::fileNamePart(quotation.quotationNumber),
                                         QStringLiteral("quotation"), quotation.id);
}

QString QuotationPdfService::_formatDateTime(const QString &stored)
{
    return DocumentText::instantText(stored, QStringLiteral("dd MMM yyyy, hh:mm AP"));
}

// A validity date names a day, not a moment. Treating it as an instant and moving it between time
// zones could print the day before or after.
QString QuotationPdfService::_formatDate(const QString &stored)
{
    return DocumentText::calendarDateText(stored, QStringLiteral("dd MMM yyyy"));
}

QByteArray QuotationPdfService::_layOut(const BusinessProfile &profile, const QList<QuotationLine> &lines,
                                        const Quotation &quotation, const std::optional<QImage> &logo,
                                        const std::optional<QImage> &signature, const std::optional<QImage> &stamp)
{
    PdfFlowDocument document(QMarginsF(26, 24, 26, 24), QStringLiteral("Quotation ") + quotation.quotationNumber);

    // Header: logo, the business, and the quotation's own facts at the right.
    auto business = std::make_shared<PdfColumn>();
    business->add(PdfText::make(safeText(profile.businessName, QStringLiteral("Zentu")), 18, true));
    const QList<std::pair<QString, QString>> identity = {
        {QStringLiteral("Owner: "), profile.ownerName}, {QStringLiteral("Phone: "), profile.phone},
        {QStringLiteral("Email: "), profile.email},     {QString(), profile.address},
        {QStringLiteral("GST / Tax ID: "), profile.gstNumber}};
    // The gap is added together with the text, so a blank field takes neither a line nor its 2
    // points of space. The address has an empty label and prints by itself.
    for (const auto &[label, value] : identity) {
        if (!value.trimmed().isEmpty())
            business->space(2).add(PdfText::make(label + value.trimmed(), 9.8, false, PdfStyle::grey));
    }
    // A NaturalColumn is needed because this block is placed with addNatural below, which works
    // from the width of its widest line. Right alignment then makes the shorter lines end at the
    // same edge.
    auto facts = std::make_shared<NaturalColumn>();
    facts->add(PdfText::make(QStringLiteral("QUOTATION"), 20, true, PdfStyle::text, Qt::AlignRight)).space(8);
    facts->add(PdfText::make(QStringLiteral("No: ") + safeText(quotation.quotationNumber), 10, false, PdfStyle::text,
                             Qt::AlignRight));
    facts->space(2).add(PdfText::make(QStringLiteral("Date: ") + _formatDateTime(quotation.quotationDate), 10, false,
                                      PdfStyle::text, Qt::AlignRight));
    // The optional is tested before it is read, and a stored blank is treated like no date, so
    // "Valid Until:" is not printed with nothing after it.
    if (quotation.validityDate && !quotation.validityDate->trimmed().isEmpty())
        facts->space(2).add(PdfText::make(QStringLiteral("Valid Until: ") + _formatDate(*quotation.validityDate), 10,
                                          false, PdfStyle::text, Qt::AlignRight));
    // Two nested rows give two different gaps: 18 points between the business and the facts, and
    // 14 between the logo and both of them. Without a logo the outer row holds just the inner one,
    // which then takes the full width.
    auto details = std::make_shared<PdfRow>(18);
    details->add(business, 1);
    details->addNatural(facts);
    auto header = std::make_shared<PdfRow>(14);
    // Fixed supplies the width here: the row reserves 54 points, the same as the width of the
    // picture's box.
    if (logo)
        header->addNatural(std::make_shared<Fixed>(std::make_shared<PdfImage>(*logo, 54, 54), 54));
    header->add(details, 1);
    document.add(std::make_shared<PdfBox>(header, PdfBox::Look::bordered(16)));

    // Customer.
    auto customer = std::make_shared<PdfColumn>();
    customer->add(PdfText::make(QStringLiteral("Customer Details"), 11, true)).space(8);
    customer->add(PdfText::make(safeText(quotation.customerName), 10.5));
    const QList<std::pair<QString, QString>> contact = {
        {QStringLiteral("Phone: "), quotation.customerPhone}, {QString(), quotation.customerAddress},
        {QStringLiteral("State: "), quotation.customerState}, {QStringLiteral("GST / Tax ID: "), quotation.customerTaxId}};
    for (const auto &[label, value] : contact) {
        if (!value.trimmed().isEmpty())
            customer->space(3).add(PdfText::make(label + value.trimmed(), 9.8, false, PdfStyle::grey));
    }
    document.add(std::make_shared<PdfBox>(customer, PdfBox::Look::shaded(14)), kBlockGap);

    // Items: the heading row repeats on every page the table continues on.
    PdfTable::Look look;
    look.headingSize = 10;
    look.cellSize = 9.5;
    look.gridWidth = 0.5;
    look.gridColor = PdfStyle::divider;
    // Five widths, headings and alignments matched by position with the five cells of addRow.
    // Change them together.
    auto table = std::make_shared<PdfTable>(
        QList<double>{3.4, 1.3, 1.4, 1.3, 1.6},
        QStringList{QStringLiteral("Item"), QStringLiteral("Qty"), QStringLiteral("Rate"), QStringLiteral("Tax"),
                    QStringLiteral("Total")},
        look, QList<Qt::Alignment>{Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight, Qt::AlignLeft, Qt::AlignRight});
    // The Rate cell is worked out by _displayRate while the Total cell is the stored lineTotal, so
    // quantity times the printed rate need not equal the printed total.
    for (const QuotationLine &line : lines)
        table->addRow({_lineTitle(line), NumberText::quantity(line.quantity), DocumentText::money(_displayRate(line)),
                       safeText(line.taxLabelSnapshot, QStringLiteral("No Tax")), DocumentText::money(line.lineTotal)});
    document.add(table, kBlockGap);

    // Totals as stored; nothing is summed from the lines.
    auto totals = std::make_shared<PdfColumn>();
    totals->add(totalRow(QStringLiteral("Subtotal"), DocumentText::money(quotation.subtotal), 10.5, false));
    totals->add(totalRow(QStringLiteral("Tax"), DocumentText::money(quotation.taxAmount), 10.5, false));
    totals->add(std::make_shared<PdfDivider>(4));
    totals->add(totalRow(QStringLiteral("Grand Total"), DocumentText::money(quotation.grandTotal), 12, true));
    PdfBox::Look totalsLook = PdfBox::Look::bordered(14);
    // The card is held to 220 points and set at the right.
    totalsLook.width = 220;
    totalsLook.alignment = Qt::AlignRight;
    document.add(std::make_shared<PdfBox>(totals, totalsLook), kBlockGap);

    if (!quotation.notes.trimmed().isEmpty())
        document.add(titledBox(QStringLiteral("Notes"), quotation.notes.trimmed()), kBlockGap);
    if (!quotation.termsAndConditions.trimmed().isEmpty())
        document.add(titledBox(QStringLiteral("Terms & Conditions"), quotation.termsAndConditions.trimmed()), kBlockGap);

    // Signature and stamp: as on invoices, a mode of "none" prints none.
    const bool showSignature = profile.signatureMode != QLatin1String("none") && signature;
    // The modes are tested here although _generate already skips loading for "none", because
    // _layOut is public and can be handed a picture along with such a mode.
    const bool showStamp = profile.stampMode != QLatin1String("none") && stamp;
    // With neither picture the row is not added at all, so no empty gap is left at the end of the
    // document.
    if (showSignature || showStamp) {
        // The 20-point gap separates two pictures and is dropped when there is one. Both columns
        // have a share of 1, so together they split the width evenly, and a single one gets all of
        // it.
        auto row = std::make_shared<PdfRow>(showSignature && showStamp ? 20 : 0, PdfRow::Align::Bottom);
        if (showSignature) {
            auto column = std::make_shared<PdfColumn>();
            column->add(PdfText::make(QStringLiteral("Authorized Signature"), 10.5, true)).space(8);
            column->add(std::make_shared<PdfImage>(*signature, 0, 60, Qt::AlignLeft));
            row->add(column, 1);
        }
        if (showStamp) {
            auto column = std::make_shared<PdfColumn>();
            column->add(PdfText::make(QStringLiteral("Business Stamp"), 10.5, true)).space(8);
            column->add(std::make_shared<PdfImage>(*stamp, 0, 60, Qt::AlignLeft));
            row->add(column, 1);
        }
        document.add(row, kBlockGap);
    }
    return document.render();
}

QCoro::Task<QuotationPdfResult> QuotationPdfService::generateQuotationPdf(const BusinessProfile &profile,
                                                                          const QList<QuotationLine> &lines,
                                                                          const Quotation &quotation)
{
    // Not a coroutine itself: the copies are taken now, so callers may pass temporaries.
    return _generate(profile, lines, quotation);
}

// Arguments are taken by value because the coroutine can suspend at each picture. References to a
// caller's temporaries could be gone by the time it resumes.
QCoro::Task<QuotationPdfResult> QuotationPdfService::_generate(BusinessProfile profile, QList<QuotationLine> lines,
                                                               Quotation quotation)
{
    // One after another; a picture whose mode is "none" is not fetched at all.
    const std::optional<QImage> logo = co_await DocumentImages::loadImageSafely(profile.logoUrl);
    // Stays empty when the mode is "none", which _layOut reads the same way as a picture that did
    // not load.
    std::optional<QImage> signature;
    if (profile.signatureMode != QLatin1String("none"))
        signature = co_await DocumentImages::loadImageSafely(profile.signatureUrl);
    std::optional<QImage> stamp;
    if (profile.stampMode != QLatin1String("none"))
        stamp = co_await DocumentImages::loadImageSafely(profile.stampUrl);
    QuotationPdfResult result;
    // Runs after the last await, since the layout needs all three pictures settled before it can
    // decide which parts to place.
    result.bytes = _layOut(profile, lines, quotation, logo, signature, stamp);
    result.fileName = _fileName(quotation);
    result.filePath = DocumentFiles::writeFlushed(DocumentFiles::documentsFolder(), result.fileName, result.bytes);
    co_return result;
}
