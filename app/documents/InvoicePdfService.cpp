/*
 * Builds an invoice's PDF and saves it in the documents folder. generateInvoicePdf copies its
 * arguments into _generate, which awaits _buildDocument for the three pictures, then lets _layOut
 * produce the bytes without further waiting, and finally names and writes the file. _layOut adds
 * boxes to the document from top to bottom, so the order of its document.add calls is the order on
 * paper. Most amounts are printed as saved on the invoice; the unit rate and the tax figures are
 * worked out from the lines.
 */
#include "InvoicePdfService.h"

#include "DocumentFiles.h"
#include "DocumentText.h"
#include "DocumentImages.h"
#include "PdfLayout.h"
#include "models/PaymentMode.h"
#include "services/invoices/TaxGrouping.h"
#include "utils/AppException.h"
#include "utils/NumberText.h"

#include <tuple>


// The profile's switch is tested first, so with the tax system off even a "non_gst_invoice" is
// titled "Invoice". The title is used both in the header box and in the document's name.
QString InvoicePdfService::_documentTitle(const BusinessProfile &profile, const Invoice &invoice)
{
    if (!profile.taxSystemEnabled)
        return QStringLiteral("Invoice");
    if (invoice.invoiceType == QLatin1String("non_gst_invoice"))
        return QStringLiteral("Bill of Supply");
    return QStringLiteral("Tax Invoice");
}

QString InvoicePdfService::_paymentModeLabel(const QString &mode)
{
    return PaymentMode::label(mode);
}

// An unknown status is printed as stored, trimmed, rather than hidden; a blank one becomes "-".
QString InvoicePdfService::_paymentStatusLabel(const QString &status)
{
    if (status == QLatin1String("paid"))
        return QStringLiteral("Paid");
    if (status == QLatin1String("partial"))
        return QStringLiteral("Partial");
    if (status == QLatin1String("unpaid"))
        return QStringLiteral("Unpaid");
    const QString trimmed = status.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("-") : trimmed;
}

// Takes the tax back out of a tax-inclusive line total, then divides by the quantity: a total of
// 118 at 18% for 2 units gives 118 / 1.18 = 100, so 50 each. A rate of zero or below leaves the
// total as it is, and a quantity of zero gives the whole taxable amount instead of dividing by
// zero.
double InvoicePdfService::_lineTaxableUnitPrice(const InvoiceLine &line)
{
    const double taxable = line.taxTotalRateSnapshot > 0
                               ? line.lineTotal / (1 + line.taxTotalRateSnapshot / 100)
                               : line.lineTotal;
    return line.quantity != 0 ? taxable / line.quantity : taxable;
}

// An invoice with an id gets the same name each time, provided its number is unchanged, so a new
// PDF replaces the old one. The kind "invoice" is part of the name that DocumentFiles::removeSaved
// matches.
QString InvoicePdfService::_fileName(const Invoice &invoice)
{
    return DocumentFiles::uniqueFileName(DocumentText::fileNamePart(invoice.invoiceNumber), QStringLiteral("invoice"),
                                         invoice.id);
}

namespace {

constexpr double kBlockGap = 14;

// "Label: value" in one run: the label bold and dark, the value grey.
PdfBlockPtr infoLine(const QString &label, const QString &value)
{
    return std::make_shared<PdfText>(QList<PdfRun>{{label + QStringLiteral(": "), PdfStyle::font(9.6, true), PdfStyle::text},
                                                   {value, PdfStyle::font(9.6), PdfStyle::grey}});
}

// A label at the left filling the width, the amount at the right.
PdfBlockPtr amountRow(const QString &label, const QString &amount, double size, bool bold)
{
    auto row = std::make_shared<PdfRow>(10);
    row->add(PdfText::make(label, size, bold));
    row->addNatural(PdfText::make(amount, size, bold, PdfStyle::text, Qt::AlignRight));
    return row;
}

// Wrapped in a column so that the gap of 3 below belongs to the row and callers need not add it.
PdfBlockPtr smallRow(const QString &label, const QString &amount)
{
    auto column = std::make_shared<PdfColumn>();
    column->add(amountRow(label, amount, 9.2, false)).space(3);
    return column;
}

} // namespace

QString InvoicePdfService::_currency(double amount)
{
    return DocumentText::money(amount);
}

// Goes through instantText, so the stored instant is shown in India time; a text that does not
// parse is printed as stored.
QString InvoicePdfService::_formatInvoiceDate(const QString &createdAt)
{
    return DocumentText::instantText(createdAt, QStringLiteral("dd MMM yyyy, hh:mm AP"));
}

// A due date is a day, not an instant: converting its zone could move it to a neighbouring day.
QString InvoicePdfService::_formatDueDate(const QString &dueDate)
{
    return DocumentText::calendarDateText(dueDate);
}

// Parameters are held by value since the coroutine is suspended while pictures load. A picture
// that fails to load arrives as an empty optional and does not stop the document.
QCoro::Task<QByteArray> InvoicePdfService::_buildDocument(BusinessProfile profile, Invoice invoice,
                                                          QList<InvoiceLine> lines)
{
    // One after another, whatever the signature and stamp modes say.
    const std::optional<QImage> logo = co_await DocumentImages::loadImageSafely(profile.logoUrl);
    const std::optional<QImage> signature = co_await DocumentImages::loadImageSafely(profile.signatureUrl);
    const std::optional<QImage> stamp = co_await DocumentImages::loadImageSafely(profile.stampUrl);
    co_return _layOut(profile, invoice, lines, logo, signature, stamp);
}

// Runs to the end without suspending, so references are enough here. The result depends on the
// arguments alone, apart from the shared formatting helpers.
QByteArray InvoicePdfService::_layOut(const BusinessProfile &profile, const Invoice &invoice,
                                      const QList<InvoiceLine> &lines, const std::optional<QImage> &logo,
                                      const std::optional<QImage> &signature, const std::optional<QImage> &stamp)
{
    const auto safeText = [](const QString &text, const QString &fallback = QStringLiteral("-")) {
        return DocumentText::safeText(text, fallback);
    };
    const QString created = _formatInvoiceDate(invoice.createdAt);
    // Groups come from the rates saved on the lines, together with the two states, and feed both
    // the breakdown and the total tax.
    const QList<GroupedTaxBreakdown> groups = TaxGrouping::ofSavedLines(profile.state, invoice.customerState, lines);
    // Adds all four kinds of tax for each group, whichever rows are printed for it further down.
    // With CGST 9 and SGST 9 in one group and VAT 5 in another, the total is 23.
    double totalTax = 0;
    for (const GroupedTaxBreakdown &group : groups)
        totalTax += group.cgstAmount + group.sgstAmount + group.igstAmount + group.vatAmount;
    const bool sameState = TaxGrouping::savedWithinState(profile.state, invoice.customerState, lines);
    // Decides whether tax rows appear at all. It looks only at the invoice's type, not at the
    // profile's tax switch.
    const bool nonGst = invoice.invoiceType == QLatin1String("non_gst_invoice");

    PdfFlowDocument document(QMarginsF(26, 24, 26, 24),
                             _documentTitle(profile, invoice) + QLatin1Char(' ') + invoice.invoiceNumber);

    // Header: the business at the left, the document's title and facts in a grey box at the right.
    auto business = std::make_shared<PdfColumn>();
    // Without a logo neither the picture nor its gap is added, so the business name moves to the
    // top.
    if (logo)
        business->add(std::make_shared<PdfImage>(*logo, 44, 44)).space(8);
    business->add(PdfText::make(safeText(profile.businessName, QStringLiteral("Your Business Name")), 20, true));
    const QList<std::pair<QString, QString>> identity = {
        {QStringLiteral("Owner: "), profile.ownerName},        {QStringLiteral("Phone: "), profile.phone},
        {QStringLiteral("Email: "), profile.email},            {QStringLiteral("Address: "), profile.address},
        {QStringLiteral("State: "), profile.state},            {QStringLiteral("GST / Tax ID: "), profile.gstNumber}};
    // Blank fields are skipped together with their gap, so no bare label or hole is left.
    for (const auto &[label, value] : identity) {
        if (!value.trimmed().isEmpty())
            business->space(2).add(PdfText::make(label + value.trimmed(), 9.8, false, PdfStyle::grey));
    }
    auto facts = std::make_shared<PdfColumn>();
    facts->add(std::make_shared<PdfText>(
        QList<PdfRun>{{_documentTitle(profile, invoice), PdfStyle::font(15, true, 0.7), PdfStyle::text}}));
    // The third value makes the text bold; only the invoice number uses it.
    QList<std::tuple<QString, QString, bool>> pairs = {
        {QStringLiteral("Invoice No."), safeText(invoice.invoiceNumber), true},
        {QStringLiteral("Created At"), safeText(created), false},
        {QStringLiteral("Payment Mode"), _paymentModeLabel(invoice.paymentMode), false}};
    // The date is optional and may also be present but blank; both cases leave the row out.
    if (invoice.dueDate && !invoice.dueDate->trimmed().isEmpty())
        pairs.append({QStringLiteral("Due Date"), _formatDueDate(*invoice.dueDate), false});
    // The first pair gets a slightly larger gap, to set it off from the title.
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const auto &[label, value, bold] = pairs[i];
        facts->space(i == 0 ? 8 : 7);
        facts->add(PdfText::make(label, 9, false, PdfStyle::grey)).space(2).add(PdfText::make(value, 10.5, bold));
    }
    auto header = std::make_shared<PdfRow>(14);
    header->add(business, 6);
    header->add(std::make_shared<PdfBox>(facts, PdfBox::Look::shaded(12)), 4);
    document.add(header);

    // Bill To: always the five lines.
    auto billTo = std::make_shared<PdfColumn>();
    billTo->add(PdfText::make(QStringLiteral("Bill To"), 11.5, true)).space(8);
    // Missing values are filled in instead of being skipped, unlike the business details above: a
    // blank name becomes "Walk-in Customer" and the others "-".
    const QList<std::pair<QString, QString>> customer = {
        {QStringLiteral("Customer Name"), safeText(invoice.customerName, QStringLiteral("Walk-in Customer"))},
        {QStringLiteral("Phone"), safeText(invoice.customerPhone)},
        {QStringLiteral("Address"), safeText(invoice.customerAddress)},
        {QStringLiteral("State"), safeText(invoice.customerState)},
        {QStringLiteral("Tax / GST Number"), safeText(invoice.customerTaxId)}};
    for (qsizetype i = 0; i < customer.size(); ++i) {
        billTo->add(infoLine(customer[i].first, customer[i].second));
        // The gap goes between lines only, so the box's bottom padding stays even.
        if (i + 1 < customer.size())
            billTo->space(4);
    }
    document.add(std::make_shared<PdfBox>(billTo, PdfBox::Look::bordered(12)), kBlockGap);

    // Items.
    auto table = std::make_shared<PdfTable>(
        QList<double>{2.6, 1.2, 0.9, 1.1, 1.1, 1.0, 1.1},
        QStringList{"Item", "SKU", "HSN", "Rate", "Qty", "Tax Rate", "Total"});
    // Each row must give seven cells in the order of the headings, matching the seven column
    // widths.
    for (const InvoiceLine &line : lines) {
        // The unit saved with the line follows the number, with "Piece" when it is blank.
        const QString quantity = (NumberText::quantity(line.quantity) + QLatin1Char(' ')
                                  + safeText(line.unitOfMeasureSnapshot, QStringLiteral("Piece")))
                                     .trimmed();
        // Item details come from the snapshots on the line, so later edits to the item do not
        // change this invoice. Rate excludes tax while Total includes it, so rate times quantity
        // gives the total only for untaxed lines: 50 x 2 is printed beside 118 at 18%.
        table->addRow({safeText(line.itemNameSnapshot), safeText(line.skuSnapshot), safeText(line.hsnCodeSnapshot),
                       _currency(_lineTaxableUnitPrice(line)), quantity,
                       safeText(line.taxLabelSnapshot, QStringLiteral("No Tax")), _currency(line.lineTotal)});
    }
    document.add(table, kBlockGap);

    // Totals.
    auto totals = std::make_shared<PdfColumn>();
    totals->add(amountRow(QStringLiteral("Subtotal"), _currency(invoice.subtotal), 10.2, false));
    // A bill of supply skips the breakdown even when its lines carry rates, and an invoice without
    // groups gets no empty heading.
    if (!nonGst && !groups.isEmpty()) {
        totals->space(10).add(PdfText::make(QStringLiteral("Tax Breakdown"), 10.5, true)).space(8);
        for (const GroupedTaxBreakdown &group : groups) {
            totals->add(PdfText::make(safeText(group.label), 9.8, true)).space(4);
            totals->add(smallRow(QStringLiteral("Taxable Value"), _currency(group.taxableValue)));
            // Within one state, GST is shown as its CGST and SGST halves; across states the next
            // branch shows a single IGST row. A group of any category other than "gst" or "vat"
            // shows just its label and taxable value.
            if (group.category == QLatin1String("gst") && sameState) {
                totals->add(smallRow(QStringLiteral("CGST ") + NumberText::taxRate(group.cgstRate) + QLatin1Char('%'),
                                     _currency(group.cgstAmount)));
                totals->add(smallRow(QStringLiteral("SGST ") + NumberText::taxRate(group.sgstRate) + QLatin1Char('%'),
                                     _currency(group.sgstAmount)));
            } else if (group.category == QLatin1String("gst")) {
                totals->add(smallRow(QStringLiteral("IGST ") + NumberText::taxRate(group.igstRate) + QLatin1Char('%'),
                                     _currency(group.igstAmount)));
            } else if (group.category == QLatin1String("vat")) {
                totals->add(smallRow(QStringLiteral("VAT ") + NumberText::taxRate(group.vatRate) + QLatin1Char('%'),
                                     _currency(group.vatAmount)));
            }
            totals->space(8);
        }
    }
    // Printed even when the tax is zero, as long as the invoice is not a bill of supply.
    if (!nonGst)
        totals->add(amountRow(QStringLiteral("Total Tax"), _currency(totalTax), 10.2, false));
    totals->add(std::make_shared<PdfDivider>(6));
    // Taken from the saved invoice, not added up from the rows above, so the PDF agrees with the
    // stored figure.
    totals->add(amountRow(QStringLiteral("Grand Total"), _currency(invoice.grandTotal), 11.2, true));
    totals->space(10);
    totals->add(smallRow(QStringLiteral("Payment Status"), _paymentStatusLabel(invoice.paymentStatus)));
    totals->add(smallRow(QStringLiteral("Paid Amount"), _currency(invoice.paidAmount)));
    totals->add(smallRow(QStringLiteral("Due Amount"), _currency(invoice.dueAmount)));
    // shaded() supplies the base look; the width and the right alignment are set on this copy
    // only.
    PdfBox::Look totalsLook = PdfBox::Look::shaded(12);
    totalsLook.width = 290;
    totalsLook.alignment = Qt::AlignRight;
    document.add(std::make_shared<PdfBox>(totals, totalsLook), kBlockGap);

    // Needs both conditions: with the tax system off the title is plain "Invoice" and the remark
    // about tax is left out.
    if (profile.taxSystemEnabled && nonGst) {
        auto note = PdfText::make(QStringLiteral("Tax not charged on this bill."), 10, true, PdfStyle::grey);
        document.add(std::make_shared<PdfBox>(note, PdfBox::Look::shaded(10)), 10);
    }

    // Bank details: only the fields that are set.
    const QList<std::pair<QString, QString>> bank = {
        {QStringLiteral("Bank Name"), profile.bankName},         {QStringLiteral("Account Holder"), profile.accountHolderName},
        {QStringLiteral("Account Number"), profile.accountNumber}, {QStringLiteral("IFSC"), profile.ifscCode},
        {QStringLiteral("UPI ID"), profile.upiId}};
    auto bankColumn = std::make_shared<PdfColumn>();
    // Turns true at the first filled field. That field brings the heading with it, later ones
    // bring only a gap, and if it stays false the box is not added.
    bool anyBank = false;
    for (const auto &[label, value] : bank) {
        if (value.trimmed().isEmpty())
            continue;
        if (!anyBank)
            bankColumn->add(PdfText::make(QStringLiteral("Bank Details"), 11.5, true)).space(8);
        else
            bankColumn->space(4);
        anyBank = true;
        bankColumn->add(infoLine(label, value.trimmed()));
    }
    if (anyBank)
        document.add(std::make_shared<PdfBox>(bankColumn, PdfBox::Look::bordered(12)), kBlockGap);

    // Signature and stamp: any mode but "none" shows a picture that loaded.
    const bool showSignature = profile.signatureMode != QLatin1String("none") && signature;
    const bool showStamp = profile.stampMode != QLatin1String("none") && stamp;
    if (showSignature || showStamp) {
        // Both columns go into the row even when one is empty, so a lone stamp stays in the right
        // half.
        auto left = std::make_shared<PdfColumn>();
        if (showSignature)
            left->add(PdfText::make(QStringLiteral("Signature"), 10.5, true)).space(6).add(
                std::make_shared<PdfImage>(*signature, 0, 46, Qt::AlignLeft));
        auto right = std::make_shared<PdfColumn>();
        if (showStamp)
            right->add(PdfText::make(QStringLiteral("Stamp"), 10.5, true, PdfStyle::text, Qt::AlignRight))
                .space(6)
                .add(std::make_shared<PdfImage>(*stamp, 0, 46, Qt::AlignRight));
        // Bottom alignment lines the two pictures up at their lower edges.
        auto halves = std::make_shared<PdfRow>(16, PdfRow::Align::Bottom);
        halves->add(left, 1);
        halves->add(right, 1);
        document.add(std::make_shared<PdfBox>(halves, PdfBox::Look::bordered(12)), kBlockGap);
    }

    // Notes.
    QList<std::pair<QString, QString>> notes;
    // The built-in note depends on a profile setting; the other two appear when they hold more
    // than blanks. The order of these appends is the printed order.
    if (profile.useSystemGeneratedInvoiceNote)
        notes.append({QStringLiteral("Invoice Note"), BusinessProfile::defaultInvoiceNote()});
    if (!profile.termsAndConditions.trimmed().isEmpty())
        notes.append({QStringLiteral("Terms & Conditions"), profile.termsAndConditions.trimmed()});
    if (!profile.footerNote.trimmed().isEmpty())
        notes.append({QStringLiteral("Footer Note"), profile.footerNote.trimmed()});
    if (!notes.isEmpty()) {
        auto column = std::make_shared<PdfColumn>();
        for (qsizetype i = 0; i < notes.size(); ++i) {
            if (i > 0)
                column->space(10);
            column->add(PdfText::make(notes[i].first, 11, true)).space(5);
            column->add(std::make_shared<PdfText>(
                QList<PdfRun>{{notes[i].second, PdfStyle::font(9.2), PdfStyle::grey}}, Qt::AlignLeft, 1.6));
        }
        document.add(std::make_shared<PdfBox>(column, PdfBox::Look::bordered(12)), kBlockGap);
    }

    // Called last, once all the blocks have been added.
    return document.render();
}

QCoro::Task<InvoicePdfResult> InvoicePdfService::generateInvoicePdf(const BusinessProfile &profile,
                                                                    const Invoice &invoice,
                                                                    const QList<InvoiceLine> &lines)
{
    // Not a coroutine itself: the copies are taken now, so callers may pass temporaries.
    return _generate(profile, invoice, lines);
}

// The coroutine behind generateInvoicePdf. Its by-value parameters live in the coroutine frame, so
// they stay valid across the await.
QCoro::Task<InvoicePdfResult> InvoicePdfService::_generate(BusinessProfile profile, Invoice invoice,
                                                           QList<InvoiceLine> lines)
{
    InvoicePdfResult result;
    result.bytes = co_await _buildDocument(profile, invoice, lines);
    result.fileName = _fileName(invoice);
    // The file is written only after the bytes are complete. If the folder is unavailable or the
    // write fails, AppException reaches the awaiting caller and no result is returned, not even
    // the finished bytes.
    result.filePath = DocumentFiles::writeFlushed(DocumentFiles::documentsFolder(), result.fileName, result.bytes);
    co_return result;
}
